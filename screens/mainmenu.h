#pragma once
// The door's main line once it is open: the main menu and its choices.

/// Shows the main menu and carries out the caller's choices; returns when
/// the caller quits.
void MainMenuLoop();
