// What the caller's terminal is sent: clear screens homed and form feeds made
// clear screens for ANSI callers, CP437 as UTF-8 where the caller reads it.

#include "doorio/callerout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Encode(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& p : pieces) all += EncodeForCaller(p);
  return all;
}

TEST(CallerOutputTest, Cases) {
  const struct {
    bool ansi, utf8;
    std::vector<std::string> pieces;
    std::string sent;
  } cases[] = {
      {true, false, {"a\x1b[2Jb"}, "a\x1b[2J\x1b[Hb"},
      {true, false, {"\x1b", "[", "2", "J"}, "\x1b[2J\x1b[H"},  // cut anywhere by the pieces of a file
      {true, false, {"x\fy"}, "x\x1b[2J\x1b[Hy"},
      {true, false, {"\x1b", "\x1b[2J"}, "\x1b\x1b[2J\x1b[H"},  // a second ESC starts over
      {true, false, {"\x1b[J\x1b[0J\x1b[22J\x1b[12J\x1b[2;1H\x1b[2K"}, "\x1b[J\x1b[0J\x1b[22J\x1b[12J\x1b[2;1H\x1b[2K"},
      {true, false, {"\xDB\xB0\x1b[1;31m\xC9"}, "\xDB\xB0\x1b[1;31m\xC9"},  // CP437 stays CP437
      {true, true, {"\xDB\xB0" "A\xC9\xFE\x80"}, "\u2588\u2591A\u2554\u25A0\u00C7"},
      {true, true, {"\x01\x1b[2J\x0e\x7f"}, "\x01\x1b[2J\x1b[H\x0e\x7f"},  // control bytes stay control bytes
      {true, true, {"\xE2\x96", "\x92"}, "\u0393\u00FB\u00C6"},            // every byte is a character
      {false, true, {"\f\xCD\xCD"}, "\f\u2550\u2550"},                     // plain: a form feed stays
      {false, false, {"\f\x1b[2J\xDB"}, "\f\x1b[2J\xDB"},                  // AVATAR, plain CP437: untouched
  };
  for (const auto& c : cases) {
    CallerOutputReset(c.ansi, c.utf8);
    EXPECT_EQ(Encode(c.pieces), c.sent) << testing::PrintToString(c.pieces) << " ansi " << c.ansi << " utf8 " << c.utf8;
  }
  CallerOutputReset(false, false);
}

}  // namespace
