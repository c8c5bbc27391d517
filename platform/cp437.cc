#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// What a PC shows for each byte. Byte 0 is a blank cell; 1-31 and 127 are
// the glyphs the video card draws for them rather than control codes.
constexpr char32_t kToUnicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Nearest plain ASCII for each byte, eight to a string. Every entry is a
// printable character so a console without UTF-8 never shows raw controls.
constexpr const char* kToAscii[32] = {
    " @@****o", "#o#mfdd*", "><|!PS-|", "^v><L-^v",  // 00-1F: the PC glyphs
    " !\"#$%&'", "()*+,-./", "01234567", "89:;<=>?",  // 20
    "@ABCDEFG", "HIJKLMNO", "PQRSTUVW", "XYZ[\\]^_",  // 40
    "`abcdefg", "hijklmno", "pqrstuvw", "xyz{|}~^",  // 60, and the house
    "Cueaaaac", "eeeiiiAA", "EaAooouu", "yOUcLYPf",  // 80
    "aiounNao", "?--%%!<>", "###|++++", "++|+++++",  // A0
    "++++-+++", "+++++=++", "++++++++", "+++#####",  // C0
    "aBGpSsut", "FOOd8fen", "=+><()/~", "o..vn2# ",  // E0
};

// Other spellings of a few glyphs (Greek letters and their symbol twins)
// that a sysop's keyboard or an editor may produce instead.
constexpr std::pair<char32_t, uint8_t> kAlternates[] = {
    {0x03B2, 0xE1},  // Greek beta, drawn as the sharp s
    {0x03BC, 0xE6},  // Greek mu, twin of the micro sign
    {0x2126, 0xEA},  // ohm sign
    {0x2211, 0xE4},  // n-ary sum
    {0x2205, 0xED},  // empty set
    {0x2208, 0xEE},  // element of
};

using ReverseEntry = std::pair<char32_t, uint8_t>;
constexpr int kReverseCount = 31 + 129 + std::size(kAlternates);

// The glyphs of bytes 1-31 and 127-255 with the alternates, sorted by code
// point for binary search.
const std::array<ReverseEntry, kReverseCount>& ReverseTable() {
  static const auto table = [] {
    std::array<ReverseEntry, kReverseCount> t{};
    int n = 0;
    for (int b = 1; b < 32; ++b) t[n++] = {kToUnicode[b], static_cast<uint8_t>(b)};
    for (int b = 127; b < 256; ++b) t[n++] = {kToUnicode[b], static_cast<uint8_t>(b)};
    for (const auto& alt : kAlternates) t[n++] = alt;
    std::sort(t.begin(), t.begin() + n);
    return t;
  }();
  return table;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return kToUnicode[byte]; }

int UnicodeToCp437(char32_t ch) {
  // Controls stay themselves: text such as "\r\n" means the same in both.
  if (ch <= 0x7F) return static_cast<int>(ch);
  const auto& table = ReverseTable();
  auto it = std::lower_bound(table.begin(), table.end(), ReverseEntry{ch, 0});
  if (it != table.end() && it->first == ch) return it->second;
  return -1;
}

Utf8Front FrontUtf8(std::string_view bytes, char32_t* ch, size_t* used) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const size_t length = lead < 0x80                   ? 1
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  *used = 1;
  if (length == 0) return Utf8Front::kInvalid;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return Utf8Front::kShort;
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return Utf8Front::kInvalid;
    c = (c << 6) | (next & 0x3F);
  }
  *used = length;
  static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF) return Utf8Front::kInvalid;
  *ch = c;
  return Utf8Front::kCharacter;
}

bool Utf8ToCp437(std::string_view text, std::string* out, char32_t* lacking) {
  out->clear();
  if (lacking) *lacking = 0;
  for (size_t at = 0; at < text.size();) {
    char32_t ch = 0;
    size_t used = 0;
    if (FrontUtf8(text.substr(at), &ch, &used) != Utf8Front::kCharacter) return false;
    const int byte = UnicodeToCp437(ch);
    if (byte < 0) {
      if (lacking) *lacking = ch;
      return false;
    }
    out->push_back(static_cast<char>(byte));
    at += used;
  }
  return true;
}

char Cp437ToAscii(uint8_t byte) { return kToAscii[byte / 8][byte % 8]; }

bool IsTerminalControl(uint8_t byte) { return byte < 32 || byte == 127 || byte == 0x9B; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string text) {
  for (char& c : text) c = UpperAscii(c);
  return text;
}
