#include "screens/play.h"

#include "door/keys.h"
#include "door/session.h"
#include "doorio/output.h"
#include "game/board.h"
#include "game/gamescreen.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "scores/screenfiles.h"
#include "screens/prompts.h"

#include <cstring>

const char* const CommandKeys = "2468+-ISRQ";

namespace {

struct Selection {
  char kind;  // 'V' column, 'H' row, 'B' quadrant
  int index;  // 1-4
};

// Where each navigation key takes the selection. On the selection map the
// column marks stand in a line above the quadrant marks and the row marks
// in a column to their right, which is why "6" from a row goes where "4" goes.
struct Route {
  Selection from;
  Selection to[4];  // for "2", "4", "6", "8"
};
constexpr Route kNavigation[12] = {
    {{'V', 1}, {{'B', 1}, {'V', 4}, {'V', 2}, {'B', 3}}},
    {{'V', 2}, {{'B', 1}, {'V', 1}, {'V', 3}, {'B', 4}}},
    {{'V', 3}, {{'B', 2}, {'V', 2}, {'V', 4}, {'H', 4}}},
    {{'V', 4}, {{'B', 2}, {'V', 3}, {'H', 1}, {'H', 4}}},
    {{'H', 1}, {{'H', 2}, {'V', 4}, {'V', 4}, {'H', 4}}},
    {{'H', 2}, {{'H', 3}, {'V', 4}, {'V', 4}, {'H', 1}}},
    {{'H', 3}, {{'H', 4}, {'B', 2}, {'B', 2}, {'H', 2}}},
    {{'H', 4}, {{'H', 1}, {'B', 4}, {'B', 4}, {'H', 3}}},
    {{'B', 1}, {{'B', 3}, {'B', 2}, {'B', 2}, {'V', 1}}},
    {{'B', 2}, {{'B', 4}, {'B', 1}, {'H', 3}, {'V', 3}}},
    {{'B', 3}, {{'B', 1}, {'B', 4}, {'B', 4}, {'B', 1}}},
    {{'B', 4}, {{'B', 2}, {'B', 3}, {'H', 4}, {'B', 2}}},
};

void StartGame() {
  ResetBoard();
  DrawGameScreen();
  SelectionKind = "V";
  SelectionIndex = 1;
  ScrambleBoard();
  StartClock();
  UpdateClock();
}

// After "Play Again?" answered no or "Quit Game?" yes: the offer of the list.
void OfferBestTimes() {
  DoorLocate(23, 1);
  std::string answer = "Y";
  AskYesNo("View HiScores?", answer);
  if (answer == "Y") ShowBestTimesScreen("ZENDSCRS.ANS");
}

void AskToQuit() {
  DoorLocate(23, 1);
  std::string answer = "N";
  AskYesNo("Quit Game?", answer);
  QuitRequested = answer == "Y";
  if (QuitRequested) OfferBestTimes();
}

// Returns true when the caller leaves.
bool WinGame() {
  // Filed, or kept for filing, and logged with the rank it takes.
  UpdateBestTimesAndScreens(ElapsedTime.Hours, ElapsedTime.Minutes, ElapsedTime.Seconds);
  DoorLocate(23, 1);
  std::string answer = "Y";
  AskYesNo("Play Again?", answer);
  QuitRequested = answer == "N";
  if (QuitRequested) OfferBestTimes();
  return QuitRequested;
}

// An arrow key (0 and its scan code, from the console or the caller) as the
// digit that sits under it on a keypad, so arrows and digits steer alike.
char ArrowAsDigit(const std::string& key) {
  if (key.size() != 2 || key[0] != '\0') return '\0';
  switch (static_cast<uint8_t>(key[1])) {
    case kScanUp: return '8';
    case kScanDown: return '2';
    case kScanLeft: return '4';
    case kScanRight: return '6';
  }
  return '\0';
}

// Wakes this long after the wall clock's second changes, so that the time
// read then is the new second and not the end of the old one.
constexpr int kPastTheSecondMs = 5;

// While the caller thinks, the clocks go on: redrawn as each second begins.
// UpdateClock leaves the cursor and colours as they were before the wait.
int64_t KeepClocksRunning() {
  Clock& clock = TheClock();
  TimeOfDay now = clock.Now();
  if (!ClockShows(now)) UpdateClock();
  return clock.Milliseconds() + (1000 - now.millisecond) + kPastTheSecondMs;
}

// The game's key wait, with the clocks running; other waits leave them alone.
// A plain-text caller's cursor cannot be sent back to the clocks' row (each
// redraw would print the times where the cursor stands and scroll the
// screen), so there they stand still while the game waits.
void ReadKeyWithClocksRunning() {
  if (GraphicsMode < 1) {
    ReadKey();
    return;
  }
  struct Hook {
    Hook() { SetWaitHook(KeepClocksRunning); }
    ~Hook() { SetWaitHook(nullptr); }
  } hook;
  ReadKey();
}

// Waits for one of CommandKeys and returns it.
char ReadCommand() {
  for (;;) {
    UpdateClock();
    ReadKeyWithClocksRunning();
    UpdateClock();
    char key = LastKeyUpper.size() == 1 ? LastKeyUpper[0] : ArrowAsDigit(LastKeyUpper);
    if (key != '\0' && std::strchr(CommandKeys, key) != nullptr) return key;
  }
}

}  // namespace

void MoveSelection(char key) {
  const char* keys = "2468";
  const char* at = std::strchr(keys, key);
  if (at == nullptr || key == '\0') return;
  for (const Route& route : kNavigation) {
    if (route.from.kind == SelectionKind[0] && route.from.index == SelectionIndex) {
      const Selection& to = route.to[at - keys];
      SelectionKind = std::string(1, to.kind);
      SelectionIndex = static_cast<int16_t>(to.index);
      return;
    }
  }
}

void PlayGame() {
  StartGame();
  for (;;) {
    SetDoorActivity("game");
    DrawSelectionMarker(true);
    const char key = ReadCommand();
    DrawSelectionMarker(false);
    bool quitAsked = false;
    switch (key) {
      case '2':
      case '4':
      case '6':
      case '8': MoveSelection(key); break;
      case '+': ApplyMove(SelectionKind, SelectionIndex, Plus); break;
      case '-': ApplyMove(SelectionKind, SelectionIndex, Minus); break;
      case 'I':
        ShowHelpScreen("ZENDHELP.ANS");
        DrawGameScreen();
        break;
      case 'S':
        ShowBestTimesScreen("ZENDSCRS.ANS");
        DrawGameScreen();
        break;
      case 'R': DrawGameScreen(); break;
      case 'Q':
        AskToQuit();
        quitAsked = true;
        break;
    }
    if (IsSolved()) {
      if (WinGame()) return;
      StartGame();
    } else if (quitAsked && QuitRequested) {
      return;
    }
  }
}
