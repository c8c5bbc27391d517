#pragma once
// A stand-in screen for the door until the game's own screens arrive: shows
// colour, centring, positioning and CP437 box drawing through the door's
// output, then waits for a key.

/// Draws the screen, waits for a key and closes the door.
[[noreturn]] void RunDemoScreen();
