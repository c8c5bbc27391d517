#include "doorio/callerin.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "serial/serial.h"

namespace {

constexpr char kEscape = 27;
// Parameter bytes a cursor key or a cursor report may carry: more than this
// is something else, and its bytes go on as typed.
constexpr size_t kLongestSequence = 16;

KeyDecoderState input;

enum class Front { kKey, kHeld, kDropped };

std::string ExtendedKey(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// ESC [ or ESC O, then parameters (digits and ';'), then the final byte.
// Cursor keys become extended keys and cursor reports vanish: a terminal
// sends those only when asked, and a late answer to the door's question at
// start-up must not count as a key. Anything else goes on byte by byte.
Front Escape(const std::string& b, size_t* used, std::string* key) {
  if (b.size() < 2) return Front::kHeld;
  if (b[1] != '[' && b[1] != 'O') return Front::kKey;
  size_t i = 2;
  while (i < b.size() && i < kLongestSequence && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';')) ++i;
  if (i == b.size()) return i < kLongestSequence ? Front::kHeld : Front::kKey;
  const char final = b[i];
  if (final >= 'A' && final <= 'D') {
    static constexpr uint8_t kScan[4] = {kScanUp, kScanDown, kScanRight, kScanLeft};
    *key = ExtendedKey(kScan[final - 'A']);
    *used = i + 1;
    return Front::kKey;
  }
  if (final == 'R' && b[1] == '[' && i > 2) {
    *used = i + 1;
    return Front::kDropped;
  }
  return Front::kKey;
}

// One UTF-8 character, taken back to its CP437 byte. A character CP437 does
// not have, or bytes that are not UTF-8, are dropped: a stray byte must not
// turn into some other key. The PC's glyphs for control codes (a typed arrow
// symbol is ESC's glyph) are not taken back to control codes.
Front Utf8(const std::string& b, size_t* used, std::string* key) {
  char32_t c = 0;
  switch (FrontUtf8(b, &c, used)) {
    case Utf8Front::kShort: return Front::kHeld;
    case Utf8Front::kInvalid: return Front::kDropped;
    case Utf8Front::kCharacter: break;
  }
  int byte = UnicodeToCp437(c);
  if (byte < 128) return Front::kDropped;
  *key = std::string(1, static_cast<char>(byte));
  return Front::kKey;
}

}  // namespace

std::string DecodeCallerKey(KeyDecoderState& s, int64_t nowMs) {
  while (!s.bytes.empty()) {
    const unsigned char first = static_cast<unsigned char>(s.bytes[0]);
    size_t used = 1;
    std::string key(1, s.bytes[0]);
    Front front = Front::kKey;
    if (first == kEscape)
      front = Escape(s.bytes, &used, &key);
    else if (first >= 128 && s.utf8)
      front = Utf8(s.bytes, &used, &key);
    if (front == Front::kHeld) {
      if (s.heldSince < 0) s.heldSince = nowMs;
      if (nowMs - s.heldSince < kSequenceWaitMs) return "";
      // Nothing more came: the bytes stand for themselves (a lone ESC is
      // ESC), or, half a character, for nothing.
      front = first == kEscape ? Front::kKey : Front::kDropped;
      used = 1;
      key = std::string(1, s.bytes[0]);
    }
    s.heldSince = -1;
    s.bytes.erase(0, used);
    if (front == Front::kKey) return key;
  }
  return "";
}

void CallerInputReset(bool utf8) {
  input = {};
  input.utf8 = utf8;
}

void CallerInputUnread(std::string_view bytes) { input.bytes.insert(0, bytes); }

// Bytes are taken from the line only until they make a key, so what the line
// still holds is what nobody has read yet.
bool CallerKeyWaiting() {
  for (;;) {
    if (!input.bytes.empty()) {
      // A key is ready when decoding a copy gives one; the key itself is
      // left for CallerReadKey, which decodes it again the same way.
      KeyDecoderState trial = input;
      if (!DecodeCallerKey(trial, TheClock().Milliseconds()).empty()) return true;
      // What decoding dropped, or began to wait on, is dropped or waited on for good.
      input = std::move(trial);
    }
    if (!SerialCharWaiting()) return false;
    int c = SerialReadChar();
    if (c < 0) return false;
    input.bytes.push_back(static_cast<char>(c));
  }
}

std::string CallerReadKey() {
  if (!CallerKeyWaiting()) return "";
  return DecodeCallerKey(input, TheClock().Milliseconds());
}

int CallerInputHeldFor() {
  if (input.heldSince < 0) return -1;
  int64_t left = input.heldSince + kSequenceWaitMs - TheClock().Milliseconds();
  return left > 0 ? static_cast<int>(left) : 0;
}

void CallerInputPurge() {
  bool utf8 = input.utf8;
  CallerInputReset(utf8);
}
