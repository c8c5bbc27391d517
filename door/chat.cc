#include "door/chat.h"

#include "door/keys.h"
#include "door/tables.h"
#include "door/timecheck.h"
#include "doorio/callerin.h"
#include "doorio/output.h"
#include "doorio/repaint.h"
#include "doorio/terminal.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "serial/serial.h"

#include <string>

namespace {

constexpr char kReturn = 13;
constexpr char kBackspace = 8;
constexpr char kEscape = 27;
constexpr size_t kLineWidth = 80;

enum class Typist { kNone, kSysop, kCaller };

struct {
  std::string line;  // the chat line as typed so far, by either side
  Typist typist;     // who typed the last character
} chat;

// The sysop's next key as a key text: its character, or 0 and the scan code.
// An Alt key stays where it is for SysopKeyPoll to act on in the next pass.
std::string TakeLocalKey() {
  Console& console = TheConsole();
  LocalKey key;
  if (!console.PeekKey(&key) || key.alt) return "";
  console.TakeKey(&key);
  if (key.ch != 0) return std::string(1, static_cast<char>(key.ch));
  return std::string{'\0', static_cast<char>(key.scan)};
}

// Switches the colour to the side that typed, once per change of typist.
void TypedBy(Typist typist) {
  if (chat.typist == typist) return;
  DoorPrint(DoorMessages[typist == Typist::kSysop ? kMsgSysopChatColour : kMsgCallerChatColour]);
  chat.typist = typist;
}

// The line has reached the right edge: the word under way moves down to a
// fresh line, or, with no blank to break at, the terminal wraps by itself.
void Wrap(const std::string& key) {
  size_t blank = chat.line.rfind(' ');
  if (blank == std::string::npos) {
    chat.line.clear();
    DoorPrint(key);
    return;
  }
  int q = static_cast<int>(blank) + 1;
  if (79 - q > 0) DoorBackspace(79 - q);
  DoorNewLines(1);
  chat.line = chat.line.substr(blank + 1);
  DoorPrint(chat.line);
}

// One character of the chat, from either side; false when the chat is over.
bool Typed(const std::string& key) {
  if (key.size() == 2) return true;
  if (key.size() == 1 && key[0] == kReturn) {
    chat.line.clear();
    DoorNewLines(1);
  } else if (key.size() == 1 && key[0] == kBackspace) {
    if (chat.line.empty()) return true;
    chat.line.pop_back();
    DoorBackspace(1);
  } else if (key.size() == 1 && key[0] == kEscape) {
    return chat.typist != Typist::kSysop;
  } else {
    // An empty key is an idle pass: its print of nothing runs the time check.
    chat.line += key;
    if (chat.line.size() >= kLineWidth)
      Wrap(key);
    else
      DoorPrint(key);
  }
  return true;
}

}  // namespace

void SysopChat() {
  // The caller's screen as the chat found it, to be given back at its end.
  const ScreenBuffer saved = VideoMemory();
  const uint8_t attr = TerminalAttribute();
  PauseClock();
  DoorSettings[kChatRunning] = 1;
  chat.line.clear();
  chat.typist = Typist::kNone;
  DoorPrintLine(DoorMessages[kMsgChatEntered]);
  LocalEcho(DoorMessages[kMsgChatEscHint]);
  DoorPrintLine(DoorMessages[kMsgChatHello]);
  PurgeInput();
  for (;;) {
    SysopKeyPoll();
    std::string remote = CallerReadKey();
    std::string key = TakeLocalKey();
    // When both sides typed in the same pass the sysop's key is the one used.
    if (!key.empty()) {
      TypedBy(Typist::kSysop);
    } else if (!remote.empty()) {
      key = remote;
      TypedBy(Typist::kCaller);
    }
    if (!Typed(key)) break;
    // Between keystrokes the chat sleeps like every other wait.
    if (key.empty() && DoorSettings[kReleaseTimeSlices] == 1) ReleaseTimeSlice();
  }
  DoorPrintLine(DoorMessages[kMsgChatEnded]);
  RepaintCallerScreen(saved, attr);
  DoorSettings[kChatRunning] = 0;
  ResumeClock();
  RestartIdleMeasurement();
}
