#pragma once
// The local terminal's ANSI-BBS interpreter: the sequences after ESC (cursor
// moves and saves, clears, colours), painted through the cell painter.

#include "doorio/terminal_paint.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

/// No sequence under way and no saved cursor.
void AnsiReset();
/// Takes the bytes of an ESC sequence from the front of `bytes`, up to the
/// sequence's end; the first byte of a sequence is its ESC. A sequence may be
/// split across calls: one that has not ended goes on in the next call.
paint::Taken AnsiFeed(const uint8_t* bytes, size_t size);

namespace sgr {

constexpr int kMaxParams = 10;
// Larger numbers only ever mean "as far as the window goes", so saturating
// here keeps the arithmetic free of overflow.
constexpr int kParamLimit = 9999;

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (black, blue, green, cyan, red, magenta, brown, grey).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What a rendition does to the attribute, for those below 48: the bits kept,
// then the bits set. Those that have no place in a PC attribute (underline,
// faint, default colours) keep every bit and set none; the door's screens do
// not use them. Reverse video (7) is not a mask and is done apart.
struct Change {
  uint8_t keep;
  uint8_t set;
};
constexpr int kRenditions = 48;
constexpr int kReverse = 7;

constexpr std::array<Change, kRenditions> MakeRenditions() {
  std::array<Change, kRenditions> table{};
  for (Change& c : table) c = Change{0xFF, 0};
  table[0] = Change{0, 7};
  table[1] = Change{0xFF, 0x08};
  table[5] = Change{0xFF, 0x80};
  for (int i = 0; i < 8; ++i) {
    table[30 + i] = Change{static_cast<uint8_t>(~0x07), kAnsiToPc[i]};
    table[40 + i] = Change{static_cast<uint8_t>(~0x70), static_cast<uint8_t>(kAnsiToPc[i] << 4)};
  }
  return table;
}
inline constexpr std::array<Change, kRenditions> kRendition = MakeRenditions();

/// Attribute `a` after rendition `p`. Reverse video is taken the way BBS
/// terminals take it: the colour bits of foreground and background change
/// places, while bright stays with the foreground and blink stays set, so
/// that a second ESC[7m undoes the first.
inline uint8_t Rendition(uint8_t a, int p) {
  if (p == kReverse) return static_cast<uint8_t>((a & 0x88) | (a & 0x07) << 4 | (a >> 4 & 0x07));
  if (p >= kRenditions) return a;
  return static_cast<uint8_t>((a & kRendition[p].keep) | kRendition[p].set);
}

}  // namespace sgr

namespace sgr {

/// Reads a whole colour change, ESC [ n ; ... m, at the front of `bytes`
/// (whose first byte is ESC), calling `apply` with each parameter that
/// counts, in order: its length, or 0 when the front is anything else, or
/// not all there yet. Parameters past the tenth are dropped and large ones
/// saturate, as in AnsiFeed.
template <typename Apply>
inline size_t ReadColour(const uint8_t* bytes, size_t size, Apply&& apply) {
  const uint8_t* at = bytes + 1;
  const uint8_t* const end = bytes + size;
  if (at == end || *at++ != '[') return 0;
  for (int index = 0;; ++index) {
    if (at == end) return 0;
    // One or two digits, as colours have, are read without the saturation
    // that longer numbers need.
    int value = 0;
    unsigned digit = static_cast<uint8_t>(*at - '0');
    if (digit < 10) {
      value = static_cast<int>(digit);
      if (++at == end) return 0;
      if ((digit = static_cast<uint8_t>(*at - '0')) < 10) {
        value = value * 10 + static_cast<int>(digit);
        if (++at == end) return 0;
        for (; (digit = static_cast<uint8_t>(*at - '0')) < 10;) {
          value = std::min(value * 10 + static_cast<int>(digit), kParamLimit);
          if (++at == end) return 0;
        }
      }
    }
    if (index < kMaxParams) apply(value);
    const uint8_t b = *at++;
    if (b == 'm') return static_cast<size_t>(at - bytes);
    if (b != ';') return 0;
  }
}

}  // namespace sgr

/// A whole colour change at the front of `bytes` (see sgr::ReadColour)
/// applied to `*attr` in one go with no sequence under way: its length, or 0,
/// with `*attr` untouched, for AnsiFeed to take the bytes. Each parameter is
/// applied as it ends, which is what applying them all at the end comes to,
/// since each one sees only the attribute the ones before it left.
inline size_t AnsiColour(const uint8_t* bytes, size_t size, uint8_t* attr) {
  uint8_t a = *attr;
  const size_t length = sgr::ReadColour(bytes, size, [&a](int p) { a = sgr::Rendition(a, p); });
  if (length != 0) *attr = a;
  return length;
}

/// The same colour change as one Change, whatever the attribute it meets:
/// its length, or 0 when it is none or holds a reverse video, which no
/// mask can stand for.
inline size_t AnsiColourChange(const uint8_t* bytes, size_t size, sgr::Change* change) {
  sgr::Change c{0xFF, 0};
  bool masks = true;
  const size_t length = sgr::ReadColour(bytes, size, [&](int p) {
    if (p == sgr::kReverse) {
      masks = false;
    } else if (p < sgr::kRenditions) {
      const sgr::Change next = sgr::kRendition[p];
      c = sgr::Change{static_cast<uint8_t>(c.keep & next.keep), static_cast<uint8_t>((c.set & next.keep) | next.set)};
    }
  });
  if (length == 0 || !masks) return 0;
  *change = c;
  return length;
}
