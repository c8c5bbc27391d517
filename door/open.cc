#include "door/open.h"

#include "door/calllog.h"
#include "door/charset.h"
#include "door/chat.h"
#include "door/keys.h"
#include "door/numbers.h"
#include "door/session.h"
#include "door/shell.h"
#include "door/timecheck.h"
#include "doorio/output.h"
#include "platform/screen.h"
#include "serial/serial.h"

#include <algorithm>

namespace {

struct {
  Line* line;         // the caller's line, opened before the door
  bool lineIsDevice;  // that line is a tty device (the port itself)
} prepared = {nullptr, false};

}  // namespace

void DoorPrepareLine(Line* line, bool direct) {
  prepared.line = line;
  prepared.lineIsDevice = direct;
}

void DoorOpen(const DoorTables& tables, int16_t& portKind, int16_t& openStatus) {
  // The line is handed over once: a later session prepares its own.
  Line* const line = prepared.line;
  const bool lineIsDevice = prepared.lineIsDevice;
  prepared = {nullptr, false};
  ClearScreenBuffer(VideoMemory(), 7);
  std::copy(std::begin(tables.messages), std::end(tables.messages), DoorMessages);
  std::copy(std::begin(tables.settings), std::end(tables.settings), DoorSettings);

  int32_t port = LeadingNumber(DoorMessages[kMsgPort]);
  // The local terminal paints the caller's whole screen, so that it scrolls
  // only where the caller's does; the status line lies over its last rows.
  DoorOutputReset(static_cast<int16_t>(LeadingNumber(DoorMessages[kMsgGraphics])), DoorSettings[kLocalAvatar] == 1);
  SetTimeCheckHook(TimeCheck);

  // A line that is not there (only ever in tests: start-up reports a line
  // that cannot be opened before this) leaves the door in local mode.
  if (port == 0 || !line) {
    portKind = kPortLocal;
  } else if (portKind == kPortDriver && lineIsDevice) {
    portKind = kPortDirect;
  }
  if (portKind != kPortLocal) {
    SerialAttach(line);
    if (portKind == kPortDriver) DoorMessages[kMsgBaud] += line->Tag();
    openStatus = 0;
  }
  DoorSessionOpened(portKind);
  SerialSetCarrierWatch(1);
  SerialSetStallLimit(DoorIdleTimeout());
  SerialSetStallHook(WatchWhileStalled);
  SetSysopChatHook(SysopChat);
  SetSysopShellHook(SysopShell);
  SetTimeLimitHangUp(HangUp);

  StartSessionClock();
  TimeCheck(1);
  SysopKeyPoll();
  SettleCallerCharset(GraphicsMode);
  CallLogCharsetSettled();
  DoorClearScreen();
}
