#pragma once
// The door's main line once it is open: start-up screens, the colour check,
// credits and goodbye.

#include <string>

/// From the door opening to the main menu; never returns. With `askName`
/// the caller is asked who they are before the intro.
[[noreturn]] void StartupSequence(bool askName = false);
/// A plain-ASCII caller is asked whether to go on; QuitRequested is set
/// when the caller declines.
void RequireAnsi(std::string& graphicsText);
void ShowCredits();
[[noreturn]] void SayGoodbye();
