// The menu and the prompts as a caller meets them, on the fake line.

#include "screens/prompts.h"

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
#include "testsupport/scratch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test drives the real prompt functions against fake seams: keys go in through the fake line
// or the fake console, and what the caller would see is read back from `seams.line.sent`.
class PromptsTest : public ::testing::Test {
 protected:
  // `graphics` decides whether colour codes reach the caller: the tests expect them with "1" and
  // none with "0".
  void Open(const std::string& graphics = "1") {
    OpenTestDoor(seams, {.name = "Ada", .baud = "38400", .port = "1", .graphics = graphics, .minutes = "60"});
  }
  void Type(const std::string& keys) {
    for (char c : keys) seams.line.incoming.push_back(static_cast<unsigned char>(c));
  }
  void TearDown() override { CloseTestDoor(); }
  FakeSeams seams;
  ScratchDir dir{true};
};

TEST_F(PromptsTest, MenuTakesItsHotKeysInEitherCaseAndEnterForTheDefault) {
  dir.Write("Zendmenu.ans", "\x1b[2JMENU");
  struct Case {
    std::string typed;
    int choice;
  } cases[] = {
      {"p", 1}, {"P", 1}, {"\r", 1}, {"q", 4}, {"i", 2}, {"H", 3},
      // Ignored keys first: not on the menu, digits, an arrow from an ANSI terminal.
      {"x9\x1b[Aq", 4},
  };
  for (const Case& c : cases) {
    Open();
    // Set beforehand so the check after the call proves that HotKeyMenu clears it.
    QuitRequested = true;
    // Keys typed while the menu file streams out are the display's (pause,
    // stop or nothing): the caller's choice comes once the cursor is parked.
    seams.line.onSend = [&](std::string_view bytes) {
      // This is the cursor move to row 17, column 47, which HotKeyMenu makes after showing the
      // file and just before its first ReadKey.
      if (bytes == "\x1b[17;47H") Type(c.typed);
    };
    // The result is a 1-based position in "PIHQ": "i" is upper-cased and found at index 1, giving
    // 2, while Enter is replaced by "P" and gives 1.
    EXPECT_EQ(HotKeyMenu("Zendmenu.ans", "PIHQ", "P", 17, 47), c.choice) << c.typed;
    EXPECT_FALSE(QuitRequested);
    EXPECT_TRUE(seams.line.incoming.empty()) << "every key read: " << c.typed;
    EXPECT_EQ(TerminalCursorRow(), 17);
    EXPECT_EQ(TerminalCursorColumn(), 47);
    EXPECT_NE(seams.line.sent.find("MENU"), std::string::npos);
  }
}

TEST_F(PromptsTest, MenuIgnoresALocalArrowKey) {
  dir.Write("Zendmenu.ans", "MENU");
  Open();
  seams.line.onSend = [&](std::string_view bytes) {
    // Scan code 72 equals the letter 'H', but an extended key arrives as two bytes and so is
    // passed over; the 'h' after it gives 3.
    if (bytes == "\x1b[17;47H") seams.console.keys = {LocalKey{0, 72, false}, LocalKey{'h', 0, false}};
  };
  EXPECT_EQ(HotKeyMenu("Zendmenu.ans", "PIHQ", "P", 17, 47), 3);
}

TEST_F(PromptsTest, YesNoQuestionDefaultsAndEchoes) {
  struct Case {
    std::string question, defaultAnswer, typed;
    std::string shown, answer;
  } cases[] = {
      {"Quit Game?", "N", "\r", "Quit Game? [y/N] NO\r\n", "N"},
      {"Quit Game?", "N", "y", "Quit Game? [y/N] YES\r\n", "Y"},
      {"Quit Game?", "N", "x\x1b" "n", "Quit Game? [y/N] NO\r\n", "N"},
      {"Play Again?", "Y", "\r", "Play Again? [Y/n] YES\r\n", "Y"},
      {"Play Again?", "Y", "N", "Play Again? [Y/n] NO\r\n", "N"},
      // Enter takes only a default of exactly "Y" or "N".
      {"Odd?", "y", "\rY", "Odd? [y/N] YES\r\n", "Y"},
  };
  for (const Case& c : cases) {
    Open();
    LocalEcho("\x1b[0m");
    // In the "Odd?" case Enter puts "y" into LastKeyUpper, which matches neither "Y" nor "N", so
    // AskYesNo reads on to the typed "Y".
    Type(c.typed);
    // A copy, because AskYesNo writes the answer back through its reference and the cases are
    // const.
    std::string answer = c.defaultAnswer;
    AskYesNo(c.question, answer);
    EXPECT_EQ(answer, c.answer) << c.question << " " << c.typed;
    EXPECT_EQ(LastKeyUpper, c.answer);
    // Colour 12 goes out as bold plus red, after the reset that AskYesNo prints first.
    EXPECT_EQ(seams.line.sent, "\x1b[0m\x1b[1m\x1b[31m" + c.shown) << c.question << " " << c.typed;
  }
}

TEST_F(PromptsTest, PlainCallerGetsNoColourBeforeTheQuestion) {
  Open("0");
  Type("\r");
  std::string answer = "N";
  AskYesNo("Continue?", answer);
  EXPECT_EQ(seams.line.sent, "Continue? [y/N] NO\r\n");
}

TEST_F(PromptsTest, PressAKeyWritesAtRow23AndTakesAnyKey) {
  Open();
  LocalEcho("\x1b[5;5H");
  seams.console.keys = {LocalKey{0, 59, false}};
  PressAKey();
  EXPECT_EQ(seams.line.sent, "\x1b[1m\x1b[35m\x1b[23;1H[Press a Key]");
  // The length is given because the key starts with a zero byte, where a plain literal would end;
  // ';' is the scan code 59.
  EXPECT_EQ(LastKey, std::string("\0;", 2));
  EXPECT_EQ(ScreenRow(VideoMemory(), 23).substr(0, 13), "[Press a Key]");
}

}  // namespace
