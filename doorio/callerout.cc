#include "doorio/callerout.h"

#include "platform/bytes.h"
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr char kEscape = 27;
constexpr char kFormFeed = 12;
constexpr std::string_view kClearAndHome = "\x1b[2J\x1b[H";
constexpr std::string_view kHome = "\x1b[H";

// Escape sequences are followed across sends, since a screen file goes out in
// pieces that may cut one anywhere. Only the clear screen matters, so the
// parameters are only remembered as far as telling "2" from the rest.
enum class Escape : uint8_t { kNone, kEscape, kParameters };

struct Sequence {
  Escape escape = Escape::kNone;  // where in an escape sequence the last byte left off
  bool clearParameter = false;    // the parameters so far are exactly "2"
  uint32_t parameters = 0;        // parameter bytes so far
};

// What each byte becomes: itself, or, for a UTF-8 caller, the UTF-8 form of
// a top-half byte's CP437 character. Up to three bytes, and the count in the
// fourth; worked out once for each way.
using Forms = std::array<std::array<char, 4>, 256>;

Forms MakeForms(bool utf8) {
  Forms table{};
  for (int b = 0; b < 256; ++b) {
    auto& f = table[b];
    const char32_t c = Cp437ToUnicode(static_cast<uint8_t>(b));
    if (b < 128 || !utf8) {
      f = {static_cast<char>(b), 0, 0, 1};
    } else if (c < 0x800) {
      f = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0, 2};
    } else {
      f = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
           static_cast<char>(0x80 | (c & 0x3F)), 3};
    }
  }
  return table;
}

const Forms& FormsFor(bool utf8) {
  static const Forms same = MakeForms(false), translated = MakeForms(true);
  return utf8 ? translated : same;
}

// The colour a terminal has been told, as far as explicit colours need it:
// whether the foreground is bright, and which basic colour it is.
struct Colours {
  int8_t foreground = 7;  // 0-7, or -1 for a colour set another way (38;5;n)
  bool bold = false;      // SGR 1 is on
  bool bright = false;    // the foreground was set by SGR 90-97
};

// A colour change's explicit form depends on nothing but its parameters and
// the colours it meets, and a screen uses a few changes over and over: each
// is worked out once and then taken from here, found by its key (ChangeKey).
struct RememberedChange {
  uint64_t key = 0;  // none while the slot is empty
  Colours after;
  uint8_t sentLength = 0;
  char sent[32];
};
// 512 slots: the few dozen changes of a screen, each with the few colours it
// meets, seldom share one.
constexpr int kRememberedBits = 9;

// An escape sequence is held whole while explicit colours are on, so a colour
// change can be rewritten; one longer than this goes out as it comes.
constexpr size_t kHeldSequence = 64;
constexpr std::string_view kExplicitDefault = "\x1b[0;37;40m";

struct {
  bool ansi;          // clear screens are homed, form feeds made clear screens
  bool utf8;          // bytes above 127 go out as UTF-8
  Sequence sequence;  // the escape sequence the last send left unfinished
  const Forms* forms; // what each byte becomes
  // Explicit colours only:
  bool explicitColours;
  bool primed;        // the first colour has gone out
  bool passing;       // inside a sequence too long to hold: its bytes go out as they come
  std::string held;   // the escape sequence begun and not yet ended, from its ESC
  Colours colours;
  std::array<RememberedChange, 1 << kRememberedBits> remembered;
} out;

// What the last send became; kept between sends so that it is neither
// allocated nor cleared every time.
struct {
  std::unique_ptr<char[]> bytes;
  size_t room = 0;
} encoded;

// One byte's form written at `to`, four bytes at once (room for them is
// always there); returns where the next goes.
[[gnu::always_inline]] inline char* Put(char* to, const std::array<char, 4>& form) {
  uint32_t word;
  std::memcpy(&word, form.data(), 4);
  std::memcpy(to, &word, 4);
  // The count is the word's last byte, on a little-endian machine its top.
  if constexpr (std::endian::native == std::endian::little) return to + (word >> 24);
  return to + static_cast<uint8_t>(form[3]);
}

