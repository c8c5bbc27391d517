#include "platform/screen.h"

ScreenBuffer& VideoMemory() {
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
}
