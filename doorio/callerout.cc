#include "doorio/callerout.h"

#include "platform/cp437.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kEscape = 27;
constexpr char kFormFeed = 12;
constexpr std::string_view kClearAndHome = "\x1b[2J\x1b[H";
constexpr std::string_view kHome = "\x1b[H";

// Escape sequences are followed across sends, since a screen file goes out in
// pieces that may cut one anywhere. Only the clear screen matters, so the
// parameters are only remembered as far as telling "2" from the rest.
enum class Escape : uint8_t { kNone, kEscape, kParameters };

struct {
  bool ansi;           // clear screens are homed, form feeds made clear screens
  bool utf8;           // bytes above 127 go out as UTF-8
  Escape escape;       // where in an escape sequence the last send stopped
  bool clearParameter; // the parameters so far are exactly "2"
  size_t parameters;   // parameter bytes so far
} out;

struct Utf8Form {
  char bytes[3];
  uint8_t length;
};

// The UTF-8 forms of bytes 128-255, worked out once.
const std::array<Utf8Form, 128>& Utf8Forms() {
  static const std::array<Utf8Form, 128> forms = [] {
    std::array<Utf8Form, 128> table{};
    for (int b = 128; b < 256; ++b) {
      char32_t c = Cp437ToUnicode(static_cast<uint8_t>(b));
      Utf8Form& f = table[b - 128];
      if (c < 0x800) {
        f.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        f.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        f.length = 2;
      } else {
        f.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        f.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        f.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        f.length = 3;
      }
    }
    return table;
  }();
  return forms;
}

// True for a byte that this send must look at: ESC and form feed for an ANSI
// caller, the top half for a UTF-8 one.
bool Special(unsigned char c) {
  if (c >= 128) return out.utf8;
  return out.ansi && (c == kEscape || c == kFormFeed);
}

// Follows the escape sequence state over one byte already written to `to`.
void Track(char c, std::string& to) {
  switch (out.escape) {
    case Escape::kNone:
      if (c == kEscape) out.escape = Escape::kEscape;
      return;
    case Escape::kEscape:
      out.escape = c == '[' ? Escape::kParameters : Escape::kNone;
      out.clearParameter = false;
      out.parameters = 0;
      return;
    case Escape::kParameters:
      if ((c >= '0' && c <= '9') || c == ';' || c == '?') {
        out.clearParameter = out.parameters == 0 && c == '2';
        ++out.parameters;
        return;
      }
      if (c == 'J' && out.clearParameter) to.append(kHome);
      out.escape = c == kEscape ? Escape::kEscape : Escape::kNone;
      return;
  }
}

}  // namespace

void CallerOutputReset(bool ansi, bool utf8) {
  out = {};
  out.ansi = ansi;
  out.utf8 = utf8;
}

bool CallerOutputUtf8() { return out.utf8; }

std::string_view EncodeForCaller(std::string_view bytes, std::string& scratch) {
  if (!out.ansi && !out.utf8) return bytes;
  // Most sends (a colour, a square, a line of text) hold nothing to change.
  if (out.escape == Escape::kNone) {
    size_t i = 0;
    while (i < bytes.size() && !Special(static_cast<unsigned char>(bytes[i]))) ++i;
    if (i == bytes.size()) return bytes;
  }
  const auto& forms = Utf8Forms();
  scratch.clear();
  scratch.reserve(bytes.size() + bytes.size() / 2 + 8);
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    // Plain text outside escape sequences goes out in runs.
    if (out.escape == Escape::kNone) {
      size_t j = i;
      while (j < n && !Special(static_cast<unsigned char>(bytes[j]))) ++j;
      scratch.append(bytes.data() + i, j - i);
      if (j == n) break;
      i = j;
    }
    const char c = bytes[i++];
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 128 && out.utf8) {
      const Utf8Form& f = forms[u - 128];
      scratch.append(f.bytes, f.length);
      out.escape = Escape::kNone;
    } else if (!out.ansi) {
      scratch.push_back(c);
    } else if (c == kFormFeed && out.escape == Escape::kNone) {
      scratch.append(kClearAndHome);
    } else {
      scratch.push_back(c);
      Track(c, scratch);
    }
  }
  return scratch;
}
