/*
 * Feeds byte strings to the key decoder and compares the keys that come out. One table serves two
 * tests: first each row gets a fresh decoder, then the rows of one mode run through a single
 * decoder, which shows up state left behind. A last test watches the decoder between bytes,
 * checking when it is holding some and what a flush in mid-sequence does to those that follow.
 */
#include "platform/keydecoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// googletest finds this by argument-dependent lookup, so it stays outside the unnamed namespace.
// The casts make the bytes print as numbers: Alt-C shows as "Alt {0,46}".
static void PrintTo(const LocalKey& key, std::ostream* os) {
  *os << (key.alt ? "Alt " : "") << "{" << int(key.ch) << "," << int(key.scan) << "}";
}

namespace {

// Shorthands for the three shapes of key: a character with scan code 0, a scan code with character
// 0, and the latter with Alt set.
LocalKey C(uint8_t ch) { return LocalKey{ch, 0, false}; }
LocalKey S(uint8_t scan) { return LocalKey{0, scan, false}; }
LocalKey A(uint8_t scan) { return LocalKey{0, scan, true}; }

const LocalKey kEscape = C(27);
// Spelt out as numbers, not shared with the decoder's constants, so a changed constant there fails
// here.
const LocalKey kUp = S(72), kDown = S(80), kLeft = S(75), kRight = S(77);
const LocalKey kHome = S(71), kEnd = S(79), kPgUp = S(73), kPgDn = S(81), kIns = S(82), kDel = S(83);
// The scan codes are not in one run: F1 to F10 are 59 to 68, while F11 and F12 are 133 and 134.
LocalKey F(int n) { return S(static_cast<uint8_t>(n <= 10 ? 58 + n : 122 + n)); }

struct Case {
  const char* name;
  // A std::string, not a C string, as one row has a zero byte in the middle.
  std::string bytes;
  std::vector<LocalKey> keys;  // after the bytes and a flush
  // Rows that leave this out are read as UTF-8; the meta bit rows set it to false.
  bool utf8 = true;
};

// The flush stands for the input going quiet, without which a lone ESC at the end would stay held
// and give no key.
std::vector<LocalKey> Decode(const std::string& bytes, bool utf8, bool flush = true) {
  KeyDecoder decoder;
  KeyDecoderReset(decoder, utf8);
  std::vector<LocalKey> out;
  for (char b : bytes) KeyDecoderFeed(decoder, static_cast<uint8_t>(b), out);
  if (flush) KeyDecoderFlush(decoder, out);
  return out;
}

const std::vector<Case>& Cases() {
  // Some literals are split, as in "\x1b" "c", because a hex escape takes in every hex digit after
  // it. Two rows traced: in ESC [ 15;5~ the number stops at the semicolon, and 59 + 15 - 11 gives
  // 63, which is F5; meta byte E3 without its top bit is 63 hex, the letter c, whose Alt scan code
  // is 46.
  static const std::vector<Case> cases = {
      {"plain", "aZ9 ~", {C('a'), C('Z'), C('9'), C(' '), C('~')}},
      {"backspace and enter", "\x7f\r\x08", {C(8), C(13), C(8)}},
      {"nul is no key", std::string("a\0b", 3), {C('a'), C('b')}},
      {"csi arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
      {"ss3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {kUp, kDown, kRight, kLeft}},
      {"home end", "\x1b[H\x1b[F\x1bOH\x1bOF", {kHome, kEnd, kHome, kEnd}},
      {"tilde keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
       {kHome, kIns, kDel, kEnd, kPgUp, kPgDn, kHome, kEnd}},
      {"ss3 f1-f4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {F(1), F(2), F(3), F(4)}},
      {"vt220 f1-f10", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10)}},
      {"linux console f1-f5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {F(1), F(2), F(3), F(4), F(5)}},
      {"f11 f12", "\x1b[23~\x1b[24~", {S(133), S(134)}},
      {"modifiers ignored", "\x1b[1;5A\x1b[3;2~\x1b[1;2P\x1b[15;5~", {kUp, kDel, F(1), F(5)}},
      {"rxvt variants", "\x1b[a\x1bOd\x1b[2^\x1b[11$", {kUp, kLeft, kIns, F(1)}},
      {"shift tab", "\x1b[Z", {S(15)}},
      {"application keypad", "\x1bOM\x1bOp\x1bOy\x1bOk", {C(13), C('0'), C('9'), C('+')}},
      {"alt letters either case", "\x1b" "c\x1bH\x1bj\x1bR\x1bx\x1bq\x1bM",
       {A(46), A(35), A(36), A(19), A(45), A(16), A(50)}},
      {"alt digits and signs", "\x1b" "1\x1b" "9\x1b" "0\x1b-\x1b=", {A(120), A(128), A(129), A(130), A(131)}},
      {"meta bit", "\xe3\xc8\xad\xb1", {A(46), A(35), A(130), A(120)}, false},
      {"meta bit on other keys means nothing", "\x8d\xa0z", {C('z')}, false},
      {"escape then ordinary byte", "\x1b \x1b\r\x1b\x7f\x1b.", {kEscape, C(' '), kEscape, C(13), kEscape, C(8), kEscape, C('.')}},
      {"escape then sequence", "\x1b\x1b[A", {kEscape, kUp}},
      {"escape then utf-8", "\x1b\xc3\xa9", {kEscape, C(0x82)}},
      {"lone escape at flush", "\x1b", {kEscape}},
      {"esc O at flush is alt-O", "\x1bO", {A(24)}},
      {"incomplete csi dropped at flush", "a\x1b[1;", {C('a')}},
      {"unknown sequences dropped whole", "\x1b[99~\x1b[16~\x1b[22~\x1b[?1;2c\x1b[1;5X\x1bOz\x1b[>0;1M\x1b[[Fq",
       {C('q')}},
      {"over-long sequence dropped whole", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13~x\x1b[A", {C('x'), kUp}},
      {"sequence cut short by a control", "\x1b[1\rx\x1b[2\x1b[B", {C(13), C('x'), kDown}},
      {"utf-8 with a cp437 byte", "\xc3\xa9\xe2\x96\x88\xc3\x9c\xce\xb2", {C(0x82), C(0xDB), C(0x9A), C(0xE1)}},
      {"utf-8 without one", "\xe2\x82\xac\xe4\xb8\xad\xf0\x9f\x98\x80!", {C('!')}},
      {"utf-8 glyphs of control bytes", "\xe2\x96\xba\xe2\x8c\x82z", {C('z')}},
      {"malformed utf-8 keeps what follows",
       "\xc3" "a\x80" "b\xe2\x96" "c\xc0\xaf" "d\xed\xa0\x80" "e\xf4\x90\x80\x80" "f\xff" "g\xc3\x1b[A",
       {C('a'), C('b'), C('c'), C('d'), C('e'), C('f'), C('g'), kUp}},
  };
  return cases;
}

TEST(KeyDecoder, DecodesTheTable) {
  for (const Case& c : Cases()) EXPECT_EQ(Decode(c.bytes, c.utf8), c.keys) << c.name;
}

// All cases as one stream, flushing only where the input would go quiet:
// nothing one sequence leaves behind may change how the next one reads.
TEST(KeyDecoder, CasesBackToBackDecodeTheSame) {
  // The mode is fixed at reset, so each pass takes just the rows written for its own.
  for (bool utf8 : {true, false}) {
    KeyDecoder decoder;
    KeyDecoderReset(decoder, utf8);
    std::vector<LocalKey> out, expected;
    for (const Case& c : Cases()) {
      if (c.utf8 != utf8) continue;
      for (char b : c.bytes) KeyDecoderFeed(decoder, static_cast<uint8_t>(b), out);
      // Without this, a row that ends inside a sequence would swallow the start of the next one.
      if (KeyDecoderPending(decoder)) KeyDecoderFlush(decoder, out);
      expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    }
    EXPECT_EQ(out, expected) << (utf8 ? "utf-8" : "meta bit");
  }
}

// The decoder carries over from row to row, so the order of the steps matters; the keys are
// counted for each row alone.
TEST(KeyDecoder, HoldsOnlyWhileASequenceIsOpen) {
  struct Step {
    const char* bytes;
    bool pending;
    size_t keys;
  };
  // The second ESC in a row releases the first as the Escape key and is held itself, hence one key
  // and still pending; the x then makes Alt-X of it. The long row is 19 bytes against the 16 that
  // fit: it stays pending until its final byte, which ends it without a key.
  const Step steps[] = {
      {"\x1b", true, 0},  {"[", true, 0},         {"1;5", true, 0},  {"A", false, 1},
      {"\xc3", true, 0},  {"\xa9", false, 1},     {"\x1b", true, 0}, {"\x1b", true, 1},
      {"x", false, 1},    {"\x1b[1;2;3;4;5;6;7;8;9", true, 0},    {"~", false, 0},
  };
  KeyDecoder decoder;
  KeyDecoderReset(decoder, true);
  for (const Step& s : steps) {
    std::vector<LocalKey> out;
    // Stops at the terminating zero, so a step cannot contain a NUL byte.
    for (const char* p = s.bytes; *p; ++p) KeyDecoderFeed(decoder, static_cast<uint8_t>(*p), out);
    EXPECT_EQ(KeyDecoderPending(decoder), s.pending) << s.bytes;
    EXPECT_EQ(out.size(), s.keys) << s.bytes;
  }
  // A flush mid-sequence forgets it: the rest arrives as plain keys.
  std::vector<LocalKey> out;
  KeyDecoderFeed(decoder, 0x1B, out);
  KeyDecoderFeed(decoder, '[', out);
  // ESC [ is neither a lone ESC nor ESC O, so it is dropped without a key.
  KeyDecoderFlush(decoder, out);
  EXPECT_FALSE(KeyDecoderPending(decoder));
  KeyDecoderFeed(decoder, 'A', out);
  // The same list took the output of the flush, so a single A also shows that the flush added
  // nothing.
  EXPECT_EQ(out, std::vector<LocalKey>{C('A')});
}

}  // namespace