// `n` bytes through the table to `to`: a word of eight bytes below 128 is
// copied as it is, and the rest go a byte at a time, four to a round.
char* Translate(const char* in, size_t n, const Forms& forms, char* to) {
  constexpr uint64_t kHighs = 0x8080808080808080;
  size_t i = 0;
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, in + i, 8);
    if ((word & kHighs) == 0) {
      std::memcpy(to, &word, 8);
      to += 8;
      i += 8;
      continue;
    }
    for (const size_t stop = i + 8; i < stop; i += 4) {
      to = Put(to, forms[static_cast<unsigned char>(in[i])]);
      to = Put(to, forms[static_cast<unsigned char>(in[i + 1])]);
      to = Put(to, forms[static_cast<unsigned char>(in[i + 2])]);
      to = Put(to, forms[static_cast<unsigned char>(in[i + 3])]);
    }
  }
  for (; i < n; ++i) to = Put(to, forms[static_cast<unsigned char>(in[i])]);
  return to;
}

// Follows a byte inside an escape sequence (or its ESC); true when that byte
// ended a clear screen, which the cursor home must follow.
[[gnu::always_inline]] inline bool Follow(Sequence& s, char c) {
  switch (s.escape) {
    case Escape::kNone:
      if (c == kEscape) s.escape = Escape::kEscape;
      return false;
    case Escape::kEscape:
      // A second ESC starts the sequence over.
      s.escape = c == '[' ? Escape::kParameters : c == kEscape ? Escape::kEscape : Escape::kNone;
      s.clearParameter = false;
      s.parameters = 0;
      return false;
    case Escape::kParameters:
      if ((c >= '0' && c <= '9') || c == ';' || c == '?') {
        s.clearParameter = s.parameters == 0 && c == '2';
        ++s.parameters;
        return false;
      }
      s.escape = c == kEscape ? Escape::kEscape : Escape::kNone;
      return c == 'J' && s.clearParameter;
  }
  return false;
}

// Looks for a clear screen or a form feed, which most sends, colour codes and
// all, do not hold. True when one is there; otherwise the sequence state is
// moved on past `bytes`.
bool AnsiNeedsChange(std::string_view bytes) {
  Sequence s = out.sequence;
  // Without a form feed or a J nothing can change, and only the bytes from
  // the last ESC on (or, without one, those that finish a sequence begun
  // earlier) decide where the next send starts: art, with an ESC every few
  // bytes, is passed over at the speed of memchr.
  const char* const data = bytes.data();
  const size_t n = bytes.size();
  if (!std::memchr(data, kFormFeed, n) && !std::memchr(data, 'J', n)) {
    const char* last = FindLastByte(data, n, kEscape);
    size_t from = last ? static_cast<size_t>(last - data) : 0;
    if (last) s = Sequence{};
    for (size_t i = from; i < n && (last || s.escape != Escape::kNone); ++i) Follow(s, data[i]);
    out.sequence = s;
    return false;
  }
  for (char c : bytes) {
    if (s.escape == Escape::kNone) {
      if (c == kFormFeed) return true;
      if (c == kEscape) s.escape = Escape::kEscape;
    } else if (Follow(s, c)) {
      return true;
    }
  }
  out.sequence = s;
  return false;
}

// The number a parameter of a colour change spells (an empty one is 0), or
// -1 when it is not a plain number; numbers past any colour's stop at 1000.
int ParameterValue(std::string_view p) {
  int v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return -1;
    v = std::min(v * 10 + (c - '0'), 1000);
  }
  return v;
}

