// What the caller's terminal is sent: clear screens homed and form feeds made
// clear screens for ANSI callers, CP437 as UTF-8 where the caller reads it,
// colours said explicitly where asked.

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

// Explicit colours: nothing the terminal draws or erases is left to its own
// default colours, and no colour is bright by bold alone.
TEST(CallerOutputTest, ExplicitColours) {
  const std::string first = "\x1b[0;37;40m";  // before anything else goes out
  const std::string longSequence = "\x1b[" + std::string(70, '1') + "m";
  const struct {
    bool ansi, utf8;
    std::vector<std::string> pieces;
    std::string sent;
  } cases[] = {
      {true, true, {"\x1b[0m\x1b[2J"}, first + "\x1b[0;37;40m\x1b[2J\x1b[H"},
      {true, true, {"\x1b[m", "\x1b[;1m"}, first + "\x1b[0;37;40m\x1b[0;37;40;1;97m"},
      {true, true, {"\x1b[1;33mX\xDB"}, first + "\x1b[1;93mX\u2588"},
      {true, true, {"\x1b[1m", "\x1b[30m", "\x1b[22m"}, first + "\x1b[1;97m\x1b[90m\x1b[22;30m"},
      {true, true, {"\x1b", "[0;1", ";3", "6m"}, first + "\x1b[0;37;40;1;96m"},  // cut anywhere
      {true, true, {"\x1b[95m\x1b[39;49m"}, first + "\x1b[95m\x1b[40;37m"},   // defaults made explicit
      {true, true, {"\x1b[38;5;1;1m\x1b[48;2;0;0;1;4;5m"}, first + "\x1b[38;5;1;1m\x1b[48;2;0;0;1;4;5m"},
      // A 24-bit colour's three values pass on as they are, a 0 or 1 last
      // included, which would otherwise reset or brighten.
      {true, true, {"\x1b[48;2;10;20;0m"}, first + "\x1b[48;2;10;20;0m"},
      {true, true, {"\x1b[38;2;255;128;0m"}, first + "\x1b[38;2;255;128;0m"},
      {true, true, {"\x1b[31m\x1b[48;2;1;2;1mX"}, first + "\x1b[31m\x1b[48;2;1;2;1mX"},
      // The same change says what the colours it meets make of it.
      {true, true, {"\x1b[35m", "\x1b[1m", "\x1b[35m", "\x1b[22m", "\x1b[35m"},
       first + "\x1b[35m\x1b[1;95m\x1b[95m\x1b[22;35m\x1b[35m"},
      {true, true, {"\x1b[1;48;5;4m\x1b[1;48m"}, first + "\x1b[1;97;48;5;4m\x1b[1;97;48m"},  // never inside a 48
      {true, true, {"\x1b[?25l\x1b[12;40H\x1b[K"}, first + "\x1b[?25l\x1b[12;40H\x1b[K"},
      {true, true, {longSequence}, first + longSequence},  // too long to hold: as it comes
      {true, true, {"x\f"}, first + "x\x1b[2J\x1b[H"},
      {true, false, {"\x1b[0;1;34m\xDB"}, first + "\x1b[0;37;40;1;94m\xDB"},  // asked for a CP437 caller
      {false, false, {"\x1b[0m\xDB"}, "\x1b[0m\xDB"},                           // never for AVATAR or plain
  };
  for (const auto& c : cases) {
    CallerOutputReset(c.ansi, c.utf8, true);
    EXPECT_EQ(Encode(c.pieces), c.sent) << testing::PrintToString(c.pieces) << " ansi " << c.ansi << " utf8 " << c.utf8;
  }
  CallerOutputReset(false, false);
}

}  // namespace
