#include "doorio/terminal.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int kLastColumn = kScreenColumns;
constexpr int kMaxParams = 10;
// Larger numbers only ever mean "as far as the window goes", so saturating
// here keeps the arithmetic below free of overflow.
constexpr int kParamLimit = 9999;

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kMusicEnd = 14;
constexpr uint8_t kAvatarLead = 22;
constexpr uint8_t kRepeat = 25;
constexpr uint8_t kEscape = 27;

// Where the parser stands between two bytes; a sequence may end in a later
// feed than the one it began in.
enum class Mode : uint8_t {
  kGround,         // text and single control bytes
  kEscape,         // after ESC
  kCsi,            // after ESC [, reading parameters
  kCsiPrivate,     // ESC [ with a private marker: read to its end, dropped
  kMusic,          // after ESC [ M: dropped up to the byte 14
  kRepeatChar,     // after ^Y, waiting for the character
  kRepeatCount,    // after ^Y ch, waiting for the count
  kAvatarCommand,  // after ^V, waiting for the command byte
  kAvatarArgs,     // collecting the fixed arguments of a ^V command
  kPatternLength,  // after ^V^Y, waiting for the pattern length
  kPattern,        // collecting the ^V^Y pattern
  kPatternCount,   // after the pattern, waiting for the count
};

struct TerminalState {
  ScreenBuffer* screen = nullptr;  // the cells painted; none before a reset
  int row = 1;                     // cursor row, 1-based, inside the window
  int column = 1;                  // cursor column, 1-80
  int bottom = kScreenRows;        // last row of the window (first is row 1)
  uint8_t attr = 7;                // attribute of the next painted cell
  bool avatar = true;              // ^L, ^Y and ^V are commands, not glyphs
  bool insert = false;             // ^V^I: painting pushes the line right
  bool saved = false;              // ESC [ s has been seen since the reset
  int savedRow = 1;                // row saved by ESC [ s
  int savedColumn = 1;             // column saved by ESC [ s
  Mode mode = Mode::kGround;       // parser state
  int params[kMaxParams] = {};     // ESC [ parameters; 0 stands for missing
  int paramIndex = 0;              // parameter being read (may pass the last)
  bool csiEmpty = true;            // nothing read yet after ESC [
  uint8_t command = 0;             // ^V command collecting its arguments
  uint8_t args[5] = {};            // its arguments so far
  int argCount = 0;                // how many of them have arrived
  uint8_t repeatChar = 0;          // the ^Y character
  uint8_t pattern[255] = {};       // the ^V^Y pattern
  int patternLength = 0;           // its announced length
  int patternFill = 0;             // bytes of it received
};

TerminalState term;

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
constexpr std::array<bool, 256> kPlainAvatar = PlainBytes(true);
constexpr std::array<bool, 256> kPlainAnsi = PlainBytes(false);

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (black, blue, green, cyan, red, magenta, brown, grey).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

Cell* Line(int row) { return term.screen->cell[row - 1]; }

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
  if (term.row < term.bottom)
    ++term.row;
  else
    ScrollAreaUp(1, 1, term.bottom, kLastColumn, 1, term.attr);
}

// Column 80 is never a resting place: the caller's terminal moves on to the
// next line as soon as it is written, and so does this one.
void WrapIfPast() {
  if (term.column > kLastColumn) {
    term.column = 1;
    LineFeed();
  }
}

void PaintOne(uint8_t ch) {
  Cell* line = Line(term.row);
  if (term.insert && term.column < kLastColumn)
    std::memmove(line + term.column, line + term.column - 1,
                 static_cast<size_t>(kLastColumn - term.column) * sizeof(Cell));
  line[term.column - 1] = Cell{ch, term.attr};
  ++term.column;
  WrapIfPast();
}

