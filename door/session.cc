#include "door/session.h"

#include "door/calllog.h"
#include "door/charset.h"
#include "door/chat.h"
#include "door/dropfile.h"
#include "door/keys.h"
#include "door/numbers.h"
#include "door/shell.h"
#include "door/timecheck.h"
#include "doorio/output.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/screen.h"
#include "serial/serial.h"

#include <algorithm>

std::string DoorMessages[38];
int16_t DoorSettings[21];
AnsiCodeTable AnsiCodes;

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr char kFormFeed = '\f';

constexpr int16_t kDefaultSettings[21] = {0,  55, 15, 120, 18, 72, 23, 1, 27, 1, 0,
                                          5,  1,  120, 1, 0,  0,  1,  42, 1, 1};

// The title ends its own text well before column 66, where the tags go.
constexpr const char* kTitle = " The Zendral v1.00b  (c) 2026 The Zendral developers";

struct {
  Line* line;                  // the caller's line, opened before the door
  bool lineIsDevice;           // that line is a tty device (the port itself)
  int16_t portKind;            // local, driver or direct, as DoorOpen chose
  int idleTimeout;             // tick-seconds a wait may last without a key
  bool closing;                // DoorClose is under way
  const char* activity;        // what the caller is doing, for watchers
} session = {nullptr, false, kPortLocal, 120, false, "start"};

void WriteOver(std::string& text, size_t column, const std::string& tag) {
  text.replace(column - 1, tag.size(), tag);
}

}  // namespace

void DoorSessionReset() {
  session.line = nullptr;
  session.lineIsDevice = false;
  session.portKind = kPortLocal;
  session.idleTimeout = 120;
  session.closing = false;
  session.activity = "start";
  for (auto& m : DoorMessages) m.clear();
  std::copy(std::begin(kDefaultSettings), std::end(kDefaultSettings), DoorSettings);
  AnsiCodes = {};
  DoorSetCharset(kCharsetCp437);
}

int DetectMultitasker() { return kHostLinux; }

