// The caller's bytes made into keys: cursor keys, a lone ESC that waits a
// moment, cursor reports taken out, UTF-8 taken back to CP437.

#include "doorio/callerin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kEsc = "\x1b";
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Every key the bytes give at `nowMs`, and what is still held.
std::vector<std::string> Keys(KeyDecoderState& s, int64_t nowMs) {
  std::vector<std::string> keys;
  for (std::string k = DecodeCallerKey(s, nowMs); !k.empty(); k = DecodeCallerKey(s, nowMs)) keys.push_back(k);
  return keys;
}

TEST(CallerKeysTest, WholeSequencesAndCharacters) {
  const struct {
    bool utf8;
    std::string bytes;
    std::vector<std::string> keys;
  } cases[] = {
      {false, "\x1b[A\x1b[B\x1b[C\x1b[D", {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {false, "\x1bOA\x1bOB\x1bOC\x1bOD", {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {false, "\x1b[1;5C", {Ext(77)}},                       // with modifiers, still the key
      {false, "\x1bx", {kEsc, "x"}},                          // ESC before an ordinary key is ESC
      {false, "\x1b\x1b[A", {kEsc, Ext(72)}},
      {false, "\x1b[Q\x1b[2~", {kEsc, "[", "Q", kEsc, "[", "2", "~"}},  // other sequences as typed
      {false, "a\x1b[12;40Rb", {"a", "b"}},                   // a cursor report is no key
      {false, "\x82\xDB", {"\x82", "\xDB"}},                  // CP437 bytes as they come
      {true, "\xE2\x96\x88\xC3\xA9z", {"\xDB", "\x82", "z"}}, // UTF-8 back to CP437
      {true, "\xE2\x82\xAC!", {"!"}},                         // not in CP437: dropped
      {true, "\xE2\x86\x90\xE2\x98\xBA.", {"."}},             // arrow and face glyphs are no control keys
      {true, "\xC3" "a\xFF\xC0\xAF\xF0\x9F\x98\x80" "b", {"a", "b"}},  // broken, overlong, astral
  };
  for (const auto& c : cases) {
    KeyDecoderState s;
    s.utf8 = c.utf8;
    s.bytes = c.bytes;
    EXPECT_EQ(Keys(s, 0), c.keys) << testing::PrintToString(c.bytes);
    EXPECT_EQ(s.bytes, "") << testing::PrintToString(c.bytes);
  }
}

// A sequence's start waits for its rest; given up, a lone ESC is ESC and half
// a character nothing. Bytes that arrive in time complete the key.
TEST(CallerKeysTest, HeldBytesWaitThenStandForThemselves) {
  const struct {
    bool utf8;
    std::string first, later;
    std::vector<std::string> inTime, givenUp;
  } cases[] = {
      {false, "\x1b", "[A", {Ext(72)}, {kEsc, "[", "A"}},
      {false, "\x1b[", "D", {Ext(75)}, {kEsc, "[", "D"}},
      {false, "\x1bO", "B", {Ext(80)}, {kEsc, "O", "B"}},
      {false, "\x1b[24;", "3R", {}, {kEsc, "[", "2", "4", ";", "3", "R"}},
      {true, "\xE2\x96", "\x92", {"\xB1"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.first));
    KeyDecoderState s;
    s.utf8 = c.utf8;
    s.bytes = c.first;
    EXPECT_TRUE(Keys(s, 1000).empty());
    EXPECT_TRUE(Keys(s, 1000 + kSequenceWaitMs - 1).empty());
    KeyDecoderState late = s;
    s.bytes += c.later;
    EXPECT_EQ(Keys(s, 1000 + kSequenceWaitMs - 1), c.inTime);
    std::vector<std::string> givenUp = Keys(late, 1000 + kSequenceWaitMs);
    late.bytes += c.later;
    for (const std::string& k : Keys(late, 1000 + kSequenceWaitMs)) givenUp.push_back(k);
    EXPECT_EQ(givenUp, c.givenUp);
  }
}

}  // namespace
