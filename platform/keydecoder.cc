#include "platform/keydecoder.h"

#include "platform/cp437.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

// PC scan codes of the keys the door cares about.
constexpr uint8_t kF1 = 59, kF6 = 64, kF11 = 133, kF12 = 134;
constexpr uint8_t kHome = 71, kPgUp = 73, kEnd = 79, kPgDn = 81, kIns = 82, kDel = 83;
constexpr uint8_t kShiftTab = 15;

LocalKey Char(uint8_t ch) { return LocalKey{ch, 0, false}; }
LocalKey Scan(uint8_t scan) { return LocalKey{0, scan, false}; }

// The scan code a PC reports for Alt with this key, or 0 when Alt+key is
// not a key the door knows.
uint8_t AltScan(uint8_t byte) {
  static constexpr uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                           36, 37, 38, 50, 49, 24, 25, 16, 19,
                                           31, 20, 22, 47, 17, 45, 21, 44};
  if (byte >= 'a' && byte <= 'z') return kLetters[byte - 'a'];
  if (byte >= 'A' && byte <= 'Z') return kLetters[byte - 'A'];
  if (byte >= '1' && byte <= '9') return static_cast<uint8_t>(120 + byte - '1');
  if (byte == '0') return 129;
  if (byte == '-') return 130;
  if (byte == '=') return 131;
  return 0;
}

void Clear(KeyDecoder& d) {
  d.count = 0;
  d.overlong = false;
}

void Hold(KeyDecoder& d, uint8_t byte) {
  if (d.count < static_cast<int>(sizeof d.held))
    d.held[d.count++] = byte;
  else
    d.overlong = true;
}

// A byte with nothing held before it.
void FeedFresh(KeyDecoder& d, uint8_t byte, std::vector<LocalKey>& out) {
  if (byte == kEsc) {
    Hold(d, byte);
  } else if (byte < 0x80) {
    // NUL would read as the lead byte of an extended key, so it is no key.
    // Terminals send DEL for Backspace; the door expects the PC's 8.
    if (byte == 0x7F)
      out.push_back(Char(8));
    else if (byte != 0)
      out.push_back(Char(byte));
  } else if (!d.utf8) {
    if (uint8_t scan = AltScan(byte & 0x7F)) out.push_back(LocalKey{0, scan, true});
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    Hold(d, byte);
  }
  // Anything else is a stray UTF-8 byte and means nothing.
}

// The key for a ~-style number: ESC [ n ~ (and rxvt's ^ $ @ variants).
uint8_t TildeKey(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 23: return kF11;
    case 24: return kF12;
    default: break;
  }
  if (n >= 11 && n <= 15) return static_cast<uint8_t>(kF1 + n - 11);
  if (n >= 17 && n <= 21) return static_cast<uint8_t>(kF6 + n - 17);
  return 0;
}

// Reads a complete CSI or SS3 sequence: `params` are the bytes between the
// introducer and `final`. Only the first number counts: the rest are
// modifiers (Shift, Ctrl), which the PC keys here do not tell apart.
bool DecodeSequence(bool csi, const uint8_t* params, int length, uint8_t final, LocalKey* key) {
  int n = 0;
  for (int i = 0; i < length; ++i) {
    uint8_t p = params[i];
    if (p == ';') break;
    if (p < '0' || p > '9') return false;  // private markers, intermediates
    if (n < 1000) n = n * 10 + (p - '0');
  }
  switch (final) {
    case 'A': case 'a': *key = Scan(kScanUp); return true;
    case 'B': case 'b': *key = Scan(kScanDown); return true;
    case 'C': case 'c': *key = Scan(kScanRight); return true;
    case 'D': case 'd': *key = Scan(kScanLeft); return true;
    case 'H': *key = Scan(kHome); return true;
    case 'F': *key = Scan(kEnd); return true;
    case 'P': case 'Q': case 'R': case 'S':
      *key = Scan(static_cast<uint8_t>(kF1 + final - 'P'));
      return true;
    default: break;
  }
  if (csi) {
    if (final == 'Z') {
      *key = Scan(kShiftTab);
      return true;
    }
    if (final == '~' || final == '^' || final == '$' || final == '@') {
      uint8_t scan = TildeKey(n);
      *key = Scan(scan);
      return scan != 0;
    }
    return false;
  }
  // The keypad in application mode, left on by some earlier program.
  if (final == 'M') {
    *key = Char('\r');
    return true;
  }
  if (final >= 'j' && final <= 'y') {
    *key = Char(static_cast<uint8_t>("*+,-./0123456789"[final - 'j']));
    return true;
  }
  return false;
}