// Paints the run of plain bytes at the front of `bytes`, a row at a time,
// and returns its length: the fast path for text, one pass per byte.
size_t PaintPlainRun(const uint8_t* bytes, size_t count, const std::array<bool, 256>& plain) {
  size_t done = 0;
  while (done < count) {
    const size_t room = std::min(count - done, static_cast<size_t>(kLastColumn - term.column + 1));
    Cell* cells = Line(term.row) + term.column - 1;
    const uint8_t* from = bytes + done;
    const uint8_t attr = term.attr;
    size_t n = 0;
    while (n < room && plain[from[n]]) {
      cells[n] = Cell{from[n], attr};
      ++n;
    }
    done += n;
    term.column += static_cast<int>(n);
    WrapIfPast();
    if (n < room) break;
  }
  return done;
}

void PaintRepeated(uint8_t ch, int count) {
  while (count > 0) {
    const int n = std::min(count, kLastColumn - term.column + 1);
    Cell* cells = Line(term.row) + term.column - 1;
    for (int i = 0; i < n; ++i) cells[i] = Cell{ch, term.attr};
    count -= n;
    term.column += n;
    WrapIfPast();
  }
}

void MoveTo(int row, int column) {
  term.row = std::clamp(row, 1, term.bottom);
  term.column = std::clamp(column, 1, kLastColumn);
}

void ClearWindow(uint8_t attr) {
  ClearArea(1, 1, term.bottom, kLastColumn, attr);
  term.row = 1;
  term.column = 1;
}

// The bytes that act alone, wherever they come from: the ground state, a ^Y
// repeat or a ^V^Y pattern. ESC, ^V and ^Y never reach here as commands, so a
// repeat can never start a nested sequence; they are painted instead.
void ControlOrPaint(uint8_t b) {
  switch (b) {
    case kCarriageReturn: term.column = 1; return;
    case kLineFeed: LineFeed(); return;
    case kBackspace:
      if (term.column > 1) {
        --term.column;
        Line(term.row)[term.column - 1] = Cell{' ', term.attr};
      }
      return;
    case kTab: term.column = std::min(kLastColumn, ((term.column - 1) / 8 + 1) * 8 + 1); return;
    case kFormFeed:
      if (!term.avatar) break;
      term.attr = 3;
      term.insert = false;
      ClearWindow(term.attr);
      return;
  }
  PaintOne(b);
}

void Repeat(uint8_t ch, int count) {
  if (!term.insert && kPlainAvatar[ch])
    PaintRepeated(ch, count);
  else
    for (int i = 0; i < count; ++i) ControlOrPaint(ch);
}

void Ground(uint8_t b) {
  if (b == kEscape) {
    term.mode = Mode::kEscape;
  } else if (term.avatar && b == kRepeat) {
    term.mode = Mode::kRepeatChar;
  } else if (term.avatar && b == kAvatarLead) {
    term.mode = Mode::kAvatarCommand;
  } else {
    ControlOrPaint(b);
  }
}

int Param(int i, int missing) {
  const int count = std::min(term.paramIndex + 1, kMaxParams);
  const int value = i < count ? term.params[i] : 0;
  return value == 0 ? missing : value;
}

// Reverse video is taken the way BBS terminals take it: the colour bits of
// foreground and background change places, while bright stays with the
// foreground and blink stays set, so that a second ESC[7m undoes the first.
void SelectGraphicRendition() {
  const int count = std::min(term.paramIndex + 1, kMaxParams);
  for (int i = 0; i < count; ++i) {
    const int p = term.params[i];
    uint8_t& a = term.attr;
    if (p == 0) {
      a = 7;
    } else if (p == 1) {
      a |= 0x08;
    } else if (p == 5) {
      a |= 0x80;
    } else if (p == 7) {
      a = static_cast<uint8_t>((a & 0x88) | (a & 0x07) << 4 | (a >> 4 & 0x07));
    } else if (p >= 30 && p <= 37) {
      a = static_cast<uint8_t>((a & ~0x07) | kAnsiToPc[p - 30]);
    } else if (p >= 40 && p <= 47) {
      a = static_cast<uint8_t>((a & ~0x70) | kAnsiToPc[p - 40] << 4);
    }
    // Other renditions (underline, faint, default colours) have no place in
    // a PC attribute; the door's screens do not use them.
  }
}

