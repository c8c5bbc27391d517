/*
 * Runs the main menu in a loop, coming back to it after each choice until one without a case
 * returns.
 */
#include "screens/mainmenu.h"

#include "door/session.h"

#include "screens/play.h"
#include "screens/prompts.h"

void MainMenuLoop() {
  for (;;) {
    SetDoorActivity("menu");
    switch (HotKeyMenu("Zendmenu.ans", "PIHQ", "P", 17, 47)) {
      case 1: PlayGame(); break;
      case 2: ShowHelpScreen("ZENDHELP.ANS"); break;
      case 3: ShowBestTimesScreen("ZENDSCRS.ANS"); break;
      default: return;
    }
  }
}
