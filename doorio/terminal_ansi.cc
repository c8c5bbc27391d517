#include "doorio/terminal_ansi.h"

#include "doorio/terminal_paint.h"

#include <algorithm>
#include <array>
#include <iterator>

using namespace paint;

namespace {

constexpr int kMaxParams = 10;
// Larger numbers only ever mean "as far as the window goes", so saturating
// here keeps the arithmetic below free of overflow.
constexpr int kParamLimit = 9999;

constexpr uint8_t kMusicEnd = 14;

// Where the sequence stands between two bytes; it may end in a later feed
// than the one it began in.
enum class Mode : uint8_t {
  kIdle,        // no sequence under way: the next byte is its ESC
  kEscape,      // after ESC
  kCsi,         // after ESC [, reading parameters
  kCsiPrivate,  // ESC [ with a private marker: read to its end, dropped
  kMusic,       // after ESC [ M: dropped up to the byte 14
};

struct AnsiState {
  Mode mode = Mode::kIdle;      // parser state
  int params[kMaxParams] = {};  // ESC [ parameters; 0 stands for missing
  int paramIndex = 0;           // parameter being read (may pass the last)
  bool csiEmpty = true;         // nothing read yet after ESC [
  bool saved = false;           // ESC [ s has been seen since the reset
  int savedRow = 1;             // row saved by ESC [ s
  int savedColumn = 1;          // column saved by ESC [ s
};

AnsiState ansi;

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (black, blue, green, cyan, red, magenta, brown, grey).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Param(int i, int missing) {
  const int count = std::min(ansi.paramIndex + 1, kMaxParams);
  const int value = i < count ? ansi.params[i] : 0;
  return value == 0 ? missing : value;
}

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
constexpr std::array<Change, kRenditions> kRendition = MakeRenditions();

// Reverse video is taken the way BBS terminals take it: the colour bits of
// foreground and background change places, while bright stays with the
// foreground and blink stays set, so that a second ESC[7m undoes the first.
inline uint8_t Rendition(uint8_t a, int p) {
  if (p == kReverse) return static_cast<uint8_t>((a & 0x88) | (a & 0x07) << 4 | (a >> 4 & 0x07));
  if (p >= kRenditions) return a;
  return static_cast<uint8_t>((a & kRendition[p].keep) | kRendition[p].set);
}

void SelectGraphicRendition() {
  const int count = std::min(ansi.paramIndex + 1, kMaxParams);
  for (int i = 0; i < count; ++i) pen.attr = Rendition(pen.attr, ansi.params[i]);
}

// Returns false for a final byte outside the repertoire.
bool RunCsi(uint8_t final) {
  switch (final) {
    case 'H':
    case 'f': MoveTo(Param(0, 1), Param(1, 1)); return true;
    case 'A': MoveTo(pen.row - Param(0, 1), pen.column); return true;
    case 'B': MoveTo(pen.row + Param(0, 1), pen.column); return true;
    case 'C': MoveTo(pen.row, pen.column + Param(0, 1)); return true;
    case 'D': MoveTo(pen.row, pen.column - Param(0, 1)); return true;
    case 's':
      ansi.saved = true;
      ansi.savedRow = pen.row;
      ansi.savedColumn = pen.column;
      return true;
    case 'u':
      if (ansi.saved) MoveTo(ansi.savedRow, ansi.savedColumn);
      return true;
    case 'J': ClearWindow(pen.attr); return true;
    case 'K': Blank(pen.row, pen.column, kLastColumn, pen.attr); return true;
    case 'm': SelectGraphicRendition(); return true;
    case 'n': return true;
  }
  return false;
}

}  // namespace

void AnsiReset() { ansi = AnsiState{}; }

// Colour art changes colour every few cells, so this is most of what a
// screen file holds besides its text: read straight off the bytes, with no
// state kept between them. Each parameter is applied as it ends, which is
// what applying them all at the end comes to, since each one sees only the
// attribute the ones before it left; the pen takes the result only once the
// final m has been seen. Parameters past the tenth are dropped and large
// ones saturate, as in the general reader.
size_t AnsiColour(const uint8_t* bytes, size_t size) {
  if (size < 3 || bytes[1] != '[') return 0;
  uint8_t attr = pen.attr;
  int index = 0;
  for (size_t i = 2;;) {
    int value = 0;
    for (; i < size && static_cast<uint8_t>(bytes[i] - '0') < 10; ++i)
      value = std::min(value * 10 + (bytes[i] - '0'), kParamLimit);
    if (i == size) return 0;
    if (index < kMaxParams) attr = Rendition(attr, value);
    const uint8_t b = bytes[i++];
    if (b == 'm') {
      pen.attr = attr;
      return i;
    }
    if (b != ';') return 0;
    ++index;
  }
}

namespace {

// The sequence has ended; `taken` bytes of this feed belong to it.
Taken Ended(size_t taken) {
  ansi.mode = Mode::kIdle;
  return Taken{taken, true};
}

}  // namespace

// One call takes a whole sequence when it has arrived whole; the mode is
// kept in a local while the bytes are read.
Taken AnsiFeed(const uint8_t* bytes, size_t size) {
  Mode mode = ansi.mode;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = bytes[i];
    switch (mode) {
      case Mode::kIdle: mode = Mode::kEscape; break;
      case Mode::kEscape:
        if (b != '[') return Ended(i);
        mode = Mode::kCsi;
        std::fill(std::begin(ansi.params), std::end(ansi.params), 0);
        ansi.paramIndex = 0;
        ansi.csiEmpty = true;
        break;
      case Mode::kCsi:
        if (b >= '0' && b <= '9') {
          if (ansi.paramIndex < kMaxParams) {
            int& p = ansi.params[ansi.paramIndex];
            p = std::min(p * 10 + (b - '0'), kParamLimit);
          }
          ansi.csiEmpty = false;
        } else if (b == ';') {
          ansi.paramIndex = std::min(ansi.paramIndex + 1, kMaxParams);
          ansi.csiEmpty = false;
        } else if (b >= '<' && b <= '?') {
          mode = Mode::kCsiPrivate;
        } else if (b == 'M' && ansi.csiEmpty) {
          mode = Mode::kMusic;
        } else {
          // A final byte outside the repertoire is not one: it counts as
          // itself.
          return Ended(RunCsi(b) ? i + 1 : i);
        }
        break;
      case Mode::kCsiPrivate:
        // Parameter and intermediate bytes go on; a final byte ends it unseen;
        // anything else breaks it off and counts as itself.
        if (b >= 0x20 && b <= 0x3F) break;
        return Ended(b >= 0x40 && b <= 0x7E ? i + 1 : i);
      case Mode::kMusic:
        // Music text is printable; a control or high byte means the sequence
        // was cut short, and that byte is not swallowed with it.
        if (b >= 0x20 && b <= 0x7E) break;
        return Ended(b == kMusicEnd ? i + 1 : i);
    }
  }
  ansi.mode = mode;
  return Taken{size, false};
}
