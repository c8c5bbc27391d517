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
// colour change, the commonest sequence by far, is applied on the spot.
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
          i += PaintPlainRun(p + i, n - i, pen.avatar ? kPlainAvatar : kPlainAnsi);
          if (i == n) break;
        }
        const uint8_t b = p[i];
        if (b == kEscape) {
          if (const size_t taken = AnsiColour(p + i, n - i)) {
            i += taken;
            break;
          }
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
