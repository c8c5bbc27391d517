#include "door/charset.h"

#include "doorio/callerin.h"
#include "doorio/callerout.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "serial/line.h"
#include "serial/serial.h"

#include <cstddef>
#include <cstdint>

// U+2592 (medium shade): E2 96 92 in UTF-8, which a CP437 terminal shows as
// three characters. A BBS that translates a door's CP437 to UTF-8 on its way
// to the caller shows three as well, and so gets CP437, which it translates.
const char* const kCharsetProbe = "\r\xE2\x96\x92\x1b[6n";

namespace {

// What the probe drew, taken away again.
constexpr const char* kProbeErase = "\r   \r";

struct {
  CharsetChoice choice = kCharsetCp437;  // the sysop's word
  ColourChoice colours = kColoursAuto;   // the sysop's word on colours
  // A terminal that has not answered by then never will; a LAN answers in
  // milliseconds, a caller across the world in a few hundred.
  int answerWaitMs = kCharsetAnswerWaitMs;
  bool utf8 = false;                     // the caller gets UTF-8
  bool settled = false;                  // SettleCallerCharset has run
} charset;

// Waits for the terminal's cursor report, keeping what else arrives
// meanwhile in `others`. Returns the column, or 0 without an answer.
int AskTerminal(std::string& others) {
  SerialSend(kCharsetProbe);
  Clock& clock = TheClock();
  const int64_t deadline = clock.Milliseconds() + charset.answerWaitMs;
  CursorReportFinder finder;
  bool found = false;
  for (;;) {
    SerialFlush();
    // A type-ahead's worth at a time, so that keys pouring in cannot keep
    // the wait from its deadline.
    for (size_t n = 0; n < kTypeAheadBytes && !found && SerialCharWaiting(); ++n) {
      const int c = SerialReadChar();
      if (c < 0) break;
      found = finder.Take(static_cast<char>(c));
    }
    if (found) break;
    // A signal to end or the caller gone ends the door now, as in any other
    // wait, with the character set still unsettled: the session's watch
    // takes its way out. The probe's mark goes first, for a caller still there.
    if (PendingSignal() != 0 || SerialCarrierLost()) {
      SerialSend(kProbeErase);
      SerialRunStallHook();
      // Still here (the carrier is not watched): the question is over.
      others = finder.Others();
      return 0;
    }
    const int64_t left = deadline - clock.Milliseconds();
    if (left <= 0) break;
    if (SerialCharWaiting()) continue;
    const int fd = SerialInputFd();
    clock.WaitForInput(&fd, 1, static_cast<int>(left));
  }
  SerialSend(kProbeErase);
  others = finder.Others();
  return finder.Column();
}

}  // namespace

void DoorSetCharset(CharsetChoice choice) {
  charset.choice = choice;
  charset.settled = false;
}

void DoorSetColours(ColourChoice choice) { charset.colours = choice; }

void DoorSetCharsetWait(int milliseconds) { charset.answerWaitMs = milliseconds; }

bool CallerCharsetUtf8() { return charset.utf8; }

bool CallerCharsetSettled() { return charset.settled; }

bool CursorReportFinder::Take(char byte) {
  bool fits;
  if (start_.size() < 2) {
    fits = byte == "\x1b["[start_.size()];
  } else {
    // Past ESC [: a row and a column of one to four digits each, with ';'
    // between and R at the end.
    const size_t semicolon = start_.find(';');
    const size_t digits = start_.size() - (semicolon == std::string::npos ? 2 : semicolon + 1);
    if (byte == 'R' && semicolon != std::string::npos && digits > 0) {
      column_ = 0;
      for (size_t i = semicolon + 1; i < start_.size(); ++i) column_ = column_ * 10 + (start_[i] - '0');
      start_.clear();
      return true;
    }
    fits = byte == ';' ? semicolon == std::string::npos && digits > 0 : byte >= '0' && byte <= '9' && digits < 4;
  }
  if (fits) {
    start_.push_back(byte);
    return false;
  }
  // Not the report after all: its would-be start was typed, and the byte
  // that broke it may begin the report itself.
  const bool restart = !start_.empty();
  for (char c : start_)
    if (others_.size() < kTypeAheadBytes) others_.push_back(c);
  start_.clear();
  if (restart) return Take(byte);
  if (others_.size() < kTypeAheadBytes) others_.push_back(byte);
  return false;
}

bool ProbeSaysUtf8(int column) { return column == 2 || column == 3; }

void SettleCallerCharset(int graphicsMode) {
  const bool ansi = graphicsMode == 1;
  std::string others;
  bool utf8 = false;
  // AVATAR's commands carry binary parameters that must reach the terminal
  // untouched, so an AVATAR caller is CP437 whatever the sysop says. Only
  // an ANSI terminal can be asked; a plain one gets UTF-8 on the sysop's word.
  if (graphicsMode <= 1 && SerialPortOpen()) {
    if (charset.choice == kCharsetUtf8) {
      utf8 = true;
    } else if (charset.choice == kCharsetAuto && ansi) {
      utf8 = ProbeSaysUtf8(AskTerminal(others));
    }
  }
  charset.utf8 = utf8;
  charset.settled = true;
  // A terminal that reads UTF-8 is one of today's, whose own colours may be
  // dark on light and whose bold may not brighten: it is told every colour.
  CallerOutputReset(ansi, utf8, utf8 || charset.colours == kColoursExplicit);
  CallerInputReset(utf8);
  // Keys typed during the question go back to the line, in front of any
  // that came after its answer, within the one type-ahead.
  SerialUnread(others);
}
