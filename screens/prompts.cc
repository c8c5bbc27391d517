#include "screens/prompts.h"

#include "door/display.h"
#include "door/keys.h"
#include "door/session.h"
#include "doorio/output.h"
#include "game/random.h"
#include "platform/cp437.h"
#include "scores/screenfiles.h"

std::string LastKey;
std::string LastKeyUpper;
int LastKeyCode = 0;
int16_t MenuChoice = 0;
bool QuitRequested = false;
std::string GameTitle;

void ReadKey() {
  // A wait for a key is when wins the lock kept waiting get filed.
  FileWaitingWinsAndScreens();
  NextRandom();
  LastKey = DoorGetKey();
  LastKeyUpper = UpperAscii(LastKey);
  LastKeyCode = static_cast<unsigned char>(LastKey[0]);
}

int16_t HotKeyMenu(const std::string& file, const std::string& keys, const std::string& defaultKey, int row,
                   int column) {
  MenuChoice = 0;
  QuitRequested = false;
  DoorClearScreen();
  DoorShowFile(file, 0);
  DoorLocate(row, column);
  do {
    ReadKey();
    if (LastKeyCode == 13) LastKeyUpper = UpperAscii(defaultKey);
    // Only a one-character key can be a hot key: the two bytes of an
    // extended key are never a match, even where a scan code equals a letter.
    size_t at = LastKeyUpper.size() == 1 ? keys.find(LastKeyUpper[0]) : std::string::npos;
    MenuChoice = static_cast<int16_t>(at == std::string::npos ? 0 : at + 1);
  } while (MenuChoice == 0);
  return MenuChoice;
}

void AskYesNo(const std::string& question, std::string& defaultAnswer) {
  DoorPrint(AnsiCodes.reset);
  DoorSetColor(12, 0);
  DoorPrint(question + (defaultAnswer == "Y" ? " [Y/n]" : " [y/N]"));
  std::string answer;
  while (answer.empty()) {
    ReadKey();
    if (LastKey == "\r") LastKeyUpper = defaultAnswer;
    if (LastKeyUpper == "Y" || LastKeyUpper == "N") {
      answer = LastKeyUpper;
      defaultAnswer = answer;
    }
  }
  DoorPrintLine(LastKeyUpper == "Y" ? " YES" : " NO");
}

void PressAKey() {
  DoorSetColor(13, 0);
  DoorLocate(23, 1);
  DoorPrint("[Press a Key]");
  ReadKey();
}

void ShowIntroScreen(const std::string& file) {
  SetDoorActivity("intro");
  DoorClearScreen();
  DoorShowFile(file, 0);
  PressAKey();
}

void ShowHelpScreen(const std::string& file) {
  SetDoorActivity("help");
  DoorShowFilePaged(file, 0);
  PressAKey();
}

void ShowBestTimesScreen(const std::string& file) {
  SetDoorActivity("best times");
  FileWaitingWinsAndScreens();
  // Wins still waiting are shown as the file will have them, not the stale file.
  std::string unfiled;
  if (UnfiledBestTimesScreen(&unfiled)) {
    DoorShowTextPaged(unfiled, 1);
  } else {
    DoorShowFilePaged(file, 1);
  }
  PressAKey();
}
