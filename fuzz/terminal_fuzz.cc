// The local terminal against arbitrary caller bytes. The first byte picks
// the setting: bit 0 AVATAR codes on, bits 1-2 the size of the pieces the
// rest arrives in, bits 3-7 the window's last row. The same bytes are fed
// once whole and once in pieces: a sequence split across feeds must paint
// exactly what it paints in one, the cursor must stay inside the window,
// and nothing may be painted below the window, where the status line lives.

#include "doorio/terminal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

struct Outcome {
  ScreenBuffer screen;
  int row;
  int column;
  uint8_t attr;
};

// A cell no caller byte paints with: the rows below the window keep it.
constexpr Cell kUntouched{0xB1, 0x5E};

void Run(Outcome& out, bool avatar, int bottom, std::string_view bytes, size_t piece) {
  for (auto& line : out.screen.cell)
    for (Cell& c : line) c = kUntouched;
  TerminalReset(&out.screen);
  TerminalSetAvatar(avatar);
  TerminalSetWindowBottom(bottom);
  for (size_t at = 0; at < bytes.size(); at += piece) {
    TerminalFeed(bytes.substr(at, piece));
    const int row = TerminalCursorRow(), column = TerminalCursorColumn();
    if (row < 1 || row > bottom || column < 1 || column > kScreenColumns) abort();
  }
  out.row = TerminalCursorRow();
  out.column = TerminalCursorColumn();
  out.attr = TerminalAttribute();
  for (int r = bottom; r < kScreenRows; ++r)
    for (const Cell& c : out.screen.cell[r])
      if (c.ch != kUntouched.ch || c.attr != kUntouched.attr) abort();
}

bool SameCells(const ScreenBuffer& a, const ScreenBuffer& b) {
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenColumns; ++c)
      if (a.cell[r][c].ch != b.cell[r][c].ch || a.cell[r][c].attr != b.cell[r][c].attr) return false;
  return true;
}

Outcome whole, pieces;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool avatar = data[0] & 1;
  static constexpr size_t kPieces[4] = {1, 3, 17, 0};
  const int bottom = 1 + (data[0] >> 3) % kScreenRows;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t piece = kPieces[(data[0] >> 1) & 3];
  if (piece == 0) piece = bytes.size() + 1;

  Run(whole, avatar, bottom, bytes, bytes.size() + 1);
  Run(pieces, avatar, bottom, bytes, piece);
  if (!SameCells(whole.screen, pieces.screen) || whole.row != pieces.row || whole.column != pieces.column ||
      whole.attr != pieces.attr)
    abort();
  return 0;
}
