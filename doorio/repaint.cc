#include "doorio/repaint.h"

#include "doorio/output.h"

#include <array>

namespace {

constexpr char kEscape = 27;
constexpr char kAvatarCommand = 22;
constexpr char kAvatarAttribute = 1;
constexpr char kAvatarBlink = 2;
constexpr char kAvatarGoto = 8;
constexpr char kAvatarClearArea = 12;
constexpr char kAvatarFillArea = 13;
constexpr uint8_t kBlink = 0x80;
constexpr uint8_t kBright = 0x08;

// A run of at least this many blanks is stepped over with a cursor move.
constexpr int kSkipRun = 5;

enum class Kind { kPlain, kAnsi, kAvatar };

// Bytes that a terminal acts on rather than shows; a cell holding one is
// sent as a blank, so the repaint neither moves the cursor nor starts a
// sequence (and the local screen, fed the same bytes, shows the blank too).
bool Acts(uint8_t ch) {
  switch (ch) {
    case 0: case 7: case 8: case 9: case 10: case 12: case 13: case 22: case 25: case 27: return true;
  }
  return false;
}

char Shown(uint8_t ch) { return Acts(ch) ? ' ' : static_cast<char>(ch); }

int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

struct Painter {
  Kind kind;
  std::string out;
  uint8_t attr = 7;  // the caller's current colour

  void Goto(int row, int column) {
    if (kind == Kind::kAvatar) {
      out += {kAvatarCommand, kAvatarGoto, static_cast<char>(row), static_cast<char>(column)};
    } else {
      out += kEscape;
      out += '[' + std::to_string(row);
      if (column > 1) out += ';' + std::to_string(column);
      out += 'H';
    }
  }

  void Colour(uint8_t wanted) {
    if (wanted == attr || kind == Kind::kPlain) return;
    if (kind == Kind::kAvatar) {
      // ^V^A takes blink away; ^V^B puts it back.
      if ((wanted & 0x7F) != (attr & 0x7F) || ((attr & kBlink) && !(wanted & kBlink))) {
        out += {kAvatarCommand, kAvatarAttribute, static_cast<char>(wanted & 0x7F)};
        attr = wanted & 0x7F;
      }
      if ((wanted & kBlink) && !(attr & kBlink)) out += {kAvatarCommand, kAvatarBlink};
      attr = wanted;
      return;
    }
    // Only a reset takes bright or blink away.
    std::string codes;
    if (((attr & kBright) && !(wanted & kBright)) || ((attr & kBlink) && !(wanted & kBlink))) {
      codes = "0";
      attr = 7;
    }
    auto add = [&codes](int n) {
      if (!codes.empty()) codes += ';';
      codes += std::to_string(n);
    };
    if ((wanted & kBright) && !(attr & kBright)) add(1);
    if ((wanted & kBlink) && !(attr & kBlink)) add(5);
    if ((wanted & 7) != (attr & 7)) add(30 + AnsiColour(wanted & 7));
    if (((wanted >> 4) & 7) != ((attr >> 4) & 7)) add(40 + AnsiColour((wanted >> 4) & 7));
    out += kEscape;
    out += '[' + codes + 'm';
    attr = wanted;
  }
};

// The blank attribute the clear is made with: the commonest among blanks,
// so that the most cells need nothing sent. AVATAR's area fill cannot blink.
uint8_t CommonBlank(const ScreenBuffer& screen, Kind kind) {
  std::array<int, 256> count{};
  for (const auto& row : screen.cell)
    for (const Cell& cell : row)
      if (cell.ch == ' ' && !(kind == Kind::kAvatar && (cell.attr & kBlink))) ++count[cell.attr];
  uint8_t best = 7;
  for (int a = 0; a < 256; ++a)
    if (count[a] > count[best]) best = static_cast<uint8_t>(a);
  return best;
}

std::string PlainText(const ScreenBuffer& screen) {
  std::string out = "\f";
  std::string rows[kScreenRows];
  int last = 0;
  for (int r = 0; r < kScreenRows; ++r) {
    // Text in the last column of the last row would scroll the screen.
    const int width = r == kScreenRows - 1 ? kScreenColumns - 1 : kScreenColumns;
    for (int c = 0; c < width; ++c) rows[r] += Shown(screen.cell[r][c].ch);
    rows[r].erase(rows[r].find_last_not_of(' ') + 1);
    if (!rows[r].empty()) last = r + 1;
  }
  for (int r = 0; r < last; ++r) {
    out += rows[r];
    if (r + 1 == last) break;
    if (rows[r].size() < kScreenColumns) {
      out += "\r\n";
    } else if (rows[r + 1].empty()) {
      // A full row leaves some terminals at the start of the next row and
      // others still at its end; a blank and a return agree on both.
      out += " \r";
    }
  }
  return out;
}

}  // namespace

