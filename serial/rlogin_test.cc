/*
 * Checks the handshake reader, the terminal split and the input filter on byte strings alone, with
 * no socket or line. Two helpers drive the stateful ones: one feeds a fresh reader until it gives
 * a verdict, the other runs a fresh filter over a list of pieces as if each were a separate read.
 */
#include "serial/rlogin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The reader's verdict on `bytes`, and the handshake when it is whole.
RloginHandshakeReader::Result Read(const std::string& bytes, RloginHandshake* out = nullptr,
                                   std::string* fault = nullptr) {
  RloginHandshakeReader reader;
  RloginHandshakeReader::Result r = RloginHandshakeReader::kMore;
  for (char c : bytes) {
    r = reader.Take(c);
    // Stops at the first verdict, so later bytes never reach the reader; input that runs out
    // before one, or is empty, leaves kMore.
    if (r != RloginHandshakeReader::kMore) break;
  }
  if (out) *out = reader.Handshake();
  if (fault) *fault = reader.Fault();
  return r;
}

TEST(RloginHandshake, ReadsTheThreeFieldsAndStopsAtTheLastZero) {
  RloginHandshake h;
  // The s suffix makes a std::string that keeps the zero bytes; a plain literal would end at the
  // first one.
  ASSERT_EQ(Read("\0Ada Lovelace\0ada\0ansi-bbs/38400\0"s, &h), RloginHandshakeReader::kDone);
  EXPECT_EQ(h.clientUser, "Ada Lovelace");
  EXPECT_EQ(h.serverUser, "ada");
  EXPECT_EQ(h.terminal, "ansi-bbs/38400");
  // Empty fields are still a handshake; what is made of them is the door's affair.
  EXPECT_EQ(Read("\0\0\0\0"s, &h), RloginHandshakeReader::kDone);
}

TEST(RloginHandshake, RefusesWhatIsNoHandshake) {
  // One byte over the limit, so the field fails on its last 'x', before its ending zero is seen.
  const std::string longUser(kRloginLongestUser + 1, 'x');
  const std::string longType(kRloginLongestTerminal + 1, 'x');
  struct Case {
    std::string bytes;
    RloginHandshakeReader::Result want;
    const char* fault;
  } cases[] = {
      {"\0Ada\0ada\0ansi/9600"s, RloginHandshakeReader::kMore, ""},  // not complete yet
      {"Ada\0ada\0ansi/9600\0"s, RloginHandshakeReader::kBad, "zero byte"},
      {"\0"s + longUser + "\0ada\0ansi\0"s, RloginHandshakeReader::kBad, "client user name"},
      {"\0Ada\0"s + longUser + "\0ansi\0"s, RloginHandshakeReader::kBad, "server user name"},
      {"\0Ada\0ada\0"s + longType + "\0"s, RloginHandshakeReader::kBad, "terminal type"},
      // At the limit: taken.
      {"\0"s + std::string(kRloginLongestUser, 'x') + "\0ada\0"s + std::string(kRloginLongestTerminal, 't') + "\0"s,
       RloginHandshakeReader::kDone, ""},
  };
  for (const Case& c : cases) {
    std::string fault;
    EXPECT_EQ(Read(c.bytes, nullptr, &fault), c.want) << c.fault;
    // An empty c.fault is found in any string, so for the cases that should not fail only the
    // verdict above is really tested.
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

TEST(RloginHandshake, SplitsTheTerminalAtItsLastSlash) {
  std::string type, speed;
  RloginTerminalSplit("xterm-256color/38400", &type, &speed);
  EXPECT_EQ(type, "xterm-256color");
  EXPECT_EQ(speed, "38400");
  RloginTerminalSplit("ansi", &type, &speed);
  EXPECT_EQ(type, "ansi");
  EXPECT_EQ(speed, "");
  RloginTerminalSplit("vt100/fast", &type, &speed);
  EXPECT_EQ(type, "vt100");
  EXPECT_EQ(speed, "");
}

// Everything the filter passes on, with `raw` cut into the pieces given.
std::string Filtered(const std::vector<std::string>& pieces) {
  // One filter serves all the pieces, so what it holds from one is still there for the next. Bytes
  // held when the pieces run out are not in the result.
  RloginFilter filter;
  std::string data;
  for (const std::string& piece : pieces) RloginFilterInput(filter, piece, &data);
  return data;
}

TEST(RloginFilter, TakesWindowReportsOutAndLeavesKeys) {
  const std::string report = "\xFF\xFFss\x00\x19\x00\x50\x00\x00\x00\x00"s;  // 25 rows, 80 columns
  // The table cuts this report at fixed offsets, so its length must be right: the split case takes
  // 1, 2, 4 and 5 bytes of it.
  ASSERT_EQ(report.size(), kRloginWindowReportBytes);
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::string want;
  } cases[] = {
      {"whole", {"ab" + report + "cd"}, "abcd"},
      {"two in a row", {report + report + "x"}, "x"},
      {"split in the start", {"a\xFF", "\xFFs", "s" + report.substr(4, 3), report.substr(7) + "b"}, "ab"},
      {"a byte at a time", {"\xFF", "\xFF", "s", "s", "\x00"s, "\x19", "\x00"s, "P", "\x00"s, "\x00"s, "\x00"s,
                            "\x00"s, "k"}, "k"},
      // The sizes may hold 0xFF: they are counted, not read.
      {"0xFF in the sizes", {"\xFF\xFFss\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFFz"}, "z"},
      {"lone 0xFF", {"\xFF", "q"}, "\xFFq"},
      {"0xFF 0xFF then not s", {"\xFF\xFFx"}, "\xFF\xFFx"},
      {"0xFF 0xFF s then not s", {"\xFF\xFFs!"}, "\xFF\xFFs!"},
      {"a 0xFF before a report", {"\xFF" + report + "y"}, "\xFFy"},
  };
  for (const Case& c : cases) EXPECT_EQ(Filtered(c.pieces), c.want) << c.what;
}

}  // namespace
