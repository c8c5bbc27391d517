/*
 * Asks for a name until one is taken or the tries run out. TakeCallerName judges each answer and
 * gives a name or the reason for refusing it; TakeName then spreads an accepted name, and a last
 * refusal ends the call.
 */
#include "screens/askname.h"

#include "door/calllog.h"
#include "door/dropfile.h"
#include "door/lineinput.h"
#include "door/numbers.h"
#include "door/session.h"
#include "door/tables.h"
#include "door/timecheck.h"
#include "doorio/output.h"

#include <string>

namespace {

constexpr int kTries = 3;
// Room for any name a caller goes by, and the prompt beside it on one row.
constexpr int16_t kFieldWidth = 30;
constexpr const char* kPrompt = "What is your name? ";

void TakeName(const std::string& name) {
  // Stored and put in proper case first, because the calls below are not handed the name.
  SessionInfo.UserName = name;
  ProperName(SessionInfo.UserName);
  RenameCallerInMessages();
  TimeCheck(1);
  CallLogNameGiven();
}

}  // namespace

void AskCallerName() {
  SetDoorActivity("name");
  DoorClearScreen();
  DoorNewLines(2);
  for (int tries = 0; tries < kTries; ++tries) {
    DoorSetColor(11, 0);
    std::string answer, name, why;
    DoorInputLine(kPrompt, answer, 15, 1, kFieldWidth);
    if (TakeCallerName(answer, &name, &why)) {
      TakeName(name);
      return;
    }
    DoorSetColor(12, 0);
    DoorPrintLine("Sorry: " + why + ".");
    DoorNewLines(1);
  }
  DoorPrintLine("No name, no game. Goodbye for now!");
  // Must come before DoorClose, which ends the call.
  NoteCallEnd(CallEnd::kNoName);
  DoorClose();
}
