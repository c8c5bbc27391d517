#include "doorio/terminal.h"

#include "doorio/terminal_ansi.h"
#include "doorio/terminal_avatar.h"
#include "doorio/terminal_paint.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

using namespace paint;

namespace {

// Which interpreter the next byte goes to; a sequence may end in a later
// feed than the one it began in.
enum class Reader : uint8_t {
  kGround,  // text and single control bytes
  kAnsi,    // an ESC sequence under way
  kAvatar,  // a ^Y repeat or ^V command under way
};

Reader reader = Reader::kGround;

// How many bytes at the front of `bytes`, up to `count`, are from space up:
// a word at a time while there is a word, with the usual test for a byte
// below a bound in a word, whose lowest flag is always the first such byte.
constexpr size_t kWord = 8;

size_t TextRun(const uint8_t* bytes, size_t count) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  size_t n = 0;
  for (; n + kWord <= count; n += kWord) {
    uint64_t word;
    std::memcpy(&word, bytes + n, kWord);
    const uint64_t below = (word - kOnes * 0x20) & ~word & kHighs;
    if (below != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(below) : std::countl_zero(below);
      return n + static_cast<size_t>(bit / 8);
    }
  }
  while (n < count && bytes[n] >= 0x20) ++n;
  return n;
}

// Paints the text at the front of `bytes` (the bytes `plain` passes) and
// applies the whole colour changes among it, and returns how many bytes that
// was: it stops at anything else, a colour change cut off by the end of the
// feed included. This is nearly all of a screen file, so it goes a row at a
// time with the attribute in a local. A long run of text is found first and
// then painted in one pass, which the compiler turns into whole vectors of
// cells; colour art's runs of a few cells, which end inside the first word,
// are painted a byte at a time.
size_t PaintText(const uint8_t* bytes, size_t count, const std::array<bool, 256>& plain) {
  constexpr size_t kLongRun = 16;
  const uint8_t* at = bytes;
  const uint8_t* const end = bytes + count;
  uint8_t attr = pen.attr;
  bool stopped = false;
  while (at < end && !stopped) {
    Cell* const line = Line(pen.row);
    Cell* cell = line + pen.column - 1;
    Cell* const lineEnd = line + kLastColumn;
    while (cell < lineEnd && at < end) {
      // A run of text, then the byte that ended it, if it ended in the row.
      const size_t room = std::min(static_cast<size_t>(end - at), static_cast<size_t>(lineEnd - cell));
      size_t n = 0;
      if (room >= kLongRun && TextRun(at, kWord) == kWord) {
        n = kWord + TextRun(at + kWord, room - kWord);
        for (size_t k = 0; k < n; ++k) cell[k] = Cell{at[k], attr};
      } else {
        for (; n < room && at[n] >= 0x20; ++n) cell[n] = Cell{at[n], attr};
      }
      cell += n;
      at += n;
      if (n == room) break;
      const uint8_t b = *at;
      if (plain[b]) {
        *cell++ = Cell{b, attr};
        ++at;
      } else if (const size_t taken = b == kEscape ? AnsiColour(at, static_cast<size_t>(end - at), &attr) : 0) {
        at += taken;
      } else {
        stopped = true;
        break;
      }
    }
    pen.column = static_cast<int>(cell - line) + 1;
    pen.attr = attr;
    WrapIfPast();
  }
  return static_cast<size_t>(at - bytes);
}

}  // namespace

void TerminalReset(ScreenBuffer* screen) {
  pen = Pen{};
  pen.screen = screen;
  reader = Reader::kGround;
  AnsiReset();
  AvatarReset();
}

void TerminalSetAvatar(bool on) { pen.avatar = on; }

void TerminalSetWindowBottom(int row) {
  pen.bottom = std::clamp(row, 1, kScreenRows);
  pen.row = std::min(pen.row, pen.bottom);
}

// Text is painted a run at a time and each sequence is handed whole to its
// interpreter, so that a call is made per run or sequence, not per byte; a
// colour change, the commonest sequence by far, is applied on the spot by
// the text painter.
void TerminalFeed(std::string_view bytes) {
  if (pen.screen == nullptr) return;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  Reader now = reader;
  while (i < n) {
    switch (now) {
      case Reader::kGround: {
        if (!pen.insert) {
          i += PaintText(p + i, n - i, pen.avatar ? kPlainAvatar : kPlainAnsi);
          if (i == n) break;
        }
        const uint8_t b = p[i];
        if (b == kEscape) {
          now = Reader::kAnsi;
        } else if (pen.avatar && (b == kRepeat || b == kAvatarLead)) {
          now = Reader::kAvatar;
        } else {
          ControlOrPaint(b);
          ++i;
        }
        break;
      }
      case Reader::kAnsi: {
        const Taken taken = AnsiFeed(p + i, n - i);
        i += taken.count;
        if (taken.ended) now = Reader::kGround;
        break;
      }
      case Reader::kAvatar: {
        const Taken taken = AvatarFeed(p + i, n - i);
        i += taken.count;
        if (taken.ended) now = Reader::kGround;
        break;
      }
    }
  }
  reader = now;
  Straighten();
}

int TerminalCursorRow() { return pen.row; }
int TerminalCursorColumn() { return pen.column; }
uint8_t TerminalAttribute() { return pen.attr; }
