#pragma once
// The caller's character set: CP437, as the screens are drawn, or UTF-8 for
// today's terminals, said by the sysop or found out by asking the terminal.

#include <string>

enum CharsetChoice { kCharsetAuto, kCharsetCp437, kCharsetUtf8 };
/// Whose colour changes go out explicitly (light grey on black for a reset,
/// SGR 90-97 for bright colours): a UTF-8 caller's, or every ANSI caller's.
enum ColourChoice { kColoursAuto, kColoursExplicit };

/// What the sysop said (--charset); DoorOpen acts on it. Tests and a door
/// not yet opened stay with CP437 and ask nothing.
void DoorSetCharset(CharsetChoice choice);
/// What the sysop said (--colours); kept until the door ends.
void DoorSetColours(ColourChoice choice);
/// How long the door waits for the terminal's answer: a second, or longer
/// for a caller behind a BBS's gateway, which may hold the caller's bytes
/// back as it starts (Synchronet's, for up to three seconds at the first
/// gateway of a call). A terminal that never answers costs the whole wait.
constexpr int kCharsetAnswerWaitMs = 1000;
constexpr int kCharsetGatewayWaitMs = 4000;
void DoorSetCharsetWait(int milliseconds);
/// Settles the caller's character set for the door now opening, asking an
/// ANSI caller's terminal when the sysop left it open, and sets output and
/// input to match. Keys typed meanwhile are kept.
void SettleCallerCharset(int graphicsMode);
/// True when the caller gets UTF-8.
bool CallerCharsetUtf8();
/// True once SettleCallerCharset has run for this door (DoorSetCharset
/// starts over).
bool CallerCharsetSettled();

/// What the terminal check writes: a character that is one column in UTF-8
/// and three in CP437, after a carriage return, then a cursor report request.
extern const char* const kCharsetProbe;
/// Picks the terminal's cursor report (ESC [ row ; column R) out of the
/// bytes that arrive while the door waits for it, a byte at a time. The
/// others are kept in order, a type-ahead's worth at most; later ones are
/// lost, as on a line whose receive buffer overflows.
class CursorReportFinder {
 public:
  /// Takes the next byte; true when it completes the report.
  bool Take(char byte);
  /// The report's column; 0 until one is found.
  int Column() const { return column_; }
  /// The bytes kept that were not the report, in the order they came.
  std::string Others() const { return others_ + start_; }

 private:
  std::string others_;  // bytes that are not the report
  std::string start_;   // what may be the report's beginning: ESC [ digits ; digits
  int column_ = 0;
};
/// UTF-8 when the probe moved the cursor one or two columns (two: a terminal
/// that draws East Asian ambiguous characters wide), else CP437.
bool ProbeSaysUtf8(int column);
