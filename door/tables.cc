/*
 * Holds the door's live texts, settings and ANSI codes, and builds their start-up values from
 * SessionInfo, which must therefore be filled first. StartupHandOver returns the texts and
 * settings as a separate set that takes effect once copied into the live tables, but it fills
 * AnsiCodes directly. RenameCallerInMessages, by contrast, changes the live texts in place.
 * DoorTablesReset goes back to the state before a session, using the same built-in settings as the
 * hand-over.
 */
#include "door/tables.h"

#include "door/dropfile.h"
#include "door/numbers.h"

#include <algorithm>

std::string DoorMessages[kDoorMessageSlots];
int16_t DoorSettings[kDoorSettingSlots];
AnsiCodeTable AnsiCodes;

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr char kFormFeed = '\f';

// Values stand by position: entry 6, the window's last row, is 23, which leaves rows 24 and 25 to
// the status line. Leaving a value out would shift the later ones and silently make the last entry
// 0.
constexpr int16_t kDefaultSettings[kDoorSettingSlots] = {0,  55, 15, 120, 18, 72, 23, 1, 27, 1, 0,
                                                         5,  1,  120, 1, 0,  0,  1,  42, 1, 1};

// The title ends its own text well before column 66, where the tags go.
constexpr const char* kTitle = " The Zendral v" ZENDRAL_VERSION "  (c) 2026 The Zendral developers";

// Columns count from 1. The text must already reach past the tag: replace throws if the start lies
// beyond the end, and lengthens a text that ends inside the tag.
void WriteOver(std::string& text, size_t column, const std::string& tag) {
  text.replace(column - 1, tag.size(), tag);
}

}  // namespace

void DoorTablesReset() {
  for (auto& m : DoorMessages) m.clear();
  std::copy(std::begin(kDefaultSettings), std::end(kDefaultSettings), DoorSettings);
  AnsiCodes = {};
}

int DetectMultitasker() { return kHostLinux; }

std::string StatusTitle(const std::string& graphicsText, int host) {
  std::string title = kTitle;
  // At a fixed width of 80 both tags fit inside, on columns 66-72 and 74-79; each is padded to its
  // field's full width.
  title.resize(80, ' ');
  if (graphicsText == "0")
    WriteOver(title, 66, "(ASCII)");
  else if (graphicsText == "1")
    WriteOver(title, 66, " (ANSI)");
  else if (graphicsText >= "2")
    WriteOver(title, 66, "  (AVT)");
  switch (host) {
    case kHostWindows: WriteOver(title, 74, " (WIN)"); break;
    case kHostDesqview: WriteOver(title, 74, "  (DV)"); break;
    case kHostOs2: WriteOver(title, 74, "(OS/2)"); break;
    case kHostLinux: WriteOver(title, 74, " (LNX)"); break;
    default: WriteOver(title, 74, " (DOS)"); break;
  }
  return title;
}

namespace {
std::string ChatHello(const std::string& name) {
  return std::string(kCrLf) + "Hello " + name + ", this is the Sysop." + kCrLf;
}
}  // namespace

// These two entries carry the name; another text that names the caller has to be added both here
// and in StartupHandOver.
void RenameCallerInMessages() {
  DoorMessages[kMsgChatHello] = ChatHello(SessionInfo.UserName);
  DoorMessages[kMsgUserName] = SessionInfo.UserName;
}

