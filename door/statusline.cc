/*
 * Writes into the screen buffer's status rows, which are kept apart from the caller's cells, and
 * lets row 25 be saved and put back around a passing message.
 */
#include "door/statusline.h"

#include "door/tables.h"

#include <algorithm>
#include <string>

void StatusWrite(std::string_view text, int row, int column, int attribute) {
  if (row < 1 || row > kScreenRows) return;
  ScreenBuffer& screen = VideoMemory();
  screen.statusCovers[row - 1] = true;
  Cell* line = screen.status[row - 1];
  for (size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    if (c < 1) continue;
    if (c > kScreenColumns) break;
    line[c - 1] = Cell{static_cast<uint8_t>(text[i]), static_cast<uint8_t>(attribute)};
  }
}

void StatusMessage(std::string_view text) {
  const int attribute = DoorSettings[kStatusAttribute];
  StatusWrite(std::string(kScreenColumns, ' '), 25, 1, attribute);
  // The cast keeps the sum signed: 31 characters start at column 24, but 90 start at -5, so
  // StatusWrite drops six on the left and four on the right.
  StatusWrite(text, 25, (80 - static_cast<int>(text.size())) / 2, attribute);
}

StatusMessageRow SaveStatusMessage() {
  const ScreenBuffer& screen = VideoMemory();
  StatusMessageRow saved;
  std::copy(std::begin(screen.status[24]), std::end(screen.status[24]), saved.cells);
  saved.shown = screen.statusCovers[24];
  return saved;
}

void RestoreStatusMessage(const StatusMessageRow& saved) {
  ScreenBuffer& screen = VideoMemory();
  std::copy(std::begin(saved.cells), std::end(saved.cells), screen.status[24]);
  // Without the flag, a row uncovered before the message would go on hiding the caller's.
  screen.statusCovers[24] = saved.shown;
}