std::string RepaintBytes(const ScreenBuffer& screen, int graphicsMode, uint8_t attr) {
  const Kind kind = graphicsMode > 1 ? Kind::kAvatar : graphicsMode == 1 ? Kind::kAnsi : Kind::kPlain;
  if (kind == Kind::kPlain) return PlainText(screen);
  Painter p{kind, {}, 7};
  const uint8_t blank = CommonBlank(screen, kind);
  if (kind == Kind::kAvatar) {
    // ^L clears to cyan on black and leaves it current.
    p.out += '\f';
    p.attr = 3;
    if (blank != 3) {
      p.out += {kAvatarCommand, kAvatarClearArea, static_cast<char>(blank), kScreenRows, kScreenColumns};
      p.attr = blank;
    }
  } else {
    p.out += "\x1b[0m";
    p.Colour(blank);
    p.out += "\x1b[2J";
  }
  auto isBlank = [&](const Cell& cell) { return cell.ch == ' ' && cell.attr == blank; };
  int row = 1, column = 1;  // where the caller's cursor is known to stand, 0 when not
  for (int r = 1; r <= kScreenRows; ++r) {
    const Cell* cells = screen.cell[r - 1];
    const int width = r == kScreenRows ? kScreenColumns - 1 : kScreenColumns;
    for (int c = 1; c <= width; ++c) {
      if (isBlank(cells[c - 1])) continue;
      int end = c;  // the run up to the next kSkipRun blanks is sent as it is
      for (int gap = 0; end <= width && gap < kSkipRun; ++end)
        gap = isBlank(cells[end - 1]) ? gap + 1 : 0;
      while (end > c && isBlank(cells[end - 2])) --end;
      if (r != row || c != column) p.Goto(r, c);
      for (; c < end; ++c) {
        p.Colour(cells[c - 1].attr);
        p.out += Shown(cells[c - 1].ch);
      }
      // Column 80 written moves the cursor on to a place not relied on.
      row = c > kScreenColumns ? 0 : r;
      column = c;
    }
  }
  const Cell corner = screen.cell[kScreenRows - 1][kScreenColumns - 1];
  if (!isBlank(corner)) {
    p.Goto(kScreenRows, kScreenColumns);
    if (kind == Kind::kAvatar) {
      p.out += {kAvatarCommand, kAvatarFillArea, static_cast<char>(corner.attr & 0x7F), Shown(corner.ch), 1, 1};
      p.attr = corner.attr & 0x7F;
    } else {
      p.Colour(corner.attr);
      p.out += "\x1b[K";
    }
  }
  if (screen.cursorRow != row || screen.cursorColumn != column) p.Goto(screen.cursorRow, screen.cursorColumn);
  p.Colour(attr);
  return p.out;
}

void RepaintCallerScreen(const ScreenBuffer& saved, uint8_t attr) {
  DoorPrint(RepaintBytes(saved, GraphicsMode, attr));
}
