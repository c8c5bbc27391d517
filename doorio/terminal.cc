#include "doorio/terminal.h"

#include "doorio/terminal_ansi.h"
#include "doorio/terminal_avatar.h"
#include "doorio/terminal_paint.h"

#include <algorithm>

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

void Ground(uint8_t b) {
  if (b == kEscape) {
    reader = Reader::kAnsi;
    AnsiBegin();
  } else if (pen.avatar && (b == kRepeat || b == kAvatarLead)) {
    reader = Reader::kAvatar;
    AvatarBegin(b);
  } else {
    ControlOrPaint(b);
  }
}

void Step(uint8_t b) {
  switch (reader) {
    case Reader::kGround: Ground(b); return;
    case Reader::kAnsi:
      switch (AnsiStep(b)) {
        case AnsiStepResult::kMore: return;
        case AnsiStepResult::kDone: reader = Reader::kGround; return;
        case AnsiStepResult::kHandBack:
          reader = Reader::kGround;
          Ground(b);
          return;
      }
      return;
    case Reader::kAvatar:
      if (!AvatarStep(b)) reader = Reader::kGround;
      return;
  }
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

void TerminalFeed(std::string_view bytes) {
  if (pen.screen == nullptr) return;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (reader == Reader::kGround && !pen.insert) {
      i += PaintPlainRun(p + i, n - i, pen.avatar ? kPlainAvatar : kPlainAnsi);
      if (i == n) break;
    }
    Step(p[i++]);
  }
}

int TerminalCursorRow() { return pen.row; }
int TerminalCursorColumn() { return pen.column; }
uint8_t TerminalAttribute() { return pen.attr; }