// A colour change (the parameters between "ESC[" and "m") as the explicit
// form says it: a reset and a default colour made light grey on black, a
// foreground made bright by bold sent as the bright colour itself. Other
// parameters go on as they are; `to` has room for eight bytes per byte in
// and eleven more.
char* ExplicitColourChange(std::string_view parameters, Colours& c, char* to) {
  std::memcpy(to, "\x1b[", 2);
  to += 2;
  char* const first = to;
  auto addPart = [&](std::string_view part) {
    if (to != first) *to++ = ';';
    std::memcpy(to, part.data(), part.size());
    to += part.size();
  };
  bool foregroundDue = false;
  // The foreground as bold and the colour make it, due at the end of the
  // change or before a 38/48, whose own parameters would swallow it.
  auto addForeground = [&] {
    if (foregroundDue && c.foreground >= 0) {
      const char code[2] = {(c.bold || c.bright) ? '9' : '3', static_cast<char>('0' + c.foreground)};
      addPart(std::string_view(code, 2));
    }
    foregroundDue = false;
  };
  // After a 38 or 48: -1 while the kind of colour is next, then how many of
  // its parameters are still to be copied as they are.
  int extendedLeft = 0;
  size_t at = 0;
  for (;;) {
    const size_t end = std::min(parameters.find(';', at), parameters.size());
    const std::string_view p = parameters.substr(at, end - at);
    const int v = ParameterValue(p);
    if (extendedLeft != 0) {
      addPart(p);
      // Kind 5 is followed by one more parameter (the index), kind 2 by three.
      extendedLeft = extendedLeft > 0 ? extendedLeft - 1 : v == 5 ? 1 : v == 2 ? 3 : 0;
    } else if (v == 0) {
      addPart("0;37;40");
      c = Colours{};
      foregroundDue = false;
    } else if (v == 1 || v == 22) {
      addPart(p);
      c.bold = v == 1;
      foregroundDue = true;
    } else if ((v >= 30 && v <= 37) || v == 39) {
      c.foreground = static_cast<int8_t>(v == 39 ? 7 : v - 30);
      c.bright = false;
      foregroundDue = true;
    } else if (v >= 90 && v <= 97) {
      c.foreground = static_cast<int8_t>(v - 90);
      c.bright = true;
      foregroundDue = true;
    } else if (v == 49) {
      addPart("40");
    } else if (v == 38 || v == 48) {
      addForeground();
      addPart(p);
      extendedLeft = -1;
      if (v == 38) {
        c.foreground = -1;
        foregroundDue = false;
      }
    } else {
      addPart(p);
    }
    if (end == parameters.size()) break;
    at = end + 1;
  }
  addForeground();
  *to++ = 'm';
  return to;
}

char* Append(char* to, std::string_view bytes) {
  std::memcpy(to, bytes.data(), bytes.size());
  return to + bytes.size();
}

// Text from `i` through the table, up to the next ESC or form feed, or to
// the end of the send; `i` is left on the byte that stopped it.
char* PutText(const char* in, size_t n, size_t& i, const Forms& forms, char* to) {
  for (; i < n; ++i) {
    const unsigned char u = static_cast<unsigned char>(in[i]);
    if (u == kEscape || u == kFormFeed) break;
    to = Put(to, forms[u]);
  }
  return to;
}

bool SequenceParameter(char c) { return (c >= '0' && c <= '9') || c == ';' || c == '?'; }

// What finds a colour change where it is remembered: its parameters, up to
// seven bytes, the first in the lowest byte and zeros after the last (no
// parameter byte is zero), and the colours it meets in the top byte.
uint64_t ChangeKey(uint64_t parameters, const Colours& c) {
  return parameters | static_cast<uint64_t>((c.foreground + 1) * 4 + c.bold * 2 + c.bright + 1) << 56;
}

// The key of a colour change with these parameters, 0 for one too long to
// remember.
uint64_t ChangeKey(std::string_view parameters, const Colours& c) {
  if (parameters.size() > 7) return 0;
  uint64_t word = 0;
  for (size_t i = 0; i < parameters.size(); ++i) word |= uint64_t{static_cast<uint8_t>(parameters[i])} << (8 * i);
  return ChangeKey(word, c);
}

RememberedChange& SlotFor(uint64_t key) {
  return out.remembered[(key * 0x9E3779B97F4A7C15) >> (64 - kRememberedBits)];
}

// A remembered change's explicit form at `to`, the colours moved on as it
// moves them; nullptr when the change with this key is not remembered.
char* PutRemembered(uint64_t key, char* to) {
  const RememberedChange& r = SlotFor(key);
  if (key == 0 || r.key != key) return nullptr;
  // The whole slot is copied, which the room for the encoded bytes allows.
  std::memcpy(to, r.sent, sizeof r.sent);
  out.colours = r.after;
  return to + r.sentLength;
}

// A colour change (no '?' among its parameters) in its explicit form, for
// the colours in force, which it moves on; remembered where it can be.
char* ColourChange(std::string_view parameters, uint64_t key, char* to) {
  char* const end = ExplicitColourChange(parameters, out.colours, to);
  const std::string_view sent(to, static_cast<size_t>(end - to));
  RememberedChange& r = SlotFor(key);
  if (key != 0 && sent.size() <= sizeof r.sent) {
    r.key = key;
    r.after = out.colours;
    r.sentLength = static_cast<uint8_t>(sent.size());
    std::memcpy(r.sent, sent.data(), sent.size());
  }
  return end;
}

