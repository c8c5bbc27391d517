// Line input as the caller and the sysop type it: the field, its echo,
// rub-out, clear and the length limit, on the fake line and console.

#include "door/lineinput.h"

#include "door/dropfile.h"
#include "door/keys.h"
#include "door/session.h"
#include "door/timecheck.h"
#include "doorio/output.h"
#include "doorio/terminal.h"
#include "platform/screen.h"
#include "serial/serial.h"
#include "testsupport/fakes.h"
#include "testsupport/test_door.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint8_t kFieldAttribute = 0x1F;  // white on blue
constexpr uint8_t kArrowUp = 72;

class LineInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seams.clock.ticks = 1000 * 18;
    OpenTestDoor(seams, {.name = "Ada Lovelace", .baud = "38400 Baud", .port = "1", .graphics = "1", .minutes = "180"});
  }
  void TearDown() override { CloseTestDoor(); }
  void Type(const std::string& keys) {
    for (char k : keys) seams.line.incoming.push_back(static_cast<unsigned char>(k));
  }
  // What was echoed into a field of `width`: the bytes after the field is
  // drawn, up to the colour change that Enter sends.
  std::string Echo(int width) const {
    const std::string& sent = seams.line.sent;
    const std::string field = "\x1b[" + std::to_string(width) + "D";
    size_t from = sent.find(field);
    if (from == std::string::npos) return "<no field>";
    from += field.size();
    return sent.substr(from, sent.find('\x1b', from) - from);
  }

  FakeSeams seams;
};

TEST_F(LineInputTest, EnterAtOnceLeavesThePaintedFieldAndRestoresTheColour) {
  const std::string prompt = "What is the Name of your BBS?\r\n";
  std::string answer = "left over";
  Type("\r");
  DoorInputLine(prompt, answer, 15, 1, 60);
  EXPECT_EQ(answer, "");
  const std::string& sent = seams.line.sent;
  EXPECT_TRUE(sent.starts_with(prompt)) << sent;
  EXPECT_NE(sent.find(std::string(60, ' ') + "\x1b[60D"), std::string::npos) << "the same move for every terminal";
  EXPECT_TRUE(sent.ends_with("\r\n"));
  EXPECT_EQ(Echo(60), "");

  const ScreenBuffer& screen = VideoMemory();
  EXPECT_EQ(screen.cell[1][0].attr, kFieldAttribute);
  EXPECT_EQ(screen.cell[1][59].attr, kFieldAttribute);
  EXPECT_EQ(screen.cell[1][60].attr, 7) << "the field is 60 columns";
  EXPECT_EQ(TerminalAttribute(), 7);
  EXPECT_EQ(TerminalCursorRow(), 3);
  EXPECT_EQ(TerminalCursorColumn(), 1);
}

TEST_F(LineInputTest, KeysEditTheAnswer) {
  const struct {
    const char* typed;
    int16_t width;
    const char* answer;
    const char* echo;
  } cases[] = {
      {"Zen BBS\r", 60, "Zen BBS", "Zen BBS"},
      {"abcdefg\r", 5, "abcde", "abcde"},  // the extra keys are neither shown nor kept
      {"\b\bab\b\r", 60, "a", "ab\b \b"},  // rub-out on an empty field sends nothing
      {"abc\x1b\r", 60, "", "abc\b \b\b \b\b \b"},
      {"abc\x1b" "d\r", 60, "d", "abc\b \b\b \b\b \bd"},
      {"ab\x1b[A\x1bOB\r", 60, "ab", "ab"},   // the caller's cursor keys are ignored here
      {"ab\x1b[Q\x1b[6~\x1b[M #+c\r", 60, "abc", "abc"},  // nor are F-keys, PageDown, the mouse
      {"a\x01\r", 60, "a\x01", "a\x01"},  // other control keys are typed
      {"\x7f" "Del\x7f" "ete\r", 60, "Deete", "Del\b \bete"},  // DEL rubs out as 8 does
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
    seams.line.sent.clear();
    Type(c.typed);
    std::string answer;
    DoorInputLine("Name? ", answer, 15, 1, c.width);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(Echo(c.width), c.echo);
    EXPECT_TRUE(seams.line.incoming.empty());
  }
}

TEST_F(LineInputTest, LocalKeysCountAndExtendedOnesAreIgnored) {
  seams.console.keys = {LocalKey{'o', 0, false}, LocalKey{0, kArrowUp, false}, LocalKey{'k', 0, false},
                        LocalKey{'\r', 0, false}};
  std::string answer;
  DoorInputLine("Name? ", answer, 15, 1, 60);
  EXPECT_EQ(answer, "ok");
  EXPECT_EQ(Echo(60), "ok");
}

}  // namespace
