#include "door/charset.h"

#include "doorio/callerin.h"
#include "doorio/callerout.h"
#include "platform/clock.h"
#include "serial/serial.h"

#include <cstdint>

// U+2592 (medium shade): E2 96 92 in UTF-8, which a CP437 terminal shows as
// three characters. A BBS that translates a door's CP437 to UTF-8 on its way
// to the caller shows three as well, and so gets CP437, which it translates.
const char* const kCharsetProbe = "\r\xE2\x96\x92\x1b[6n";

namespace {

// A terminal that has not answered by then never will; a LAN answers in
// milliseconds, a caller across the world in a few hundred.
constexpr int kAnswerWaitMs = 1000;
// What the probe drew, taken away again.
constexpr const char* kProbeErase = "\r   \r";

struct {
  CharsetChoice choice = kCharsetCp437;  // the sysop's word
  ColourChoice colours = kColoursAuto;   // the sysop's word on colours
  bool utf8 = false;                     // the caller gets UTF-8
  bool settled = false;                  // SettleCallerCharset has run
} charset;

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Waits for the terminal's cursor report, keeping every other byte that
// arrives meanwhile in `others`. Returns the column, or 0 without an answer.
int AskTerminal(std::string& others) {
  SerialSend(kCharsetProbe);
  Clock& clock = TheClock();
  const int64_t deadline = clock.Milliseconds() + kAnswerWaitMs;
  int column = 0;
  for (;;) {
    SerialFlush();
    while (SerialCharWaiting()) {
      int c = SerialReadChar();
      if (c < 0) break;
      others.push_back(static_cast<char>(c));
    }
    if (TakeCursorReport(others, &column)) break;
    if (SerialCarrierLost()) break;
    const int64_t left = deadline - clock.Milliseconds();
    if (left <= 0) break;
    const int fd = SerialInputFd();
    clock.WaitForInput(&fd, 1, static_cast<int>(left));
  }
  SerialSend(kProbeErase);
  return column;
}

}  // namespace

void DoorSetCharset(CharsetChoice choice) {
  charset.choice = choice;
  charset.settled = false;
}

void DoorSetColours(ColourChoice choice) { charset.colours = choice; }

bool CallerCharsetUtf8() { return charset.utf8; }

bool CallerCharsetSettled() { return charset.settled; }

bool TakeCursorReport(std::string& bytes, int* column) {
  for (size_t at = bytes.find('\x1b'); at != std::string::npos; at = bytes.find('\x1b', at + 1)) {
    size_t i = at + 1;
    if (i >= bytes.size() || bytes[i] != '[') continue;
    size_t rowStart = ++i;
    while (i < bytes.size() && Digit(bytes[i])) ++i;
    if (i == rowStart || i >= bytes.size() || bytes[i] != ';') continue;
    size_t columnStart = ++i;
    int value = 0;
    while (i < bytes.size() && Digit(bytes[i]) && i - columnStart < 4) value = value * 10 + (bytes[i++] - '0');
    if (i == columnStart || i >= bytes.size() || bytes[i] != 'R') continue;
    bytes.erase(at, i + 1 - at);
    *column = value;
    return true;
  }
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
  // A terminal that reads UTF-8 is a today's terminal, whose own colours may
  // be dark on light and whose bold may not brighten: it is told every colour.
  CallerOutputReset(ansi, utf8, utf8 || charset.colours == kColoursExplicit);
  CallerInputReset(utf8);
  CallerInputUnread(others);
}