// How many of the eight bytes in `word` (the first in its lowest byte) are
// parameter bytes before the first that is not, 8 for all of them. Each
// byte is tested at once, without a branch: below 128, its low seven bits
// 0x30-0x39, 0x3B or 0x3F (adding to a byte of at most 0x7F never carries
// into the next).
int LeadingParameters(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101, kTops = kOnes * 0x80, kLows = kOnes * 0x7F;
  const uint64_t low = word & kLows;
  const uint64_t digits = (low + kOnes * (0x80 - 0x30)) & ~(low + kOnes * (0x80 - 0x3A));
  const uint64_t semicolons = ~((low ^ kOnes * ';') + kLows), questions = ~((low ^ kOnes * '?') + kLows);
  const uint64_t parameters = (digits | semicolons | questions) & ~word & kTops;
  return std::countr_zero(~parameters & kTops) / 8;
}

// A control sequence at its end (`whole`, from the ESC to the final byte): a
// colour change said again explicitly, anything else sent as it is, and a
// clear screen followed by cursor home.
char* EndSequence(std::string_view whole, char* to) {
  const char final = whole.back();
  const std::string_view parameters = whole.substr(2, whole.size() - 3);
  if (final == 'm') {
    const uint64_t key = ChangeKey(parameters, out.colours);
    if (char* const end = PutRemembered(key, to)) return end;
    if (parameters.find('?') == std::string_view::npos) return ColourChange(parameters, key, to);
  }
  to = Append(to, whole);
  if (final == 'J' && parameters == "2") to = Append(to, kHome);
  return to;
}

// Text and the control sequences whole in the send, from `at` on, until the
// send ends or an ESC begins a sequence that does not end in it, which `at`
// is left on.
char* PutWhole(const char* in, size_t n, size_t& at, const Forms& forms, char* to) {
  size_t i = at;
  while (i < n) {
    to = PutText(in, n, i, forms, to);
    if (i == n) break;
    if (in[i] == kFormFeed) {
      to = Append(to, kClearAndHome);
      ++i;
      continue;
    }
    if (i + 1 < n && in[i + 1] == '[') {
      // Most are colour changes met before, with up to seven parameters:
      // the eight bytes after the "ESC[" tell them at once.
      if (std::endian::native == std::endian::little && i + 10 <= n) {
        uint64_t word;
        std::memcpy(&word, in + i + 2, 8);
        const int length = LeadingParameters(word);
        if (length < 8 && in[i + 2 + length] == 'm') {
          const uint64_t parameters = word & ((uint64_t{1} << (8 * length)) - 1);
          if (char* const end = PutRemembered(ChangeKey(parameters, out.colours), to)) {
            to = end;
            i += static_cast<size_t>(length) + 3;
            continue;
          }
        }
      }
      const size_t limit = std::min(n, i + kHeldSequence);
      size_t k = i + 2;
      while (k < limit && SequenceParameter(in[k])) ++k;
      if (k < limit && static_cast<unsigned char>(in[k]) < 128 && in[k] != kEscape) {
        to = EndSequence(std::string_view(in + i, k + 1 - i), to);
        i = k + 1;
        continue;
      }
    }
    break;
  }
  at = i;
  return to;
}

