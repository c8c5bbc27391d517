#pragma once
// The local terminal's cell painter, shared by its ANSI-BBS and AVATAR/0+
// interpreters: the pen (cursor, attribute, window, insert mode) and what
// puts cells into the screen buffer, moves the cursor, clears and scrolls.

#include "platform/screen.h"

#include <array>
#include <cstddef>
#include <cstdint>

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

inline Cell* Line(int row) { return pen.screen->cell[row - 1]; }

/// Columns first..last of `row` made blanks of `attr`.
void Blank(int row, int first, int last, uint8_t attr);
void ClearArea(int top, int left, int bottom, int right, uint8_t attr);
/// The area's cells moved `lines` up (down); the rows left behind blanked.
void ScrollAreaUp(int top, int left, int bottom, int right, int lines, uint8_t attr);
void ScrollAreaDown(int top, int left, int bottom, int right, int lines, uint8_t attr);
/// Down a row, scrolling the window at its bottom.
void LineFeed();
/// Paints one cell at the cursor (pushing the line right in insert mode).
void PaintOne(uint8_t ch);
/// Paints the run of bytes at the front of `bytes` that `plain` passes, a row
/// at a time, and returns its length: the fast path for text.
size_t PaintPlainRun(const uint8_t* bytes, size_t count, const std::array<bool, 256>& plain);
/// `ch` painted `count` times, not in insert mode.
void PaintRepeated(uint8_t ch, int count);
/// The cursor to (row, column), kept inside the window.
void MoveTo(int row, int column);
/// The window cleared to `attr`, the cursor home.
void ClearWindow(uint8_t attr);
/// A byte that acts alone (CR, LF, BS, TAB and, with AVATAR codes, ^L), or
/// else painted.
void ControlOrPaint(uint8_t b);

}  // namespace paint
