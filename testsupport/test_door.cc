/*
 * Fills the global SessionInfo from the caller, resets the session, key and time state, then
 * prepares the line and opens the door. The FakeSeams passed in must outlive the session, as the
 * door keeps using its line.
 */
#include "testsupport/test_door.h"

#include "door/dropfile.h"
#include "door/keys.h"
#include "door/open.h"
#include "door/session.h"
#include "door/timecheck.h"
#include "doorio/output.h"
#include "serial/serial.h"

void OpenTestDoor(FakeSeams& seams, const TestCaller& caller, const std::function<void(DoorTables&)>& adjust) {
  SessionInfo = SessionInfoRecord{};
  SessionInfo.UserName = caller.name;
  SessionInfo.BaudText = caller.baud;
  SessionInfo.PortText = caller.port;
  SessionInfo.GraphicsText = caller.graphics;
  SessionInfo.MinutesText = caller.minutes;
  DoorSessionReset();
  KeysReset();
  TimeCheckReset();
  DoorTables tables = StartupHandOver();
  // Last chance to change the tables: DoorOpen takes them below.
  if (adjust) adjust(tables);
  DoorPrepareLine(caller.port == "0" ? nullptr : &seams.line, false);
  int16_t kind = kPortDriver, status = 0;
  DoorOpen(tables, kind, status);
  seams.line.sent.clear();
}

void CloseTestDoor() {
  SetTimeCheckHook(nullptr);
  SerialSetStallHook(nullptr);
}
