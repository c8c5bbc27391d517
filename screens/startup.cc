#include "screens/startup.h"

#include "door/calllog.h"
#include "door/dropfile.h"
#include "door/keys.h"
#include "door/session.h"
#include "door/statusline.h"
#include "doorio/output.h"
#include "game/board.h"
#include "game/random.h"
#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "scores/besttimes.h"
#include "scores/screenfiles.h"
#include "screens/askname.h"
#include "screens/config.h"
#include "screens/mainmenu.h"
#include "screens/prompts.h"

void RequireAnsi(std::string& graphicsText) {
  if (graphicsText != "0") return;
  DoorClearScreen();
  DoorNewLines(5);
  DoorPrintLine("This door requires ANSI or Avatar to Play");
  DoorPrintLine("You may Continue if you are certain your system");
  DoorPrintLine("supports one of these Options.");
  DoorNewLines(1);
  std::string answer = "N";
  AskYesNo("Continue?", answer);
  if (answer == "Y") {
    // Nothing reads it from here on: the door goes on in plain mode.
    graphicsText = "1";
    return;
  }
  DoorPrintLine("Press a Key to Return to BBS");
  QuitRequested = true;
}

void ShowCredits() {
  SetDoorActivity("credits");
  DoorClearScreen();
  DoorNewLines(3);
  DoorSetColor(11, 0);
  DoorPrintLine(DoorCenter(GameTitle));
  DoorSetColor(13, 0);
  DoorPrintLine(DoorCenter("Written by the Zendral team"));
  DoorNewLines(2);
  DoorSetColor(12, 0);
  DoorPrintLine(DoorCenter("Brought to you courtesy of " + BbsName));
  DoorSetColor(11, 0);
  DoorPrintLine(DoorCenter("SysOp " + SysopName));
  DoorSetColor(10, 0);
  DoorNewLines(3);
  DoorPrintLine(DoorCenter("The Zendral (c) 2026 The Zendral developers"));
  PressAKey();
}

[[noreturn]] void SayGoodbye() {
  ShowCredits();
  DoorClearScreen();
  DoorNewLines(5);
  DoorSetColor(11, 0);
  DoorPrintLine("Be on the Look out for 'The Zendral II'!");
  DoorPrintLine("More challenging! More squares! More fun!");
  PressAKey();
  DoorClose();
}

namespace {
// A lock that cannot be used is said again once the intro is up and waits
// for a key: clearing the screen for it redraws the status line.
int64_t RepeatListLockNotice() {
  StatusMessage(ListLockNotice());
  SetWaitHook(nullptr);
  return 0;
}
}  // namespace

[[noreturn]] void StartupSequence(bool askName) {
  LoadBoardLayout();
  RequireAnsi(SessionInfo.GraphicsText);
  if (QuitRequested) SayGoodbye();
  if (askName) AskCallerName();
  LoadBestTimesAndScreens();
  GameTitle = "The Zendral";
  SeedRandom(static_cast<uint32_t>(TheClock().Now().second) * 1000);
  if (!ListLockNotice().empty()) SetWaitHook(RepeatListLockNotice);
  ShowIntroScreen("ZENINTRO.ANS");
  SetWaitHook(nullptr);
  ReadConfiguration(kConfigurationFile);
  if (ConfigurationMissing) {
    // A caller's BBS or journal logs what a sysop then needs to know; the
    // sysop who declined at the console is told it once the console is
    // given back to the shell.
    const std::string dir = CurrentDirectory();
    const std::string fix = "zendral: in " + dir + ", " + ConfigurationProblem(kConfigurationFile) +
                            ", so callers are turned away; fix: cd " + dir +
                            " && zendral --configure \"BBS NAME\" \"SYSOP NAME\"\n";
    if (DoorLocalMode()) SayAtExit(fix);
    else WriteToStandardError(fix);
    DoorNewLines(1);
    DoorPrintLine("This door requires that ZENDRAL.CFG be present");
    DoorPrintLine("in the Current Directory.");
    PressAKey();
    NoteCallEnd(CallEnd::kNotConfigured);
    DoorClose();
  }
  ShowCredits();
  MainMenuLoop();
  SayGoodbye();
}
