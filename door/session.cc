#include "door/session.h"

#include "door/calllog.h"
#include "door/charset.h"
#include "door/statusline.h"
#include "door/tables.h"
#include "doorio/output.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/screen.h"
#include "serial/serial.h"

namespace {

struct {
  int16_t portKind;            // local, driver or direct, as DoorOpen chose
  bool closing;                // DoorClose is under way
  const char* activity;        // what the caller is doing, for watchers
  void (*closeHook)();         // what DoorClose does first
} session = {kPortLocal, false, "start", nullptr};

}  // namespace

void DoorSessionReset() {
  session.portKind = kPortLocal;
  session.closing = false;
  session.activity = "start";
  session.closeHook = nullptr;
  DoorTablesReset();
  DoorSetCharset(kCharsetCp437);
  DoorSetColours(kColoursAuto);
}

void DoorSessionOpened(int16_t portKind) { session.portKind = portKind; }

[[noreturn]] void DoorClose() {
  // A second call (a signal noticed while the line drains) goes straight out.
  if (session.closing) ExitProgram(0);
  session.closing = true;
  if (session.closeHook) {
    // What the caller has been sent goes out before anything that may wait.
    if (session.portKind != kPortLocal) SerialFlush();
    session.closeHook();
  }
  CallLogEnd();
  if (GraphicsMode != 0) {
    SerialSend("\x1b[0m");
    LocalEcho("\x1b[0m");
  }
  if (session.portKind == kPortLocal) {
    ClearScreenBuffer(VideoMemory(), 7);
  } else {
    StatusMessage(DoorMessages[kMsgReturningToBbs]);
  }
  TheConsole().Paint(VideoMemory());
  if (session.portKind != kPortLocal) SerialClose();
  ExitProgram(0);
}

void SetDoorCloseHook(void (*hook)()) { session.closeHook = hook; }

void SetDoorActivity(const char* what) { session.activity = what; }

const char* DoorActivity() { return session.activity; }

bool DoorLocalMode() { return session.portKind == kPortLocal; }

int DoorIdleTimeout() { return DoorSettings[kIdleTimeout]; }