std::string StatusTitle(const std::string& graphicsText, int host) {
  std::string title = kTitle;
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

DoorTables StartupHandOver() {
  DoorTables t;
  std::string* m = t.messages;
  const std::string& name = SessionInfo.UserName;
  m[1] = std::string(1, kFormFeed) + kCrLf + kCrLf + "Sysop Chat Mode Entered...";
  m[2] = std::string("\xFE ESC to End Chat Mode") + kCrLf;
  m[3] = std::string(kCrLf) + "Hello " + name + ", this is the Sysop." + kCrLf;
  // The two sides of a chat in two colours, so the caller can tell who typed
  // what: the sysop in yellow, the caller in light cyan. Absolute codes,
  // whatever colour is on when a side starts typing.
  int16_t mode = static_cast<int16_t>(LeadingNumber(SessionInfo.GraphicsText));
  if (mode > 1) {
    m[4] = std::string{22, 1, 14};
    m[5] = std::string{22, 1, 11};
  } else if (mode == 1) {
    m[4] = "\x1b[0;1;33m";
    m[5] = "\x1b[0;1;36m";
  }
  m[6] = std::string(kCrLf) + kCrLf + "Sysop Chat Mode Ended." + kCrLf;
  m[7] = std::string(kCrLf) + kCrLf + "**** Warning - User inactivity timeout in 30 seconds.";
  m[8] = std::string(kCrLf) + "**** User inactivity timeout, Hanging Up...";
  m[9] = "ERROR: ";
  m[10] = std::string(1, kFormFeed) + "Press S to Stop or P to Pause" + kCrLf;
  m[11] = std::string(1, kFormFeed) + "Press P to Pause" + kCrLf;
  m[12] = "P";
  m[13] = "S";
  m[14] = " Hanging Up...";
  m[15] = "No Carrier, Communication Lost.";
  m[16] = std::string(kCrLf) + kCrLf + "Data file not found." + kCrLf;
  m[17] = "  Returning to BBS...";
  m[18] = "Exceeded  ";
  m[19] = std::string(kCrLf) + kCrLf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + kCrLf + kCrLf;
  m[20] = "More Y/N ? ";
  m[21] = "Y";
  m[22] = "N";
  m[23] = std::string(12, '\b');
  m[24] = StatusTitle(SessionInfo.GraphicsText, DetectMultitasker());
  m[25] = " Paused   ";
  m[26] = std::string(kCrLf) + "The Sysop has shelled to DOS...";
  m[27] = std::string("Sysop DOS Shell Function:") + kCrLf + kCrLf + "Type EXIT to return to door";
  m[28] = std::string(kCrLf) + "The Sysop has Returned from DOS, Thanks for Waiting!";
  m[29] = std::string(kCrLf) + "**** Warning: Less than 2 minutes remaining this call." + kCrLf;
  m[30] = name;
  m[31] = "";
  m[32] = SessionInfo.BaudText;
  m[33] = SessionInfo.PortText;
  m[34] = SessionInfo.GraphicsText;
  m[35] = SessionInfo.MinutesText;
  m[36] = "Local Mode";
  m[37] = " min. ";
  std::copy(std::begin(kDefaultSettings), std::end(kDefaultSettings), t.settings);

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

void DoorPrepareLine(Line* line, bool direct) {
  session.line = line;
  session.lineIsDevice = direct;
}

void DoorOpen(const DoorTables& tables, int16_t& portKind, int16_t /*flowControl*/, int16_t& openStatus) {
  ClearScreenBuffer(VideoMemory(), 7);
  std::copy(std::begin(tables.messages), std::end(tables.messages), DoorMessages);
  std::copy(std::begin(tables.settings), std::end(tables.settings), DoorSettings);

  int32_t port = LeadingNumber(DoorMessages[33]);
  // The local terminal paints the caller's whole screen, so that it scrolls
  // only where the caller's does; the status line lies over its last rows.
  DoorOutputReset(static_cast<int16_t>(LeadingNumber(DoorMessages[34])), DoorSettings[19] == 1);
  SetTimeCheckHook(TimeCheck);
  session.idleTimeout = DoorSettings[3];

  // A line that is not there (only ever in tests: start-up reports a line
  // that cannot be opened before this) leaves the door in local mode.
  if (port == 0 || !session.line) {
    portKind = kPortLocal;
  } else if (portKind == kPortDriver && session.lineIsDevice) {
    portKind = kPortDirect;
  }
  if (portKind != kPortLocal) {
    SerialAttach(session.line);
    // The CTS/RTS handshake is set by the line itself when it is a tty device.
    if (portKind == kPortDriver) DoorMessages[32] += session.line->Tag();
    openStatus = 0;
  }
  session.portKind = portKind;
  SerialSetCarrierWatch(1);
  SerialSetStallLimit(session.idleTimeout);
  SerialSetStallHook(WatchWhileStalled);
  SetSysopChatHook(SysopChat);
  SetSysopShellHook(SysopShell);

  StartSessionClock();
  TimeCheck(1);
  SysopKeyPoll();
  SettleCallerCharset(GraphicsMode);
  DoorClearScreen();
}

[[noreturn]] void DoorClose() {
  // A second call (a signal noticed while the line drains) goes straight out.
  if (session.closing) ExitProgram(0);
  session.closing = true;
  CallLogEnd();
  if (GraphicsMode != 0) {
    SerialSend("\x1b[0m");
    LocalEcho("\x1b[0m");
  }
  if (session.portKind == kPortLocal) {
    ClearScreenBuffer(VideoMemory(), 7);
  } else {
    StatusMessage(DoorMessages[17]);
  }
  TheConsole().Paint(VideoMemory());
  if (session.portKind != kPortLocal) SerialClose();
  ExitProgram(0);
}

void SetDoorActivity(const char* what) { session.activity = what; }

const char* DoorActivity() { return session.activity; }

bool DoorLocalMode() { return session.portKind == kPortLocal; }

int DoorIdleTimeout() { return session.idleTimeout; }
