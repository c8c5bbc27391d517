#include "doorio/terminal_paint.h"

#include <algorithm>
#include <cstring>

namespace paint {

Pen pen;

void Blank(int row, int first, int last, uint8_t attr) {
  Cell* line = Line(row);
  for (int c = first; c <= last; ++c) line[c - 1] = Cell{' ', attr};
}

void ClearArea(int top, int left, int bottom, int right, uint8_t attr) {
  for (int r = top; r <= bottom; ++r) Blank(r, left, right, attr);
}

void ScrollAreaUp(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  const int height = bottom - top + 1;
  lines = std::min(lines, height);
  if (left == 1 && right == kLastColumn) {
    // Whole rows lie end to end in the buffer once it is straight: one move
    // scrolls them all.
    Straighten();
    if (lines < height)
      std::memmove(Line(top), Line(top + lines),
                   static_cast<size_t>(height - lines) * sizeof(Cell[kLastColumn]));
  } else {
    const size_t width = static_cast<size_t>(right - left + 1) * sizeof(Cell);
    for (int r = top; r + lines <= bottom; ++r)
      std::memmove(Line(r) + left - 1, Line(r + lines) + left - 1, width);
  }
  ClearArea(bottom - lines + 1, left, bottom, right, attr);
}

void ScrollAreaDown(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  const int height = bottom - top + 1;
  lines = std::min(lines, height);
  const size_t width = static_cast<size_t>(right - left + 1) * sizeof(Cell);
  for (int r = bottom; r - lines >= top; --r)
    std::memmove(Line(r) + left - 1, Line(r - lines) + left - 1, width);
  ClearArea(top, left, top + lines - 1, right, attr);
}

// Every line feed at the window's bottom comes here: the top row is turned
// round to the bottom and blanked, which moves 80 cells rather than the
// whole window.
void ScrollWindowUp() {
  if (++pen.turn == pen.bottom) pen.turn = 0;
  Blank(pen.bottom, 1, kLastColumn, pen.attr);
}

void Straighten() {
  const int turn = pen.turn;
  if (turn == 0) return;
  pen.turn = 0;
  static Cell spare[kScreenRows][kScreenColumns];
  Cell(*rows)[kScreenColumns] = pen.screen->cell;
  const size_t row = sizeof rows[0];
  std::memcpy(spare, rows, static_cast<size_t>(turn) * row);
  std::memmove(rows, rows + turn, static_cast<size_t>(pen.bottom - turn) * row);
  std::memcpy(rows + pen.bottom - turn, spare, static_cast<size_t>(turn) * row);
}

void PaintRepeated(uint8_t ch, int count) {
  while (count > 0) {
    const int n = std::min(count, kLastColumn - pen.column + 1);
    Cell* cells = Line(pen.row) + pen.column - 1;
    for (int i = 0; i < n; ++i) cells[i] = Cell{ch, pen.attr};
    count -= n;
    pen.column += n;
    WrapIfPast();
  }
}

void ClearWindow(uint8_t attr) {
  // Every row is blanked alike, so the turn can simply be forgotten.
  pen.turn = 0;
  ClearArea(1, 1, pen.bottom, kLastColumn, attr);
  pen.row = 1;
  pen.column = 1;
}

}  // namespace paint
