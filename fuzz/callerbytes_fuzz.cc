// The caller's bytes both ways against arbitrary input. The first byte picks
// UTF-8 (bit 0), ANSI (bit 1) and where the input is cut in two (the rest of
// it, quartered, as a position).
// Keys: every key is one byte or a cursor key, and once the wait for a
// sequence's rest is over nothing is held. A well-formed sequence built from
// the bytes after the cut (CSI with any parameter, intermediate and final
// bytes, SS3, X10 mouse, the Linux console's F-keys), sent after the bytes
// before it once their held rest is given up, gives exactly its key (none,
// a cursor key, a keypad character) and leaves nothing held: no key ever
// comes from inside a sequence.
// Output: the same bytes give the same result whether sent whole or in two
// sends; without ANSI or UTF-8 nothing changes; with UTF-8 what goes out is
// UTF-8 throughout. With colours in full, the same, and no colour change that
// goes out leaves a colour to the terminal's default or makes a foreground
// bright by bold alone (up to a change too long to hold, which goes out as it
// came).

#include "doorio/callerin.h"
#include "doorio/callerout.h"
#include "platform/console.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool IsKey(const std::string& key) {
  if (key.size() == 1) return true;
  const uint8_t scan = key.size() == 2 && key[0] == '\0' ? static_cast<uint8_t>(key[1]) : 0;
  return scan == kScanUp || scan == kScanDown || scan == kScanLeft || scan == kScanRight;
}

// Every key waiting at `nowMs`, each checked to be a key at all.
std::string TakeKeys(KeyDecoderState& s, int64_t nowMs) {
  std::string all;
  for (std::string k = NextCallerKey(s, nowMs); !k.empty(); k = NextCallerKey(s, nowMs)) {
    if (!IsKey(k)) abort();
    all += k;
  }
  return all;
}

std::string Feed(KeyDecoderState& s, std::string_view bytes, int64_t nowMs) {
  std::string keys;
  for (char c : bytes) {
    keys += TakeKeys(s, nowMs);
    if (!FeedCallerByte(s, static_cast<uint8_t>(c), nowMs)) abort();
  }
  return keys + TakeKeys(s, nowMs);
}

void CheckKeys(std::string_view first, std::string_view second, bool utf8) {
  KeyDecoderState s;
  s.utf8 = utf8;
  Feed(s, first, 0);
  const int64_t later = kSequenceWaitMs;
  Feed(s, second, later);
  // Whatever is still held is given up on at the next look after the wait.
  const int64_t last = later + kSequenceWaitMs;
  TakeKeys(s, last);
  if (CallerBytesHeldFor(s, last) != -1) abort();
}

struct Sequence {
  std::string bytes;
  std::string key;  // what it stands for: nothing, a cursor key or a character
};

std::string CursorKey(uint8_t final) {
  static constexpr uint8_t kScan[4] = {kScanUp, kScanDown, kScanRight, kScanLeft};
  if (final < 'A' || final > 'D') return "";
  return std::string{'\0', static_cast<char>(kScan[final - 'A'])};
}