DoorTables StartupHandOver() {
  DoorTables t;
  std::string* m = t.messages;
  const std::string& name = SessionInfo.UserName;
  // The sum has to start from a std::string, since a char plus kCrLf would be pointer arithmetic.
  m[kMsgChatEntered] = std::string(1, kFormFeed) + kCrLf + kCrLf + "Sysop Chat Mode Entered...";
  // The space also ends the hex escape; an E straight after it would be read as another digit.
  m[kMsgChatEscHint] = std::string("\xFE ESC to End Chat Mode") + kCrLf;
  m[kMsgChatHello] = ChatHello(name);
  // The two sides of a chat in two colours, so the caller can tell who typed
  // what: the sysop in yellow, the caller in light cyan. Absolute codes,
  // whatever colour is on when a side starts typing.
  int16_t mode = static_cast<int16_t>(LeadingNumber(SessionInfo.GraphicsText));
  // Above 1 the colours are AVATAR attribute codes, at 1 ANSI sequences whose leading 0 resets
  // first. At 0 both entries stay empty, so a plain-ASCII caller is sent no codes.
  if (mode > 1) {
    m[kMsgSysopChatColour] = std::string{22, 1, 14};
    m[kMsgCallerChatColour] = std::string{22, 1, 11};
  } else if (mode == 1) {
    m[kMsgSysopChatColour] = "\x1b[0;1;33m";
    m[kMsgCallerChatColour] = "\x1b[0;1;36m";
  }
  m[kMsgChatEnded] = std::string(kCrLf) + kCrLf + "Sysop Chat Mode Ended." + kCrLf;
  m[kMsgIdleWarning] = std::string(kCrLf) + kCrLf + "**** Warning - User inactivity timeout in 30 seconds.";
  m[kMsgIdleTimeout] = std::string(kCrLf) + "**** User inactivity timeout, Hanging Up...";
  m[kMsgError] = "ERROR: ";
  m[kMsgStopPauseHint] = std::string(1, kFormFeed) + "Press S to Stop or P to Pause" + kCrLf;
  m[kMsgPauseHint] = std::string(1, kFormFeed) + "Press P to Pause" + kCrLf;
  m[kMsgPauseKey] = "P";
  m[kMsgStopKey] = "S";
  m[kMsgHangingUp] = " Hanging Up...";
  m[kMsgNoCarrier] = "No Carrier, Communication Lost.";
  m[kMsgFileNotFound] = std::string(kCrLf) + kCrLf + "Data file not found." + kCrLf;
  m[kMsgReturningToBbs] = "  Returning to BBS...";
  m[kMsgTimeExceeded] = "Exceeded  ";
  m[kMsgTimeLimit] = std::string(kCrLf) + kCrLf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + kCrLf + kCrLf;
  m[kMsgMorePrompt] = "More Y/N ? ";
  m[kMsgMoreYes] = "Y";
  m[kMsgMoreNo] = "N";
  // One more than the prompt's 11 characters, so a prompt of another length needs this count
  // changed too.
  m[kMsgMoreErase] = std::string(12, '\b');
  m[kMsgStatusTitle] = StatusTitle(SessionInfo.GraphicsText, DetectMultitasker());
  m[kMsgPaused] = " Paused   ";
  m[kMsgShellCaller] = std::string(kCrLf) + "The Sysop has shelled to DOS...";
  // Printed from row 2 after a line break at the top, this ends on row 4, and kShellPromptRow is 5
  // to match.
  m[kMsgShellLocal] = std::string("Sysop DOS Shell Function:") + kCrLf + kCrLf + "Type EXIT to return to door";
  m[kMsgShellReturned] = std::string(kCrLf) + "The Sysop has Returned from DOS, Thanks for Waiting!";
  m[kMsgLowTimeWarning] = std::string(kCrLf) + "**** Warning: Less than 2 minutes remaining this call." + kCrLf;
  m[kMsgUserName] = name;
  m[kMsgUnused] = "";
  m[kMsgBaud] = SessionInfo.BaudText;
  m[kMsgPort] = SessionInfo.PortText;
  m[kMsgGraphics] = SessionInfo.GraphicsText;
  m[kMsgMinutes] = SessionInfo.MinutesText;
  m[kMsgLocalMode] = "Local Mode";
  m[kMsgMinutesSuffix] = " min. ";
  std::copy(std::begin(kDefaultSettings), std::end(kDefaultSettings), t.settings);

  // Emptied first, so that codes from an earlier hand-over do not remain for a plain-ASCII caller.
  AnsiCodes = {};
  if (SessionInfo.GraphicsText >= "1") {
    AnsiCodes.reset = "\x1b[0m";
    AnsiCodes.blink = "\x1b[5m";
    AnsiCodes.reverse = "\x1b[7m";
    AnsiCodes.bold = "\x1b[1m";
    AnsiCodes.cursorDown = "\x1b[1B";
    AnsiCodes.cursorUp = "\x1b[1A";
    AnsiCodes.saveCursor = "\x1b[s";
    AnsiCodes.restoreCursor = "\x1b[u";
    AnsiCodes.clearToEndOfLine = "\x1b[K";
    for (int i = 0; i < 8; ++i) {
      AnsiCodes.foreground[i] = "\x1b[3" + std::to_string(i) + "m";
      AnsiCodes.background[i] = "\x1b[4" + std::to_string(i) + "m";
    }
  }
  return t;
}
