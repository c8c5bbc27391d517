/*
 * Holds the one text screen and picks, row by row, which layer shows.
 */
#include "platform/screen.h"

ScreenBuffer& VideoMemory() {
  // Runs once, on the first call; zeroed memory alone would leave the 1-based cursor at 0.
  static ScreenBuffer screen = [] {
    ScreenBuffer s;
    ClearScreenBuffer(s, 7);
    return s;
  }();
  return screen;
}

void ClearScreenBuffer(ScreenBuffer& screen, uint8_t attr) {
  for (auto& row : screen.cell)
    for (auto& c : row) c = Cell{' ', attr};
  screen.cursorRow = 1;
  screen.cursorColumn = 1;
  for (auto& row : screen.status)
    for (auto& c : row) c = Cell{' ', attr};
  for (bool& covers : screen.statusCovers) covers = false;
}

const Cell* ShownRow(const ScreenBuffer& screen, int row) {
  // `row` must be 1 to 25, unchecked here: row 25 reads index 24.
  return screen.statusCovers[row - 1] ? screen.status[row - 1] : screen.cell[row - 1];
}
