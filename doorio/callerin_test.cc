// The caller's bytes made into keys: cursor keys, a lone ESC that waits a
// moment, every other sequence a terminal sends taken whole and ignored,
// UTF-8 taken back to CP437.

#include "doorio/callerin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string kEsc = "\x1b";
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Every key `bytes` give, arriving at `nowMs`.
std::vector<std::string> Keys(KeyDecoderState& s, std::string_view bytes, int64_t nowMs) {
  std::vector<std::string> keys;
  auto take = [&] {
    for (std::string k = NextCallerKey(s, nowMs); !k.empty(); k = NextCallerKey(s, nowMs)) keys.push_back(k);
  };
  for (char c : bytes) {
    take();
    EXPECT_TRUE(FeedCallerByte(s, static_cast<uint8_t>(c), nowMs));
  }
  take();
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
      {false, "a\x1b[12;40Rb", {"a", "b"}},                   // a cursor report is no key
      // Keys the door has no use for, and reports, are taken whole and ignored:
      {false, "\x1bOP\x1bOS\x1b[15~\x1b[24~\x1b[1;2P\x1b[15;5~\x1b[[A\x1b[[E", {}},  // F-keys
      {false, "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[H\x1b[F\x1bOH\x1bOF", {}},  // Home...Delete
      {false, "\x1b[M #+\x1b[M\xE0\x1b\xFF" "z", {"z"}},          // X10 mouse: any three bytes
      {true, "\x1b[M \xC3\x80\xDF\xBFz\x1b[M!\xC2" "6z", {"z", "z"}},  // in UTF-8, two-byte coordinates
      {false, "\x1b[<0;43;12M\x1b[<0;43;12m\x1b[32;43;12M", {}},   // SGR and urxvt mouse
      {false, "\x1b[I\x1b[O\x1b[200~hi\x1b[201~", {"h", "i"}},   // focus; pasted text is typed
      {false, "\x1b[?1;2c\x1b[>0;95;0c\x1b[Z\x1b[E\x1b[1 q\x1b[1$~", {}},  // private, intermediates
      {false, "\x1bOp\x1bOy\x1bOk\x1bOm\x1bOn\x1bOM", {"0", "9", "+", "-", ".", "\r"}},  // keypad
      // Broken by a byte that cannot be in it: dropped, and the byte counts.
      {false, "\x1b[12\r\x1b[1\x1b[A\x1bO x\x1b[5\x82", {"\r", Ext(72), " ", "x", "\x82"}},
      {false, "\x1b[" + std::string(40, '1') + "Az", {"z"}},    // longer than any terminal's
      {true, "\xC3\x1b[B", {Ext(80)}},
      {false, "\x82\xDB", {"\x82", "\xDB"}},                  // CP437 bytes as they come
      {true, "\xE2\x96\x88\xC3\xA9z", {"\xDB", "\x82", "z"}}, // UTF-8 back to CP437
      {true, "\xE2\x82\xAC!", {"!"}},                         // not in CP437: dropped
      {true, "\xE2\x86\x90\xE2\x98\xBA.", {"."}},             // arrow and face glyphs are no control keys
      {true, "\xC3" "a\xFF\xC0\xAF\xF0\x9F\x98\x80" "b", {"a", "b"}},  // broken, overlong, astral
  };
  for (const auto& c : cases) {
    KeyDecoderState s;
    s.utf8 = c.utf8;
    EXPECT_EQ(Keys(s, c.bytes, 0), c.keys) << testing::PrintToString(c.bytes);
    EXPECT_EQ(CallerBytesHeldFor(s, 0), -1) << testing::PrintToString(c.bytes);
  }
}

// A sequence's start waits for its rest; given up, a lone ESC is ESC and a
// sequence or half a character nothing, and what comes later is keys again.
// Bytes that arrive in time complete the key.
TEST(CallerKeysTest, HeldBytesWaitThenAreGivenUp) {
  const struct {
    bool utf8;
    std::string first, later;
    std::vector<std::string> inTime, givenUp;
  } cases[] = {
      {false, "\x1b", "[A", {Ext(72)}, {kEsc, "[", "A"}},
      {false, "\x1b[", "D", {Ext(75)}, {"D"}},
      {false, "\x1bO", "B", {Ext(80)}, {"B"}},
      {false, "\x1b[24;" + std::string(100, '1'), "3R", {}, {"3", "R"}},
      {false, "\x1b[M ", "!!", {}, {"!", "!"}},
      {true, "\x1b[M !\xC3", "\x80z", {"z"}, {"z"}},
      {true, "\xE2\x96", "\x92", {"\xB1"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.first));
    KeyDecoderState s;
    s.utf8 = c.utf8;
    EXPECT_TRUE(Keys(s, c.first, 1000).empty());
    EXPECT_EQ(NextCallerKey(s, 1000 + kSequenceWaitMs - 1), "");
    EXPECT_EQ(CallerBytesHeldFor(s, 1000 + kSequenceWaitMs - 1), 1);
    KeyDecoderState late = s;
    EXPECT_EQ(Keys(s, c.later, 1000 + kSequenceWaitMs - 1), c.inTime);
    std::vector<std::string> givenUp = Keys(late, "", 1000 + kSequenceWaitMs);
    for (const std::string& k : Keys(late, c.later, 1000 + kSequenceWaitMs)) givenUp.push_back(k);
    EXPECT_EQ(givenUp, c.givenUp);
    EXPECT_EQ(CallerBytesHeldFor(late, 1000 + kSequenceWaitMs), -1);
  }
}

}  // namespace
