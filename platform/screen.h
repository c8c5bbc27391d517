#pragma once
// The sysop's text screen: 80 x 25 cells of (CP437 byte, PC attribute). This
// buffer stands in for text video memory. It holds the caller's whole screen,
// painted by the local terminal, and apart from it the sysop's status line,
// which the console shows over the caller's rows 24-25 without touching them:
// the caller's screen stays whole underneath, so it scrolls only where the
// caller's own does.

#include <cstdint>

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

struct Cell {
  uint8_t ch;    // CP437 character
  uint8_t attr;  // background * 16 + foreground; bit 7 blinks
};

struct ScreenBuffer {
  Cell cell[kScreenRows][kScreenColumns];    // the caller's screen, [row - 1][column - 1]
  int cursorRow;                             // the caller's cursor, 1-based
  int cursorColumn;
  Cell status[kScreenRows][kScreenColumns];  // the status line, by the rows it covers
  bool statusCovers[kScreenRows];            // the console shows status, not cell, on that row
};

/// The one local screen of the program.
ScreenBuffer& VideoMemory();

/// Every cell blank with attribute `attr`, cursor home, no status line.
void ClearScreenBuffer(ScreenBuffer& screen, uint8_t attr);

/// The cells the console shows on `row` (1-based): the status line where it
/// covers that row, else the caller's.
const Cell* ShownRow(const ScreenBuffer& screen, int row);
