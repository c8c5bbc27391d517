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
/// Looks for a cursor position report in `bytes`; when found, takes it out
/// of `bytes`, sets `column` and returns true.
bool TakeCursorReport(std::string& bytes, int* column);
/// UTF-8 when the probe moved the cursor one or two columns (two: a terminal
/// that draws East Asian ambiguous characters wide), else CP437.
bool ProbeSaysUtf8(int column);
