#include "doorio/callerout.h"

#include "platform/cp437.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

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
  bool special[256];   // the bytes a send must look at, for these two
  Escape escape;       // where in an escape sequence the last send stopped
  bool clearParameter; // the parameters so far are exactly "2"
  size_t parameters;   // parameter bytes so far
} out;

// What the last send became; kept between sends so that it is not allocated,
// nor cleared, every time.
struct {
  std::unique_ptr<char[]> bytes;
  size_t room = 0;
} encoded;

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

bool Special(char c) { return out.special[static_cast<unsigned char>(c)]; }

// Follows the escape sequence state over one byte already sent; true when
// that byte ended a clear screen, which the cursor home must follow.
bool Homes(char c) {
  switch (out.escape) {
    case Escape::kNone:
      if (c == kEscape) out.escape = Escape::kEscape;
      return false;
    case Escape::kEscape:
      out.escape = c == '[' ? Escape::kParameters : Escape::kNone;
      out.clearParameter = false;
      out.parameters = 0;
      return false;
    case Escape::kParameters:
      if ((c >= '0' && c <= '9') || c == ';' || c == '?') {
        out.clearParameter = out.parameters == 0 && c == '2';
        ++out.parameters;
        return false;
      }
      out.escape = c == kEscape ? Escape::kEscape : Escape::kNone;
      return c == 'J' && out.clearParameter;
  }
  return false;
}

}  // namespace

void CallerOutputReset(bool ansi, bool utf8) {
  out = {};
  out.ansi = ansi;
  out.utf8 = utf8;
  // ESC and form feed for an ANSI caller, the top half for a UTF-8 one.
  for (int c = 0; c < 256; ++c) out.special[c] = c >= 128 ? utf8 : ansi && (c == kEscape || c == kFormFeed);
}

bool CallerOutputUtf8() { return out.utf8; }

std::string_view EncodeForCaller(std::string_view bytes) {
  if (!out.ansi && !out.utf8) return bytes;
  // Most sends (a colour, a square, a line of text) hold nothing to change.
  const size_t n = bytes.size();
  size_t i = 0;
  if (out.escape == Escape::kNone) {
    while (i < n && !Special(bytes[i])) ++i;
    if (i == n) return bytes;
  }
  // Written through a pointer into room for the worst case (a form feed
  // grows sevenfold): appending byte by byte would cost more than
  // everything else done here.
  const auto& forms = Utf8Forms();
  const size_t room = n * kClearAndHome.size() + kHome.size();
  if (encoded.room < room) {
    encoded.bytes = std::make_unique<char[]>(room);
    encoded.room = room;
  }
  char* const begin = encoded.bytes.get();
  char* to = begin;
  std::memcpy(to, bytes.data(), i);
  to += i;
  while (i < n) {
    // Plain text outside escape sequences goes out in runs.
    if (out.escape == Escape::kNone) {
      size_t j = i;
      while (j < n && !Special(bytes[j])) ++j;
      std::memcpy(to, bytes.data() + i, j - i);
      to += j - i;
      if (j == n) break;
      i = j;
    }
    const char c = bytes[i++];
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 128 && out.utf8) {
      const Utf8Form& f = forms[u - 128];
      to[0] = f.bytes[0];
      to[1] = f.bytes[1];
      to[2] = f.bytes[2];
      to += f.length;
      out.escape = Escape::kNone;
    } else if (!out.ansi) {
      *to++ = c;
    } else if (c == kFormFeed && out.escape == Escape::kNone) {
      std::memcpy(to, kClearAndHome.data(), kClearAndHome.size());
      to += kClearAndHome.size();
    } else {
      *to++ = c;
      if (Homes(c)) {
        std::memcpy(to, kHome.data(), kHome.size());
        to += kHome.size();
      }
    }
  }
  return std::string_view(begin, static_cast<size_t>(to - begin));
}
