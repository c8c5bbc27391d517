#include "doorio/terminal.h"

#include "doorio/terminal_ansi.h"
#include "doorio/terminal_avatar.h"
#include "doorio/terminal_paint.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Words of eight bytes, looked at all at once. The usual test for a byte
// below a bound, or of a value, flags such bytes in a word; its lowest flag
// is always the first such byte, and the lowest flag is the first byte on a
// little-endian machine, where the word tricks below are used.
constexpr size_t kWord = 8;
constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighs = 0x8080808080808080;
constexpr bool kLittle = std::endian::native == std::endian::little;

uint64_t Load(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, kWord);
  return word;
}
uint64_t BelowSpace(uint64_t word) { return (word - kOnes * 0x20) & ~word & kHighs; }
uint64_t ByteIs(uint64_t word, uint8_t value) {
  const uint64_t x = word ^ (kOnes * value);
  return (x - kOnes) & ~x & kHighs;
}
// The index of the first flagged byte; 8 for none.
size_t FirstFlagged(uint64_t flags) { return static_cast<size_t>(std::countr_zero(flags)) / 8; }

// How many bytes at the front of `bytes`, up to `count`, are from space up.
size_t TextRun(const uint8_t* bytes, size_t count) {
  size_t n = 0;
  if constexpr (kLittle)
    for (; n + kWord <= count; n += kWord)
      if (const uint64_t below = BelowSpace(Load(bytes + n))) return n + FirstFlagged(below);
  while (n < count && bytes[n] >= 0x20) ++n;
  return n;
}

// The first `n` of the eight cells at `cells` painted with `bytes`, the rest
// left as they are; all sixteen bytes are there to be read and written.
void PaintFew(Cell* cells, const uint8_t* bytes, size_t n, uint8_t attr) {
#if defined(__SSE2__)
  auto* to = reinterpret_cast<__m128i*>(cells);
  const __m128i painted =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)), _mm_set1_epi8(static_cast<char>(attr)));
  const __m128i mine = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(n)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
  _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(mine, painted), _mm_andnot_si128(mine, _mm_loadu_si128(to))));
#else
  for (size_t k = 0; k < n; ++k) cells[k] = Cell{bytes[k], attr};
#endif
}

// Colour changes met lately, by their bytes: art uses a handful of them over
// and over, and one found here is applied as its Change without being read
// again. An entry's bytes are those of a whole colour change that was read
// (ESC first, so never all zero), zero past its m. Two entries share each
// hash, so that two changes whose hashes meet do not keep pushing each other
// out; the first to come keeps the first place.
struct Remembered {
  uint64_t low = 0;
  uint64_t high = 0;
  sgr::Change change{};
};
constexpr int kMemoBits = 8;
Remembered memo[1 << kMemoBits][2];

// The colour change at `at` (an ESC) applied to `*attr`: its length, or 0
// for anything else, as AnsiColour.
size_t TakeColour(const uint8_t* at, const uint8_t* end, uint8_t* attr) {
  const size_t size = static_cast<size_t>(end - at);
  if (kLittle && size >= 2 * kWord) {
    const uint64_t low = Load(at), high = Load(at + kWord);
    const uint64_t lowM = ByteIs(low, 'm'), highM = ByteIs(high, 'm');
    if ((lowM | highM) != 0) {
      // The bytes up to the first m, the rest of the two words cleared.
      const size_t length = (lowM ? FirstFlagged(lowM) : kWord + FirstFlagged(highM)) + 1;
      const auto upTo = [](uint64_t word, size_t bytes) {
        return bytes >= kWord ? word : word & ((uint64_t{1} << (8 * bytes)) - 1);
      };
      const uint64_t keyLow = upTo(low, length);
      const uint64_t keyHigh = length > kWord ? upTo(high, length - kWord) : 0;
      uint64_t hash = keyLow ^ keyHigh * 0x9E3779B97F4A7C15;
      hash = (hash ^ hash >> 33) * 0xFF51AFD7ED558CCD;
      hash ^= hash >> 33;
      Remembered* const set = memo[hash >> (64 - kMemoBits)];
      const Remembered* r = set;
      if (r->low != keyLow || r->high != keyHigh) {
        r = set + 1;
        if (r->low != keyLow || r->high != keyHigh) {
          sgr::Change change;
          if (AnsiColourChange(at, size, &change) != length) return AnsiColour(at, size, attr);
          Remembered& place = set[0].low == 0 ? set[0] : set[1];
          place = Remembered{keyLow, keyHigh, change};
          r = &place;
        }
      }
      *attr = static_cast<uint8_t>((*attr & r->change.keep) | r->change.set);
      return length;
    }
  }
  return AnsiColour(at, size, attr);
}

// Paints the text at the front of `bytes` (the bytes `plain` passes) and
// applies the whole colour changes among it, and returns how many bytes that
// was: it stops at anything else, a colour change cut off by the end of the
// feed included. This is nearly all of a screen file, so it goes a row at a
// time with the attribute in a local, and a run of text at a time: one that
// ends in its first word (colour art's few cells) is found and painted whole
// by word operations; a longer one is found a word at a time and then
// painted in one pass, which the compiler turns into whole vectors of cells.
size_t PaintText(const uint8_t* bytes, size_t count, const std::array<bool, 256>& plain) {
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
      if (kLittle && room >= kWord) {
        n = FirstFlagged(BelowSpace(Load(at)));
        if (n < kWord) {
          PaintFew(cell, at, n, attr);
        } else {
          n += TextRun(at + kWord, room - kWord);
          for (size_t k = 0; k < n; ++k) cell[k] = Cell{at[k], attr};
        }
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
      } else if (const size_t taken = b == kEscape ? TakeColour(at, end, &attr) : 0) {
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
