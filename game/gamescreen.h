#pragma once
// The screen of a game: the backdrop, the board, the selection mark in the
// selection map beside the board, and the three clocks on row 20 (start time
// of day, time of day now, time the game has taken).

#include "platform/clock.h"

#include <string>

/// A time as the clocks show it, two characters a field.
struct ClockText {
  std::string Hours, Minutes, Seconds;
};

/// Time of day at which the game's scramble ended, "hh", "mm", "ss".
extern ClockText StartTime;
/// Time of day at the last clock update, "hh", "mm", "ss".
extern ClockText CurrentTime;
/// Game time at the last clock update: hours blank-filled (" 0"), then "mm", "ss".
extern ClockText ElapsedTime;

/// The backdrop file and the sixteen squares; neither clocks nor the selection mark.
void DrawGameScreen();
/// Draws the mark of the current selection (`show`) or paints it over in black.
void DrawSelectionMarker(bool show);
/// Takes the time of day as the game's start time.
void StartClock();
/// Reads the time of day, works out the game time and shows all three clocks.
void UpdateClock();
/// True when the time-now clock, as last updated, shows the second of `now`.
bool ClockShows(const TimeOfDay& now);