// Returns false for a final byte outside the repertoire.
bool RunCsi(uint8_t final) {
  switch (final) {
    case 'H':
    case 'f': MoveTo(Param(0, 1), Param(1, 1)); return true;
    case 'A': MoveTo(term.row - Param(0, 1), term.column); return true;
    case 'B': MoveTo(term.row + Param(0, 1), term.column); return true;
    case 'C': MoveTo(term.row, term.column + Param(0, 1)); return true;
    case 'D': MoveTo(term.row, term.column - Param(0, 1)); return true;
    case 's':
      term.saved = true;
      term.savedRow = term.row;
      term.savedColumn = term.column;
      return true;
    case 'u':
      if (term.saved) MoveTo(term.savedRow, term.savedColumn);
      return true;
    case 'J': ClearWindow(term.attr); return true;
    case 'K': Blank(term.row, term.column, kLastColumn, term.attr); return true;
    case 'm': SelectGraphicRendition(); return true;
    case 'n': return true;
  }
  return false;
}

void Csi(uint8_t b) {
  if (b >= '0' && b <= '9') {
    if (term.paramIndex < kMaxParams) {
      int& p = term.params[term.paramIndex];
      p = std::min(p * 10 + (b - '0'), kParamLimit);
    }
    term.csiEmpty = false;
  } else if (b == ';') {
    term.paramIndex = std::min(term.paramIndex + 1, kMaxParams);
    term.csiEmpty = false;
  } else if (b >= '<' && b <= '?') {
    term.mode = Mode::kCsiPrivate;
  } else if (b == 'M' && term.csiEmpty) {
    term.mode = Mode::kMusic;
  } else {
    term.mode = Mode::kGround;
    if (!RunCsi(b)) Ground(b);
  }
}

// Argument bytes after each ^V command byte; -1 where there is no such
// command, 0 for ^V^Y, whose length comes in its first byte.
constexpr int8_t kAvatarArgs[26] = {-1, 1, 0,  0,  0,  0,  0,  0,  2,  0,  5,  5,  3,
                                    4,  0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0};

int AvatarArgCount(uint8_t command) { return command < 26 ? kAvatarArgs[command] : -1; }

void ScrollArea(bool up) {
  const int lines = term.args[0];
  const int top = std::clamp<int>(term.args[1], 1, term.bottom);
  const int left = std::clamp<int>(term.args[2], 1, kLastColumn);
  const int bottom = std::clamp<int>(term.args[3], 1, term.bottom);
  const int right = std::clamp<int>(term.args[4], 1, kLastColumn);
  if (lines == 0 || top > bottom || left > right) return;
  if (up)
    ScrollAreaUp(top, left, bottom, right, lines, term.attr);
  else
    ScrollAreaDown(top, left, bottom, right, lines, term.attr);
}

void RunAvatar(uint8_t command) {
  // ^V^I lasts until the next AVATAR command; ^Y and ^V^Y never get here.
  term.insert = command == 9;
  const uint8_t* a = term.args;
  switch (command) {
    case 1: term.attr = a[0] & 0x7F; break;
    case 2: term.attr |= 0x80; break;
    case 3: term.row = std::max(term.row - 1, 1); break;
    case 4: term.row = std::min(term.row + 1, term.bottom); break;
    case 5: term.column = std::max(term.column - 1, 1); break;
    case 6: term.column = std::min(term.column + 1, kLastColumn); break;
    case 7: Blank(term.row, term.column, kLastColumn, term.attr); break;
    case 8: MoveTo(a[0], a[1]); break;
    case 10: ScrollArea(true); break;
    case 11: ScrollArea(false); break;
    case 12:
    case 13: {
      // The attribute stays current, without blink, as after ^V^A.
      term.attr = a[0] & 0x7F;
      const uint8_t ch = command == 12 ? ' ' : a[1];
      const int height = command == 12 ? a[1] : a[2];
      const int width = command == 12 ? a[2] : a[3];
      const int bottom = std::min(term.row + height - 1, term.bottom);
      const int right = std::min(term.column + width - 1, kLastColumn);
      for (int r = term.row; r <= bottom; ++r)
        for (int c = term.column; c <= right; ++c) Line(r)[c - 1] = Cell{ch, term.attr};
      break;
    }
    case 14: {
      Cell* line = Line(term.row);
      std::memmove(line + term.column - 1, line + term.column,
                   static_cast<size_t>(kLastColumn - term.column) * sizeof(Cell));
      line[kLastColumn - 1] = Cell{' ', term.attr};
      break;
    }
  }
}

