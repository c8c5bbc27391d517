#include "doorio/terminal_ansi.h"

#include "doorio/terminal_paint.h"

#include <algorithm>
#include <iterator>

using namespace paint;

namespace {

using sgr::kMaxParams;
using sgr::kParamLimit;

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

int Param(int i, int missing) {
  const int count = std::min(ansi.paramIndex + 1, kMaxParams);
  const int value = i < count ? ansi.params[i] : 0;
  return value == 0 ? missing : value;
}

void SelectGraphicRendition() {
  const int count = std::min(ansi.paramIndex + 1, kMaxParams);
  for (int i = 0; i < count; ++i) pen.attr = sgr::Rendition(pen.attr, ansi.params[i]);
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
