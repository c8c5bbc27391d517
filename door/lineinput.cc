#include "door/lineinput.h"

#include "door/keys.h"
#include "doorio/output.h"
#include "doorio/terminal.h"

namespace {

constexpr char kExtendedKey = 0;
constexpr char kBackspace = 8;
constexpr char kEnter = 13;
constexpr char kEscape = 27;
// What Backspace sends on most of today's terminals (xterm, PuTTY); it rubs
// out as 8 does, and is no character of an answer.
constexpr char kDelete = 127;

}  // namespace

void DoorInputLine(const std::string& prompt, std::string& answer, int16_t foreground, int16_t background,
                   int16_t maxLength) {
  const int saved = TerminalAttribute();
  const size_t limit = maxLength > 0 ? static_cast<size_t>(maxLength) : 0;
  DoorPrint(prompt);
  answer.clear();
  DoorSetColor(foreground, background);
  // The field is painted, then the cursor goes back to its first column. The
  // move is ANSI whatever the caller's terminal: the door always sent it so.
  std::string field(limit, ' ');
  field.append("\x1b[").append(NumText(static_cast<int>(limit))).append("D");
  DoorPrint(field);
  for (;;) {
    WaitForKey();
    const char ch = DoorGetKey()[0];
    switch (ch) {
      case kExtendedKey:
        break;
      case kEnter:
        DoorSetColor(saved % 16, saved / 16);
        DoorNewLines(1);
        return;
      case kEscape:
        DoorBackspace(static_cast<int>(answer.size()));
        answer.clear();
        break;
      case kBackspace:
      case kDelete:
        if (!answer.empty()) {
          answer.pop_back();
          DoorBackspace(1);
        }
        break;
      default:
        if (answer.size() < limit) {
          DoorPrint(std::string_view(&ch, 1));
          answer.push_back(ch);
        }
        break;
    }
  }
}