// A byte after a held ESC.
void FeedEscape(KeyDecoder& d, uint8_t byte, std::vector<LocalKey>& out) {
  if (d.count == 1) {
    if (byte == '[' || byte == 'O') {
      Hold(d, byte);
      return;
    }
    Clear(d);
    if (uint8_t scan = AltScan(byte)) {
      out.push_back(LocalKey{0, scan, true});
      return;
    }
    out.push_back(Char(kEsc));
    FeedFresh(d, byte, out);
    return;
  }
  // Inside a sequence a control byte means the sequence was cut short; the
  // byte itself (often a new ESC) still counts.
  if (byte < 0x20 || byte > 0x7E) {
    Clear(d);
    FeedFresh(d, byte, out);
    return;
  }
  const bool csi = d.held[1] == '[';
  if (csi && d.count == 2 && byte == '[') {  // Linux console: ESC [ [ A..E
    Hold(d, byte);
    return;
  }
  if (csi && d.count == 3 && d.held[2] == '[') {
    Clear(d);
    if (byte >= 'A' && byte <= 'E') out.push_back(Scan(static_cast<uint8_t>(kF1 + byte - 'A')));
    return;
  }
  // Parameter and intermediate bytes; rxvt ends its shifted keys with '$',
  // which no other key sequence uses, so there it is the final byte.
  if (byte < 0x40 && !(csi && byte == '$')) {
    Hold(d, byte);
    return;
  }
  LocalKey key;
  bool known = !d.overlong && DecodeSequence(csi, d.held + 2, d.count - 2, byte, &key);
  Clear(d);
  if (known) out.push_back(key);
}

// A byte after the lead byte of a UTF-8 character.
void FeedUtf8(KeyDecoder& d, uint8_t byte, std::vector<LocalKey>& out) {
  if ((byte & 0xC0) != 0x80) {
    Clear(d);
    FeedFresh(d, byte, out);
    return;
  }
  Hold(d, byte);
  const uint8_t lead = d.held[0];
  const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (d.count < length) return;
  char32_t ch = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) ch = (ch << 6) | (d.held[i] & 0x3F);
  Clear(d);
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kLeast[length] || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return;
  // A glyph that lands on a control code (a pasted arrow, say) would reach
  // the door as a Ctrl key, so only printable bytes come through.
  int byte437 = UnicodeToCp437(ch);
  if (byte437 >= 0x20 && byte437 != 0x7F) out.push_back(Char(static_cast<uint8_t>(byte437)));
}

}  // namespace

void KeyDecoderReset(KeyDecoder& decoder, bool utf8) {
  Clear(decoder);
  decoder.utf8 = utf8;
}

void KeyDecoderFeed(KeyDecoder& decoder, uint8_t byte, std::vector<LocalKey>& out) {
  if (decoder.count == 0)
    FeedFresh(decoder, byte, out);
  else if (decoder.held[0] == kEsc)
    FeedEscape(decoder, byte, out);
  else
    FeedUtf8(decoder, byte, out);
}

void KeyDecoderFlush(KeyDecoder& decoder, std::vector<LocalKey>& out) {
  if (decoder.count == 1 && decoder.held[0] == kEsc)
    out.push_back(Char(kEsc));
  else if (decoder.count == 2 && decoder.held[0] == kEsc && decoder.held[1] == 'O')
    out.push_back(LocalKey{0, AltScan('O'), true});
  Clear(decoder);
}

bool KeyDecoderPending(const KeyDecoder& decoder) { return decoder.count > 0; }
