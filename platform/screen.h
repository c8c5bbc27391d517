#pragma once
// The sysop's text screen: 80 x 25 cells of (CP437 byte, PC attribute). This
// buffer stands in for text video memory; the local terminal paints rows 1-23,
// the status line rows 24-25, and the console shows it on the sysop's terminal.

#include <cstdint>

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

struct Cell {
  uint8_t ch;    // CP437 character
  uint8_t attr;  // background * 16 + foreground; bit 7 blinks
};

struct ScreenBuffer {
  Cell cell[kScreenRows][kScreenColumns];  // [row - 1][column - 1]
  int cursorRow;                           // hardware cursor, 1-based
  int cursorColumn;
};

/// The one local screen of the program.
ScreenBuffer& VideoMemory();

/// Every cell blank with attribute `attr`, cursor home.
void ClearScreenBuffer(ScreenBuffer& screen, uint8_t attr);