void AppendUtf8(std::string& out, unsigned value) {
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else {
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

// A sequence as a terminal sends it, built from `recipe`.
Sequence BuildSequence(std::string_view recipe, bool utf8) {
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < recipe.size() ? static_cast<uint8_t>(recipe[at++]) : 0; };
  Sequence q;
  switch (next() % 4) {
    case 0: {  // CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E
      q.bytes = "\x1b[";
      const int parameters = next() % 40, intermediates = next() % 3;
      bool arrowForm = intermediates == 0;
      for (int i = 0; i < parameters; ++i) {
        const char c = static_cast<char>(0x30 + next() % 16);
        arrowForm = arrowForm && ((c >= '0' && c <= '9') || c == ';');
        q.bytes += c;
      }
      for (int i = 0; i < intermediates; ++i) q.bytes += static_cast<char>(0x20 + next() % 16);
      char final = static_cast<char>(0x40 + next() % 63);
      // ESC [ M and ESC [ [ begin the mouse report and the console's F-keys.
      if (q.bytes.size() == 2 && (final == 'M' || final == '[')) final = '~';
      q.bytes += final;
      if (arrowForm && q.bytes.size() <= kLongestKeySequence) q.key = CursorKey(static_cast<uint8_t>(final));
      break;
    }
    case 1: {  // SS3: digits and ';', then a final byte
      q.bytes = "\x1bO";
      const int parameters = next() % 4;
      for (int i = 0; i < parameters; ++i) q.bytes += "0123456789;"[next() % 11];
      const uint8_t final = static_cast<uint8_t>(0x40 + next() % 63);
      q.bytes += static_cast<char>(final);
      q.key = CursorKey(final);
      if (final >= 'p' && final <= 'y') q.key = std::string(1, static_cast<char>('0' + final - 'p'));
      if (final >= 'j' && final <= 'o') q.key = std::string(1, "*+,-./"[final - 'j']);
      if (final == 'M') q.key = "\r";
      if (final == 'X') q.key = "=";
      break;
    }
    case 2:  // X10 mouse: three bytes, in UTF-8 each a character up to U+07FF
      q.bytes = "\x1b[M";
      for (int i = 0; i < 3; ++i) {
        if (utf8) {
          const unsigned value = next();
          AppendUtf8(q.bytes, (value << 8 | next()) % 0x800);
        } else {
          q.bytes += static_cast<char>(next());
        }
      }
      break;
    default:  // the Linux console's F1-F5
      q.bytes = std::string("\x1b[[") + static_cast<char>(0x20 + next() % 95);
      break;
  }
  return q;
}

void CheckSequence(std::string_view before, std::string_view recipe, bool utf8) {
  KeyDecoderState s;
  s.utf8 = utf8;
  Feed(s, before, 0);
  const int64_t later = kSequenceWaitMs;
  TakeKeys(s, later);
  if (CallerBytesHeldFor(s, later) != -1) abort();
  const Sequence q = BuildSequence(recipe, utf8);
  if (Feed(s, q.bytes, later) != q.key) abort();
  if (CallerBytesHeldFor(s, later) != -1) abort();
}

bool ValidUtf8(std::string_view b) {
  for (size_t i = 0; i < b.size();) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 0;
    if (n == 0 || i + n > b.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

bool Parameter(char c) { return (c >= '0' && c <= '9') || c == ';' || c == '?'; }

// Follows the colour changes in `sent` as a terminal would and aborts where
// one leaves the default colours in force or bold as the only brightness.
void CheckColoursInFull(std::string_view sent) {
  bool bold = false, defaultForeground = true, defaultBackground = true;
  int foreground = 0;  // 30-37 or 90-97 for a basic colour, 0 for another kind
  for (size_t i = sent.find('\x1b'); i != std::string_view::npos; i = sent.find('\x1b', i + 1)) {
    if (i + 1 >= sent.size() || sent[i + 1] != '[') continue;
    size_t k = i + 2;
    while (k < sent.size() && Parameter(sent[k])) ++k;
    if (k == sent.size()) return;
    const std::string_view p = sent.substr(i + 2, k - i - 2);
    if (sent[k] != 'm' || p.find('?') != std::string_view::npos) continue;
    if (k - i > 64) return;  // too long to hold: as it came, from here on anything goes
    int extended = 0;        // as the encoder reads a 38 or 48: -1 for the kind, then its count
    for (size_t at = 0;;) {
      const size_t end = std::min(p.find(';', at), p.size());
      int v = 0;
      for (size_t j = at; j < end; ++j) v = std::min(v * 10 + (p[j] - '0'), 1000);
      if (extended != 0) {
        extended = extended > 0 ? extended - 1 : v == 5 ? 1 : v == 2 ? 3 : 0;
      } else if (v == 0) {
        bold = false;
        defaultForeground = defaultBackground = true;
      } else if (v == 1 || v == 22) {
        bold = v == 1;
      } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
        foreground = v;
        defaultForeground = false;
      } else if (v == 39) {
        defaultForeground = true;
      } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
        defaultBackground = false;
      } else if (v == 49) {
        defaultBackground = true;
      } else if (v == 38 || v == 48) {
        extended = -1;
        if (v == 38) foreground = 0, defaultForeground = false;
        else defaultBackground = false;
      }
      if (end == p.size()) break;
      at = end + 1;
    }
    if (defaultForeground || defaultBackground || (bold && foreground >= 30 && foreground <= 37)) abort();
    i = k;
  }
}

void CheckOutput(std::string_view all, size_t cut, bool ansi, bool utf8, bool explicitColours) {
  CallerOutputReset(ansi, utf8, explicitColours);
  const std::string whole(EncodeForCaller(all));
  CallerOutputReset(ansi, utf8, explicitColours);
  std::string pieces(EncodeForCaller(all.substr(0, cut)));
  pieces += EncodeForCaller(all.substr(cut));
  if (whole != pieces) abort();
  if (!ansi && !utf8 && whole != all) abort();
  if (utf8 && !ValidUtf8(whole)) abort();
  if (ansi && explicitColours) CheckColoursInFull(whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf8 = data[0] & 1, ansi = data[0] & 2;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = std::min<size_t>(data[0] >> 2, bytes.size());
  CheckKeys(bytes.substr(0, cut), bytes.substr(cut), utf8);
  CheckSequence(bytes.substr(0, cut), bytes.substr(cut), utf8);
  CheckOutput(bytes, cut, ansi, utf8, false);
  CheckOutput(bytes, cut, ansi, utf8, true);
  return 0;
}
