#include "doorio/callerin.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "serial/line.h"
#include "serial/serial.h"

namespace {

constexpr uint8_t kEscape = 27;

// What the decoder holds while it waits for the rest.
enum Held : uint8_t {
  kNothing,
  kEscapeAlone,  // ESC: a key of its own unless a sequence follows
  kCsi,          // ESC [, then parameter and intermediate bytes up to a final byte
  kSs3,          // ESC O, then digits and ';', then a final byte
  kConsoleFKey,  // ESC [ [: the Linux console's F1-F5, one letter to come
  kMouse,        // ESC [ M: an X10 mouse report, three coordinate bytes to come
  kCharacter,    // the start of a UTF-8 character
};

KeyDecoderState input;

using State = KeyDecoderState;

void Ready(State& s, char a) { s.ready[s.readyCount++] = {{a, 0}, 1}; }
void ReadyExtended(State& s, uint8_t scan) { s.ready[s.readyCount++] = {{'\0', static_cast<char>(scan)}, 2}; }

void Hold(State& s, Held what, int64_t nowMs) {
  if (s.held == kNothing) s.heldSince = nowMs;
  s.held = what;
}

void Drop(State& s) {
  s.held = kNothing;
  s.heldSince = -1;
  s.partialSize = 0;
  s.mouseLead = false;
}

void GiveUpIfWaitOver(State& s, int64_t nowMs) {
  if (s.held == kNothing || nowMs - s.heldSince < kSequenceWaitMs) return;
  // Nothing more came in time: a lone ESC is the ESC key; a sequence or a
  // character cut short is nothing, and what comes later is keys again.
  const bool escape = s.held == kEscapeAlone;
  Drop(s);
  if (escape) Ready(s, static_cast<char>(kEscape));
}

bool CursorKey(State& s, uint8_t final) {
  static constexpr uint8_t kScan[4] = {kScanUp, kScanDown, kScanRight, kScanLeft};
  if (final < 'A' || final > 'D') return false;
  ReadyExtended(s, kScan[final - 'A']);
  return true;
}

// A keypad key in application mode (ESC O and a letter) as the character on
// its key: the digits, the operators, Enter.
char KeypadCharacter(uint8_t final) {
  if (final >= 'p' && final <= 'y') return static_cast<char>('0' + (final - 'p'));
  if (final >= 'j' && final <= 'o') return "*+,-./"[final - 'j'];
  if (final == 'M') return '\r';
  if (final == 'X') return '=';
  return '\0';
}

void Fresh(State& s, uint8_t byte, int64_t nowMs);

// A sequence cut off by a byte that cannot be in it is dropped whole; the
// byte then counts on its own (an ESC starting the next sequence, an Enter).
void Broken(State& s, uint8_t byte, int64_t nowMs) {
  Drop(s);
  Fresh(s, byte, nowMs);
}

// The next byte of a sequence under way: counted, never kept.
void Counted(State& s) {
  if (s.length <= kLongestKeySequence) ++s.length;
}

bool TooLong(const State& s) { return s.length > kLongestKeySequence; }

void Csi(State& s, uint8_t byte, int64_t nowMs) {
  if (s.length == 2 && byte == 'M') {
    s.held = kMouse;
    s.mouseLeft = 3;
    return;
  }
  if (s.length == 2 && byte == '[') {
    s.held = kConsoleFKey;
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    // Parameters (0x30-0x3F) and intermediates (0x20-0x2F). Only digits and
    // ';' can make a cursor key, as in ESC [ 1 ; 5 C.
    if (!((byte >= '0' && byte <= '9') || byte == ';')) s.arrowForm = false;
    Counted(s);
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    Counted(s);
    const bool key = s.arrowForm && !TooLong(s);
    Drop(s);
    if (key) CursorKey(s, byte);
    return;
  }
  Broken(s, byte, nowMs);
}

void Ss3(State& s, uint8_t byte, int64_t nowMs) {
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    Counted(s);
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    Counted(s);
    const bool key = !TooLong(s);
    Drop(s);
    if (!key || CursorKey(s, byte)) return;
    if (char c = KeypadCharacter(byte)) Ready(s, c);
    return;
  }
  Broken(s, byte, nowMs);
}

void ConsoleFKey(State& s, uint8_t byte, int64_t nowMs) {
  if (byte >= 0x20 && byte <= 0x7E)
    Drop(s);
  else
    Broken(s, byte, nowMs);
}

// X10 mouse: three raw bytes, whatever they are. A UTF-8 terminal may send a
// coordinate past 95 as a two-byte character, so there a byte that can begin
// one takes its continuation byte along.
void Mouse(State& s, uint8_t byte, int64_t nowMs) {
  if (s.mouseLead) {
    s.mouseLead = false;
    if ((byte & 0xC0) == 0x80) {
      if (s.mouseLeft == 0) Drop(s);
      return;
    }
    if (s.mouseLeft == 0) {
      Drop(s);
      Fresh(s, byte, nowMs);
      return;
    }
  }
  --s.mouseLeft;
  s.mouseLead = s.utf8 && byte >= 0xC2 && byte <= 0xDF;
  if (s.mouseLeft == 0 && !s.mouseLead) Drop(s);
}

