#include "platform/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// glibc's own CP437 converter, as a second opinion on the upper half; it
// reads bytes 1-31 and 127 as controls, so it has nothing to say there.
TEST(Cp437, UpperHalfAgreesWithIconv) {
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no CP437 here";
  for (int b = 128; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[4] = {};
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1)) << b;
    char32_t expected = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(b)), expected) << "byte " << b;
  }
  iconv_close(cd);
}

TEST(Cp437, LowBytesShowTheirPcGlyphs) {
  const std::u32string glyphs = U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  for (int b = 1; b < 32; ++b) EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(b)), glyphs[b - 1]) << b;
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'⌂');
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(b)), char32_t(b));
  // Landmarks of the upper half, for machines whose iconv lacks CP437.
  EXPECT_EQ(Cp437ToUnicode(0x82), U'é');
  EXPECT_EQ(Cp437ToUnicode(0xC9), U'╔');
  EXPECT_EQ(Cp437ToUnicode(0xDB), U'█');
  EXPECT_EQ(Cp437ToUnicode(0xE1), U'ß');
  EXPECT_EQ(Cp437ToUnicode(0xFE), U'■');
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), b) << "byte " << b;
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);  // the blank of byte 0 is an ordinary space
}

TEST(Cp437, ReverseLookUpOfOtherCharacters) {
  struct Case {
    char32_t ch;
    int byte;
  };
  const Case cases[] = {
      {U'\r', 13},   {U'\n', 10},    {0x7F, 0x7F},  // controls stay themselves
      {U'β', 0xE1},  {U'μ', 0xE6},   {U'Ω', 0xEA},  // twins of CP437's Greek
      {U'€', -1},    {U'中', -1},    {U'ŝ', -1},   {0x1F600, -1},
      {0x10FFFF, -1}, {0x110000, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(UnicodeToCp437(c.ch), c.byte) << std::hex << uint32_t(c.ch);
}

TEST(Cp437, AsciiFallbackIsPrintableAndLooksAlike) {
  for (int b = 0; b < 256; ++b) {
    char a = Cp437ToAscii(static_cast<uint8_t>(b));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "byte " << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(a, b);
    }
  }
  struct Case {
    uint8_t byte;
    char ascii;
  };
  const Case cases[] = {
      {0xC4, '-'}, {0xB3, '|'}, {0xBA, '|'}, {0xDA, '+'}, {0xC9, '+'}, {0xCE, '+'}, {0xCD, '='},
      {0xB0, '#'}, {0xB2, '#'}, {0xDB, '#'}, {0xDF, '#'}, {0x82, 'e'}, {0x80, 'C'}, {0x8E, 'A'},
      {0xA4, 'n'}, {0x1A, '>'}, {0x1B, '<'}, {0x18, '^'}, {0x00, ' '}, {0xFF, ' '},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToAscii(c.byte), c.ascii) << "byte " << int(c.byte);
}

TEST(Cp437, UpperAsciiChangesOnlyTheLettersAToZ) {
  // The bytes either side of each run of letters, and CP437's own letters.
  EXPECT_EQ(UpperAscii(std::string("`az{@AZ[ 1\x84\x8e\xa4")), "`AZ{@AZ[ 1\x84\x8e\xa4");
  EXPECT_EQ(UpperAscii('q'), 'Q');
  EXPECT_EQ(UpperAscii('\x81'), '\x81');
}

}  // namespace

TEST(Cp437, Utf8TextTakenToCp437) {
  struct Case {
    std::string utf8;
    bool ok;
    std::string cp437;
    char32_t lacking;
  };
  const Case cases[] = {
      {"Plain BBS", true, "Plain BBS", 0},
      {"Caf\xC3\xA9 \xE2\x95\x90\xE2\x95\x90 \xC3\x91", true, "Caf\x82 \xCD\xCD \xA5", 0},
      {"", true, "", 0},
      {"Caf\xE9", false, "Caf", 0},              // Latin-1, not UTF-8
      {"\xC0\xA0", false, "", 0},                // an overlong blank
      {"ok\xE2\x95", false, "ok", 0},            // cut short
      {"\xE2\x82\xAC uro", false, "", U'\u20AC'},  // the euro sign: CP437 has none
      {"a\xF0\x9F\x98\x80", false, "a", 0x1F600},  // nor an emoji
  };
  for (const Case& c : cases) {
    std::string out = "old";
    char32_t lacking = 1;
    EXPECT_EQ(Utf8ToCp437(c.utf8, &out, &lacking), c.ok) << c.utf8;
    EXPECT_EQ(out, c.cp437) << c.utf8;
    EXPECT_EQ(lacking, c.lacking) << c.utf8;
  }
}
