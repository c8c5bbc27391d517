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
    // Whole rows lie end to end in the buffer: one move scrolls them all.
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

void LineFeed() {
  if (pen.row < pen.bottom)
    ++pen.row;
  else
    ScrollAreaUp(1, 1, pen.bottom, kLastColumn, 1, pen.attr);
}

namespace {

// Column 80 is never a resting place: the caller's terminal moves on to the
// next line as soon as it is written, and so does this one.
void WrapIfPast() {
  if (pen.column > kLastColumn) {
    pen.column = 1;
    LineFeed();
  }
}

}  // namespace

void PaintOne(uint8_t ch) {
  Cell* line = Line(pen.row);
  if (pen.insert && pen.column < kLastColumn)
    std::memmove(line + pen.column, line + pen.column - 1,
                 static_cast<size_t>(kLastColumn - pen.column) * sizeof(Cell));
  line[pen.column - 1] = Cell{ch, pen.attr};
  ++pen.column;
  WrapIfPast();
}

// One pass per byte.
size_t PaintPlainRun(const uint8_t* bytes, size_t count, const std::array<bool, 256>& plain) {
  size_t done = 0;
  while (done < count) {
    const size_t room = std::min(count - done, static_cast<size_t>(kLastColumn - pen.column + 1));
    Cell* cells = Line(pen.row) + pen.column - 1;
    const uint8_t* from = bytes + done;
    const uint8_t attr = pen.attr;
    size_t n = 0;
    while (n < room && plain[from[n]]) {
      cells[n] = Cell{from[n], attr};
      ++n;
    }
    done += n;
    pen.column += static_cast<int>(n);
    WrapIfPast();
    if (n < room) break;
  }
  return done;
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

void MoveTo(int row, int column) {
  pen.row = std::clamp(row, 1, pen.bottom);
  pen.column = std::clamp(column, 1, kLastColumn);
}

void ClearWindow(uint8_t attr) {
  ClearArea(1, 1, pen.bottom, kLastColumn, attr);
  pen.row = 1;
  pen.column = 1;
}

// The bytes that act alone, wherever they come from: the ground state, a ^Y
// repeat or a ^V^Y pattern. ESC, ^V and ^Y never reach here as commands, so a
// repeat can never start a nested sequence; they are painted instead.
void ControlOrPaint(uint8_t b) {
  switch (b) {
    case kCarriageReturn: pen.column = 1; return;
    case kLineFeed: LineFeed(); return;
    case kBackspace:
      if (pen.column > 1) {
        --pen.column;
        Line(pen.row)[pen.column - 1] = Cell{' ', pen.attr};
      }
      return;
    case kTab: pen.column = std::min(kLastColumn, ((pen.column - 1) / 8 + 1) * 8 + 1); return;
    case kFormFeed:
      if (!pen.avatar) break;
      pen.attr = 3;
      pen.insert = false;
      ClearWindow(pen.attr);
      return;
  }
  PaintOne(b);
}

}  // namespace paint