// One UTF-8 character, taken back to its CP437 byte. A character CP437 does
// not have, or bytes that are not UTF-8, are dropped: a stray byte must not
// turn into some other key. The PC's glyphs for control codes (a typed arrow
// symbol is ESC's glyph) are not taken back to control codes.
void Character(State& s, uint8_t byte, int64_t nowMs) {
  s.partial[s.partialSize++] = static_cast<char>(byte);
  char32_t c = 0;
  size_t used = 0;
  switch (FrontUtf8(std::string_view(s.partial, s.partialSize), &c, &used)) {
    case Utf8Front::kShort:
      Hold(s, kCharacter, nowMs);
      return;
    case Utf8Front::kInvalid:
      // A character's start without its continuation: the start is nothing
      // and the byte that broke it counts on its own. An overlong or
      // out-of-range form is dropped whole.
      if (used < s.partialSize)
        Broken(s, byte, nowMs);
      else
        Drop(s);
      return;
    case Utf8Front::kCharacter:
      break;
  }
  Drop(s);
  const int cp437 = UnicodeToCp437(c);
  if (cp437 >= 128) Ready(s, static_cast<char>(cp437));
}

// A byte with nothing held.
void Fresh(State& s, uint8_t byte, int64_t nowMs) {
  if (byte == kEscape) {
    Hold(s, kEscapeAlone, nowMs);
  } else if (byte >= 128 && s.utf8) {
    Character(s, byte, nowMs);
  } else {
    Ready(s, static_cast<char>(byte));
  }
}

void Escape(State& s, uint8_t byte, int64_t nowMs) {
  if (byte == '[' || byte == 'O') {
    s.held = byte == '[' ? kCsi : kSs3;
    s.length = 2;
    s.arrowForm = true;
    return;
  }
  // ESC before anything else (an Alt key, a second ESC) is ESC.
  Drop(s);
  Ready(s, static_cast<char>(kEscape));
  Fresh(s, byte, nowMs);
}

}  // namespace

bool FeedCallerByte(State& s, uint8_t byte, int64_t nowMs) {
  if (s.readyCount > 0) return false;
  GiveUpIfWaitOver(s, nowMs);
  switch (s.held) {
    case kNothing: Fresh(s, byte, nowMs); break;
    case kEscapeAlone: Escape(s, byte, nowMs); break;
    case kCsi: Csi(s, byte, nowMs); break;
    case kSs3: Ss3(s, byte, nowMs); break;
    case kConsoleFKey: ConsoleFKey(s, byte, nowMs); break;
    case kMouse: Mouse(s, byte, nowMs); break;
    case kCharacter: Character(s, byte, nowMs); break;
  }
  return true;
}

std::string NextCallerKey(State& s, int64_t nowMs) {
  if (s.readyCount == 0) GiveUpIfWaitOver(s, nowMs);
  if (s.readyCount == 0) return "";
  const State::Key key = s.ready[0];
  s.ready[0] = s.ready[1];
  --s.readyCount;
  return std::string(key.bytes, key.size);
}

int CallerBytesHeldFor(const State& s, int64_t nowMs) {
  if (s.held == kNothing) return -1;
  const int64_t left = s.heldSince + kSequenceWaitMs - nowMs;
  return left > 0 ? static_cast<int>(left) : 0;
}

void CallerInputReset(bool utf8) {
  input = {};
  input.utf8 = utf8;
}

// Bytes are taken from the line only until they make a key, so what the line
// still holds is what nobody has read yet. A look takes at most a type-ahead's
// worth: a flood of bytes that make no key leaves the door's wait its turn.
bool CallerKeyWaiting() {
  const int64_t now = TheClock().Milliseconds();
  if (input.readyCount == 0) GiveUpIfWaitOver(input, now);
  for (size_t taken = 0; input.readyCount == 0 && taken < kTypeAheadBytes; ++taken) {
    if (!SerialCharWaiting()) break;
    const int c = SerialReadChar();
    if (c < 0) break;
    FeedCallerByte(input, static_cast<uint8_t>(c), now);
  }
  return input.readyCount > 0;
}

std::string CallerReadKey() {
  if (!CallerKeyWaiting()) return "";
  return NextCallerKey(input, TheClock().Milliseconds());
}

int CallerInputHeldFor() { return CallerBytesHeldFor(input, TheClock().Milliseconds()); }

void CallerInputPurge() {
  bool utf8 = input.utf8;
  CallerInputReset(utf8);
}