// The explicit-colour form of EncodeForCaller: each escape sequence is held
// until its last byte, so that colour changes can be said again explicitly;
// clear screens are homed and form feeds made clear screens as for any ANSI
// caller, and text goes through the table.
std::string_view EncodeExplicit(std::string_view bytes) {
  const char* const in = bytes.data();
  const size_t n = bytes.size();
  const size_t room =
      (n + out.held.size()) * 8 + kExplicitDefault.size() + kClearAndHome.size() + sizeof RememberedChange::sent + 16;
  if (encoded.room < room) {
    encoded.bytes = std::make_unique_for_overwrite<char[]>(room);
    encoded.room = room;
  }
  char* const begin = encoded.bytes.get();
  char* to = begin;
  if (!out.primed && n > 0) {
    to = Append(to, kExplicitDefault);
    out.colours = Colours{};
    out.primed = true;
  }
  const Forms& forms = *out.forms;
  std::string& held = out.held;
  for (size_t i = 0; i < n;) {
    const char c = in[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (held.empty() && !out.passing) {
      to = PutWhole(in, n, i, forms, to);
      if (i == n) break;
      held.push_back(kEscape);
      ++i;
      continue;
    }
    // A top-half byte is a character, which ends the sequence it interrupts.
    if (u >= 128) {
      to = Append(to, held);
      held.clear();
      out.passing = false;
      continue;
    }
    ++i;
    if (out.passing) {
      // Too long to hold: its bytes go as they come, up to its last.
      if (c == kEscape) {
        out.passing = false;
        held.push_back(kEscape);
      } else {
        *to++ = c;
        if (!SequenceParameter(c)) out.passing = false;
      }
      continue;
    }
    if (held.size() == 1) {
      // After the ESC: a control sequence, a second ESC that starts over, or
      // a two-byte sequence.
      if (c == '[') {
        held.push_back(c);
      } else if (c == kEscape) {
        to = Append(to, held);
      } else {
        to = Append(to, held);
        *to++ = c;
        held.clear();
      }
      continue;
    }
    if (SequenceParameter(c)) {
      if (held.size() < kHeldSequence) {
        held.push_back(c);
      } else {
        to = Append(to, held);
        *to++ = c;
        held.clear();
        out.passing = true;
      }
      continue;
    }
    if (c == kEscape) {
      to = Append(to, held);
      held.assign(1, kEscape);
      continue;
    }
    held.push_back(c);
    to = EndSequence(held, to);
    held.clear();
  }
  return std::string_view(begin, static_cast<size_t>(to - begin));
}

}  // namespace

void CallerOutputReset(bool ansi, bool utf8, bool explicitColours) {
  out = {};
  out.ansi = ansi;
  out.utf8 = utf8;
  out.forms = &FormsFor(utf8);
  out.explicitColours = ansi && explicitColours;
}

bool CallerOutputUtf8() { return out.utf8; }

std::string_view EncodeForCaller(std::string_view bytes) {
  if (!out.ansi && !out.utf8) return bytes;
  if (out.explicitColours) return EncodeExplicit(bytes);
  // Clear screens and form feeds are few: a send without one is, for a
  // CP437 caller, sent as it is, and, for a UTF-8 caller, only translated,
  // byte by byte through the table with no escape sequence to follow.
  const bool clears = out.ansi && AnsiNeedsChange(bytes);
  if (!clears && !out.utf8) return bytes;
  const char* const in = bytes.data();
  const size_t n = bytes.size();
  // Written through a pointer into room for the worst case (a form feed
  // grows sevenfold): appending byte by byte would cost more than
  // everything else done here.
  const size_t room = n * kClearAndHome.size() + kHome.size();
  if (encoded.room < room) {
    encoded.bytes = std::make_unique_for_overwrite<char[]>(room);
    encoded.room = room;
  }
  const Forms& forms = *out.forms;
  if (!clears) {
    char* const to = Translate(in, n, forms, encoded.bytes.get());
    return std::string_view(encoded.bytes.get(), static_cast<size_t>(to - encoded.bytes.get()));
  }
  Sequence s = out.sequence;
  char* const begin = encoded.bytes.get();
  char* to = begin;
  for (size_t i = 0; i < n;) {
    if (s.escape == Escape::kNone) {
      // Text (a send gets here only for an ANSI caller, whose ESCs and form
      // feeds are looked at).
      to = PutText(in, n, i, forms, to);
      if (i == n) break;
      if (in[i++] == kFormFeed) {
        std::memcpy(to, kClearAndHome.data(), kClearAndHome.size());
        to += kClearAndHome.size();
      } else {
        *to++ = kEscape;
        s.escape = Escape::kEscape;
      }
      continue;
    }
    // A top-half byte is a character, which ends the sequence it interrupts.
    const char c = in[i];
    if (static_cast<unsigned char>(c) >= 128) {
      s.escape = Escape::kNone;
      continue;
    }
    ++i;
    *to++ = c;
    if (Follow(s, c)) {
      std::memcpy(to, kHome.data(), kHome.size());
      to += kHome.size();
    }
  }
  out.sequence = s;
  return std::string_view(begin, static_cast<size_t>(to - begin));
}
