#include "doorio/terminal_avatar.h"

#include "doorio/terminal_paint.h"

#include <algorithm>
#include <cstring>

using namespace paint;

namespace {

// Where the command stands between two bytes; it may end in a later feed
// than the one it began in.
enum class Mode : uint8_t {
  kIdle,           // no command under way: the next byte is its ^Y or ^V
  kRepeatChar,     // after ^Y, waiting for the character
  kRepeatCount,    // after ^Y ch, waiting for the count
  kAvatarCommand,  // after ^V, waiting for the command byte
  kAvatarArgs,     // collecting the fixed arguments of a ^V command
  kPatternLength,  // after ^V^Y, waiting for the pattern length
  kPattern,        // collecting the ^V^Y pattern
  kPatternCount,   // after the pattern, waiting for the count
};

struct AvatarState {
  Mode mode = Mode::kIdle;           // parser state
  uint8_t command = 0;               // ^V command collecting its arguments
  uint8_t args[5] = {};              // its arguments so far
  int argCount = 0;                  // how many of them have arrived
  uint8_t repeatChar = 0;            // the ^Y character
  uint8_t pattern[255] = {};         // the ^V^Y pattern
  int patternLength = 0;             // its announced length
  int patternFill = 0;               // bytes of it received
};

AvatarState avatar;

// Argument bytes after each ^V command byte; -1 where there is no such
// command, 0 for ^V^Y, whose length comes in its first byte.
constexpr int8_t kAvatarArgs[26] = {-1, 1, 0,  0,  0,  0,  0,  0,  2,  0,  5,  5,  3,
                                    4,  0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0};

int AvatarArgCount(uint8_t command) { return command < 26 ? kAvatarArgs[command] : -1; }

void Repeat(uint8_t ch, int count) {
  if (!pen.insert && kPlainAvatar[ch])
    PaintRepeated(ch, count);
  else
    for (int i = 0; i < count; ++i) ControlOrPaint(ch);
}

void ScrollArea(bool up) {
  const int lines = avatar.args[0];
  const int top = std::clamp<int>(avatar.args[1], 1, pen.bottom);
  const int left = std::clamp<int>(avatar.args[2], 1, kLastColumn);
  const int bottom = std::clamp<int>(avatar.args[3], 1, pen.bottom);
  const int right = std::clamp<int>(avatar.args[4], 1, kLastColumn);
  if (lines == 0 || top > bottom || left > right) return;
  if (up)
    ScrollAreaUp(top, left, bottom, right, lines, pen.attr);
  else
    ScrollAreaDown(top, left, bottom, right, lines, pen.attr);
}

void RunAvatar(uint8_t command) {
  // ^V^I lasts until the next AVATAR command; ^Y and ^V^Y never get here.
  pen.insert = command == 9;
  const uint8_t* a = avatar.args;
  switch (command) {
    case 1: pen.attr = a[0] & 0x7F; break;
    case 2: pen.attr |= 0x80; break;
    case 3: pen.row = std::max(pen.row - 1, 1); break;
    case 4: pen.row = std::min(pen.row + 1, pen.bottom); break;
    case 5: pen.column = std::max(pen.column - 1, 1); break;
    case 6: pen.column = std::min(pen.column + 1, kLastColumn); break;
    case 7: Blank(pen.row, pen.column, kLastColumn, pen.attr); break;
    case 8: MoveTo(a[0], a[1]); break;
    case 10: ScrollArea(true); break;
    case 11: ScrollArea(false); break;
    case 12:
    case 13: {
      // The attribute stays current, without blink, as after ^V^A.
      pen.attr = a[0] & 0x7F;
      const uint8_t ch = command == 12 ? ' ' : a[1];
      const int height = command == 12 ? a[1] : a[2];
      const int width = command == 12 ? a[2] : a[3];
      const int bottom = std::min(pen.row + height - 1, pen.bottom);
      const int right = std::min(pen.column + width - 1, kLastColumn);
      for (int r = pen.row; r <= bottom; ++r)
        for (int c = pen.column; c <= right; ++c) Line(r)[c - 1] = Cell{ch, pen.attr};
      break;
    }
    case 14: {
      Cell* line = Line(pen.row);
      std::memmove(line + pen.column - 1, line + pen.column,
                   static_cast<size_t>(kLastColumn - pen.column) * sizeof(Cell));
      line[kLastColumn - 1] = Cell{' ', pen.attr};
      break;
    }
  }
}

// The byte after ^V; false when the command ended with it.
bool AvatarCommand(uint8_t b) {
  const int args = AvatarArgCount(b);
  if (args < 0) {
    // An unknown command is dropped together with its ^V: its arguments, if
    // it has any, cannot be known, so the bytes after it are taken as text.
    return false;
  } else if (b == kRepeat) {
    avatar.mode = Mode::kPatternLength;
  } else if (args == 0) {
    RunAvatar(b);
    return false;
  } else {
    avatar.command = b;
    avatar.argCount = 0;
    avatar.mode = Mode::kAvatarArgs;
  }
  return true;
}

// The next byte of the command under way; false once it has ended with it.
bool Step(uint8_t b) {
  switch (avatar.mode) {
    case Mode::kIdle:
      avatar.mode = b == kRepeat ? Mode::kRepeatChar : Mode::kAvatarCommand;
      return true;
    case Mode::kRepeatChar:
      avatar.repeatChar = b;
      avatar.mode = Mode::kRepeatCount;
      return true;
    case Mode::kRepeatCount:
      Repeat(avatar.repeatChar, b);
      return false;
    case Mode::kAvatarCommand: return AvatarCommand(b);
    case Mode::kAvatarArgs:
      avatar.args[avatar.argCount++] = b;
      if (avatar.argCount < AvatarArgCount(avatar.command)) return true;
      RunAvatar(avatar.command);
      return false;
    case Mode::kPatternLength:
      avatar.patternLength = b;
      avatar.patternFill = 0;
      avatar.mode = b == 0 ? Mode::kPatternCount : Mode::kPattern;
      return true;
    case Mode::kPattern:
      avatar.pattern[avatar.patternFill++] = b;
      if (avatar.patternFill == avatar.patternLength) avatar.mode = Mode::kPatternCount;
      return true;
    case Mode::kPatternCount:
      for (int n = 0; n < b; ++n)
        for (int i = 0; i < avatar.patternLength; ++i) ControlOrPaint(avatar.pattern[i]);
      return false;
  }
  return false;
}

}  // namespace

void AvatarReset() { avatar = AvatarState{}; }

Taken AvatarFeed(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (!Step(bytes[i])) {
      avatar.mode = Mode::kIdle;
      return Taken{i + 1, true};
    }
  }
  return Taken{size, false};
}
