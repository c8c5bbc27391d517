#include "doorio/output.h"

#include "doorio/callerout.h"
#include "doorio/terminal.h"
#include "platform/screen.h"
#include "serial/serial.h"

#include <algorithm>

int16_t GraphicsMode = 0;

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kRubOut = "\b \b";
constexpr std::string_view kFormFeed = "\f";
constexpr std::string_view kBrightOn = "\x1b[1m";
constexpr std::string_view kReset = "\x1b[0m";

// Indexed by PC colour number mod 8, which is not ANSI's order.
constexpr std::string_view kAnsiForeground[8] = {"\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m",
                                                 "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[37m"};
constexpr std::string_view kAnsiBackground[8] = {"\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m",
                                                 "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m"};

constexpr std::string_view kAnsiClearToEnd = "\x1b[K";
constexpr std::string_view kAvatarClearToEnd = "\x16\x07";

constexpr char kAvatarCommand = 22;
constexpr char kAvatarAttribute = 1;
constexpr char kAvatarGoto = 8;

struct {
  void (*timeCheck)(int);  // the session's time check, run after every print
} output;

bool Avatar() { return GraphicsMode > 1; }
bool Ansi() { return GraphicsMode == 1; }

void TimeCheck(int form) {
  if (output.timeCheck) output.timeCheck(form);
}

// Colour numbers come from the door's own code, but a stray negative one must
// not index outside the tables.
int Mod8(int n) { return ((n % 8) + 8) % 8; }

char Byte(int n) { return static_cast<char>(n & 0xFF); }

}  // namespace

void DoorOutputReset(int16_t graphicsMode, bool localAvatar) {
  GraphicsMode = graphicsMode;
  TerminalReset(&VideoMemory());
  TerminalSetAvatar(localAvatar);
  CallerOutputReset(graphicsMode == 1, false);
}

void SetTimeCheckHook(void (*timeCheck)(int form)) { output.timeCheck = timeCheck; }

void DoorSendRemote(std::string_view text) { SerialSend(EncodeForCaller(text)); }

void LocalEcho(std::string_view text) {
  TerminalFeed(text);
  ScreenBuffer& screen = VideoMemory();
  screen.cursorRow = TerminalCursorRow();
  screen.cursorColumn = TerminalCursorColumn();
}

void DoorPrintUnchecked(std::string_view text) {
  DoorSendRemote(text);
  LocalEcho(text);
}

void DoorPrint(std::string_view text) {
  DoorPrintUnchecked(text);
  TimeCheck(0);
}

void DoorPrintLine(std::string_view text) {
  std::string line(text);
  line.append(kLineBreak);
  DoorPrint(line);
}

void DoorNewLines(int count) {
  for (int i = 0; i < count; ++i) DoorPrint(kLineBreak);
}

void DoorBackspace(int count) {
  for (int i = 0; i < count; ++i) DoorPrint(kRubOut);
}

void DoorLocate(int row, int column) {
  if (Avatar()) {
    const char bytes[] = {kAvatarCommand, kAvatarGoto, Byte(row), Byte(column)};
    DoorPrint(std::string_view(bytes, sizeof bytes));
  } else if (Ansi()) {
    std::string code = "\x1b[";
    code.append(NumText(row)).append(";").append(NumText(column)).append("H");
    DoorPrint(code);
  } else {
    // Plain text cannot move up or left: only line breaks and blanks.
    DoorNewLines(row - TerminalCursorRow());
    int blanks = column - TerminalCursorColumn() + 1;
    if (blanks > 0) DoorPrint(std::string(blanks, ' '));
  }
}

std::string DoorCenter(std::string_view text) {
  int n = (80 - static_cast<int>(text.size())) / 2;
  std::string prefix;
  // From 77 characters on there is no room to move: such texts start at the
  // left edge of the current line (an ANSI move of 0 would move one column
  // on most terminals, and AVATAR has no column 0).
  if (Avatar()) {
    const char bytes[] = {kAvatarCommand, kAvatarGoto, Byte(TerminalCursorRow()), Byte(n > 1 ? n : 1)};
    prefix.assign(bytes, sizeof bytes);
  } else if (Ansi()) {
    if (n - 1 > 0) prefix.append("\x1b[").append(NumText(n - 1)).append("C");
  } else {
    prefix.push_back('\r');
    if (n > 0) prefix.append(static_cast<size_t>(n), ' ');
  }
  prefix.append(text);
  return prefix;
}

void DoorClearScreen() {
  if (GraphicsMode == 1)
    DoorPrint("\x1b[0m\x1b[2J");
  else
    DoorPrint(kFormFeed);
  TimeCheck(0);
  TimeCheck(1);
}

std::string NoticeLines(std::string_view text) {
  const std::string_view clear = Avatar() ? kAvatarClearToEnd : Ansi() ? kAnsiClearToEnd : std::string_view();
  if (clear.empty()) return std::string(text);
  std::string lines;
  for (size_t at = 0;;) {
    const size_t end = std::min(text.find(kLineBreak, at), text.size());
    lines.append(text.substr(at, end - at));
    if (end > at) lines.append(clear);
    if (end == text.size()) break;
    lines.append(kLineBreak);
    at = end + kLineBreak.size();
  }
  return lines;
}

std::string DoorColorCode(int foreground, int background) {
  int current = TerminalAttribute();
  std::string code;
  if (Avatar()) {
    int wanted = (background * 16 + foreground) & 0xFF;
    if (wanted != current) code = {kAvatarCommand, kAvatarAttribute, Byte(wanted)};
  } else if (Ansi()) {
    int currentFore = current % 16;
    bool reset = false;
    if (foreground != currentFore) {
      if (currentFore <= 7 && foreground > 7) {
        code.append(kBrightOn);
      } else if (currentFore > 7 && foreground <= 7) {
        code.append(kReset);
        reset = true;
      }
      code.append(kAnsiForeground[Mod8(foreground)]);
    }
    // The current background counts blink as 8, so a blinking background is
    // always sent again (a background code leaves blink on: only a reset ends
    // it); the reset above has just made the background black.
    int currentBack = current / 16;
    if (background != currentBack || (reset && background != 0))
      code.append(kAnsiBackground[Mod8(background)]);
  }
  return code;
}

void DoorSetColor(int foreground, int background) { DoorPrint(DoorColorCode(foreground, background)); }

std::string NumText(int n) { return std::to_string(n); }
