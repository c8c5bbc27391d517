#pragma once
// The door's small conversations: the one key read, the hot-key menu, the
// yes/no question, the press-a-key wait and the three ready-made screens.

#include <cstdint>
#include <string>

/// The last key as the key wait returned it, in upper case, and the code of
/// its first character (13 for Enter).
extern std::string LastKey;
extern std::string LastKeyUpper;
extern int LastKeyCode;
/// HotKeyMenu's result: the 1-based position of the key chosen.
extern int16_t MenuChoice;
/// The caller wants to leave; HotKeyMenu clears it.
extern bool QuitRequested;
/// "The Zendral", once start-up has set it.
extern std::string GameTitle;

/// Reads one key into LastKey and friends; every read draws a random number.
void ReadKey();
/// Shows the menu screen file and waits for one of `keys` (upper case);
/// Enter picks `defaultKey`. The cursor waits at (row, column).
int16_t HotKeyMenu(const std::string& file, const std::string& keys, const std::string& defaultKey, int row,
                   int column);
/// Asks `question` with a default of "Y" or "N" that Enter takes; the answer
/// is left in LastKeyUpper and in `defaultAnswer`.
void AskYesNo(const std::string& question, std::string& defaultAnswer);
/// "[Press a Key]" at row 23, then any key.
void PressAKey();
void ShowIntroScreen(const std::string& file);
void ShowHelpScreen(const std::string& file);
void ShowBestTimesScreen(const std::string& file);
