#include "screens/mainmenu.h"

#include "door/session.h"
#include "doorio/output.h"
#include "screens/prompts.h"

namespace {

// Until the puzzle itself is in, "P" says so instead of starting a game.
void PlayPlaceholder() {
  DoorClearScreen();
  DoorNewLines(5);
  DoorSetColor(11, 0);
  DoorPrintLine(DoorCenter("The puzzle board is still being built. Come back soon!"));
  PressAKey();
}

}  // namespace

[[noreturn]] void MainMenuLoop() {
  for (;;) {
    switch (HotKeyMenu("Zendmenu.ans", "PIHQ", "P", 17, 47)) {
      case 1: PlayPlaceholder(); break;
      case 2: ShowHelpScreen("ZENDHELP.ANS"); break;
      case 3: ShowBestTimesScreen("ZENDSCRS.ANS"); break;
      default: DoorClose();
    }
  }
}
