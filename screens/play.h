#pragma once
// The play loop: a caller's games, from the first scramble to leaving for
// the main menu.

#include <string>

/// The keys the turn loop acts on (upper case; arrows come as their digits).
extern const char* const CommandKeys;

/// Runs games until the caller quits or declines another; then returns.
void PlayGame();
/// Moves the selection for the navigation key "2", "4", "6" or "8".
void MoveSelection(char key);
