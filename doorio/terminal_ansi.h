#pragma once
// The local terminal's ANSI-BBS interpreter: the sequences after ESC (cursor
// moves and saves, clears, colours), painted through the cell painter.

#include <cstdint>

/// What became of a byte fed to a sequence under way.
enum class AnsiStepResult : uint8_t {
  kMore,      // the sequence goes on
  kDone,      // the byte ended it
  kHandBack,  // the sequence ended before the byte, which counts as itself
};

/// No sequence under way and no saved cursor.
void AnsiReset();
/// ESC has arrived: a sequence begins.
void AnsiBegin();
/// The next byte of the sequence begun.
AnsiStepResult AnsiStep(uint8_t b);
