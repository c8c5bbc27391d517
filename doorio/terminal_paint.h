#pragma once
// The local terminal's cell painter, shared by its ANSI-BBS and AVATAR/0+
// interpreters: the pen (cursor, attribute, window, insert mode) and what
// puts cells into the screen buffer, moves the cursor, clears and scrolls.
// What runs for every byte painted is defined here, inline, so that the
// reader and both interpreters paint without a call; the rest lives in the
// .cc.

#include "platform/screen.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace paint {

constexpr int kLastColumn = kScreenColumns;

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kAvatarLead = 22;
constexpr uint8_t kRepeat = 25;
constexpr uint8_t kEscape = 27;

struct Pen {
  ScreenBuffer* screen = nullptr;  // the cells painted; none before a reset
  int row = 1;                     // cursor row, 1-based, inside the window
  int column = 1;                  // cursor column, 1-80
  int bottom = kScreenRows;        // last row of the window (first is row 1)
  uint8_t attr = 7;                // attribute of the next painted cell
  bool avatar = true;              // ^L, ^Y and ^V are commands, not glyphs
  bool insert = false;             // ^V^I: painting pushes the line right
  int turn = 0;                    // buffer row (0-based) that window row 1 is in; 0 between feeds
};
extern Pen pen;

// Bytes the fast path may paint without looking further; one table for each
// AVATAR setting, since ^L, ^V and ^Y are glyphs when AVATAR is off.
constexpr std::array<bool, 256> PlainBytes(bool avatar) {
  std::array<bool, 256> plain{};
  for (int b = 0; b < 256; ++b) plain[b] = true;
  for (uint8_t b : {kBackspace, kTab, kLineFeed, kCarriageReturn, kEscape}) plain[b] = false;
  if (avatar)
    for (uint8_t b : {kFormFeed, kAvatarLead, kRepeat}) plain[b] = false;
  return plain;
}
inline constexpr std::array<bool, 256> kPlainAvatar = PlainBytes(true);
inline constexpr std::array<bool, 256> kPlainAnsi = PlainBytes(false);
// The text painter passes every byte from space up without a look-up.
constexpr bool OnlyControlsAct(const std::array<bool, 256>& plain) {
  for (int b = 0x20; b < 256; ++b)
    if (!plain[b]) return false;
  return true;
}
static_assert(OnlyControlsAct(kPlainAvatar) && OnlyControlsAct(kPlainAnsi));

// A line feed at the window's bottom scrolls by turning the window's rows
// like a ring instead of moving them: window row 1 is buffer row `turn`, and
// the rest follow it round. Every feed ends with the rows put straight, so
// whoever reads the buffer between feeds finds each row in its place.
inline Cell* Line(int row) {
  int r = row - 1 + pen.turn;
  if (r >= pen.bottom) r -= pen.bottom;
  return pen.screen->cell[r];
}
/// The window's rows moved back to their places in the buffer (turn 0).
void Straighten();

/// Columns first..last of `row` made blanks of `attr`.
void Blank(int row, int first, int last, uint8_t attr);
void ClearArea(int top, int left, int bottom, int right, uint8_t attr);
/// The area's cells moved `lines` up (down); the rows left behind blanked.
void ScrollAreaUp(int top, int left, int bottom, int right, int lines, uint8_t attr);
void ScrollAreaDown(int top, int left, int bottom, int right, int lines, uint8_t attr);
/// The window's rows moved one up (turned, not copied), its last row blanked
/// in the pen's attribute.
void ScrollWindowUp();
/// The window cleared to `attr`, the cursor home.
void ClearWindow(uint8_t attr);
/// `ch` painted `count` times, not in insert mode.
void PaintRepeated(uint8_t ch, int count);

/// Down a row, scrolling the window at its bottom.
inline void LineFeed() {
  if (pen.row < pen.bottom)
    ++pen.row;
  else
    ScrollWindowUp();
}

/// Column 80 is never a resting place: the caller's terminal moves on to the
/// next line as soon as it is written, and so does this one.
inline void WrapIfPast() {
  if (pen.column > kLastColumn) {
    pen.column = 1;
    LineFeed();
  }
}

/// Paints one cell at the cursor (pushing the line right in insert mode).
inline void PaintOne(uint8_t ch) {
  Cell* line = Line(pen.row);
  if (pen.insert && pen.column < kLastColumn)
    std::memmove(line + pen.column, line + pen.column - 1,
                 static_cast<size_t>(kLastColumn - pen.column) * sizeof(Cell));
  line[pen.column - 1] = Cell{ch, pen.attr};
  ++pen.column;
  WrapIfPast();
}

/// The cursor to (row, column), kept inside the window.
inline void MoveTo(int row, int column) {
  pen.row = std::clamp(row, 1, pen.bottom);
  pen.column = std::clamp(column, 1, kLastColumn);
}

/// A byte that acts alone (CR, LF, BS, TAB and, with AVATAR codes, ^L), or
/// else painted. These act the same wherever they come from: the ground
/// state, a ^Y repeat or a ^V^Y pattern. ESC, ^V and ^Y never reach here as
/// commands, so a repeat can never start a nested sequence; they are painted
/// instead.
inline void ControlOrPaint(uint8_t b) {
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

/// What an interpreter took from the front of a run of bytes: `count` bytes,
/// and whether its sequence has ended. A sequence broken off by a byte that
/// cannot belong to it ends without that byte, which then counts as itself.
struct Taken {
  size_t count;
  bool ended;
};

}  // namespace paint