void AvatarCommand(uint8_t b) {
  const int args = AvatarArgCount(b);
  if (args < 0) {
    // An unknown command is dropped together with its ^V: its arguments, if
    // it has any, cannot be known, so the bytes after it are taken as text.
    term.mode = Mode::kGround;
  } else if (b == kRepeat) {
    term.mode = Mode::kPatternLength;
  } else if (args == 0) {
    term.mode = Mode::kGround;
    RunAvatar(b);
  } else {
    term.command = b;
    term.argCount = 0;
    term.mode = Mode::kAvatarArgs;
  }
}

void Step(uint8_t b) {
  switch (term.mode) {
    case Mode::kGround: Ground(b); return;
    case Mode::kEscape:
      if (b == '[') {
        term.mode = Mode::kCsi;
        std::fill(std::begin(term.params), std::end(term.params), 0);
        term.paramIndex = 0;
        term.csiEmpty = true;
      } else {
        term.mode = Mode::kGround;
        Ground(b);
      }
      return;
    case Mode::kCsi: Csi(b); return;
    case Mode::kCsiPrivate:
      // Parameter and intermediate bytes go on; a final byte ends it unseen;
      // anything else breaks it off and counts as itself.
      if (b >= 0x20 && b <= 0x3F) return;
      term.mode = Mode::kGround;
      if (b < 0x40 || b > 0x7E) Ground(b);
      return;
    case Mode::kMusic:
      // Music text is printable; a control or high byte means the sequence
      // was cut short, and that byte is not swallowed with it.
      if (b >= 0x20 && b <= 0x7E) return;
      term.mode = Mode::kGround;
      if (b != kMusicEnd) Ground(b);
      return;
    case Mode::kRepeatChar:
      term.repeatChar = b;
      term.mode = Mode::kRepeatCount;
      return;
    case Mode::kRepeatCount:
      term.mode = Mode::kGround;
      Repeat(term.repeatChar, b);
      return;
    case Mode::kAvatarCommand: AvatarCommand(b); return;
    case Mode::kAvatarArgs:
      term.args[term.argCount++] = b;
      if (term.argCount == AvatarArgCount(term.command)) {
        term.mode = Mode::kGround;
        RunAvatar(term.command);
      }
      return;
    case Mode::kPatternLength:
      term.patternLength = b;
      term.patternFill = 0;
      term.mode = b == 0 ? Mode::kPatternCount : Mode::kPattern;
      return;
    case Mode::kPattern:
      term.pattern[term.patternFill++] = b;
      if (term.patternFill == term.patternLength) term.mode = Mode::kPatternCount;
      return;
    case Mode::kPatternCount:
      term.mode = Mode::kGround;
      for (int n = 0; n < b; ++n)
        for (int i = 0; i < term.patternLength; ++i) ControlOrPaint(term.pattern[i]);
      return;
  }
}

}  // namespace

void TerminalReset(ScreenBuffer* screen) {
  term = TerminalState{};
  term.screen = screen;
}

void TerminalSetAvatar(bool on) { term.avatar = on; }

void TerminalSetWindowBottom(int row) {
  term.bottom = std::clamp(row, 1, kScreenRows);
  term.row = std::min(term.row, term.bottom);
}

void TerminalFeed(std::string_view bytes) {
  if (term.screen == nullptr) return;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (term.mode == Mode::kGround && !term.insert) {
      i += PaintPlainRun(p + i, n - i, term.avatar ? kPlainAvatar : kPlainAnsi);
      if (i == n) break;
    }
    Step(p[i++]);
  }
}

int TerminalCursorRow() { return term.row; }
int TerminalCursorColumn() { return term.column; }
uint8_t TerminalAttribute() { return term.attr; }
