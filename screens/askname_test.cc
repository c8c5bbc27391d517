// The caller asked for a name: what is taken, what is asked again, and a
// caller who gives none; the name everywhere the door shows or files it.

#include "screens/askname.h"

#include "door/calllog.h"
#include "door/dropfile.h"
#include "door/session.h"
#include "door/tables.h"
#include "platform/screen.h"
#include "testsupport/fakes.h"
#include "testsupport/scratch.h"
#include "testsupport/test_door.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// A log that cannot be opened reads as empty text, so the searches for a start or end line fail
// rather than pass by chance.
std::string LogText(const ScratchDir& dir) {
  std::ifstream in(dir.At(kCallLogFile), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Reads 30 cells of the status line, columns 1 to 30, as many as the longest name the cases
// expect, and cuts the blanks behind it. A row all blank gives "", since npos + 1 is 0.
std::string StatusName() {
  const Cell* row = ShownRow(VideoMemory(), 25);
  std::string text;
  for (int column = 1; column < 31; ++column) text += static_cast<char>(row[column].ch);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(AskCallerNameTest, AnswersTakenAskedAgainOrEndingTheCall) {
  // Each "\r" ends one answer: "\r   \rgrace\r" is an empty one, a blank one and a name, hence
  // asked 3. The literal with \x01 is split because "ace" would be read as more hex digits of the
  // escape.
  const struct {
    const char* typed;
    const char* name;  // empty: the call ends
    int asked;
    const char* told;  // a refusal the caller is shown
    const char* end = "no name given";  // why a call without a name ends
    bool hangsUp = false;
  } cases[] = {
      {"  grace HOPPER \r", "Grace Hopper", 1, ""},
      {"\r   \rgrace\r", "Grace", 3, "Sorry: a name is needed."},
      {"gr\x01" "ace\rada\r", "Ada", 2, "Sorry: no control keys in a name."},
      {"Grace Hx\x7f\x7fHopper\r", "Grace Hopper", 1, ""},  // the Backspace of today's terminals
      {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJ\r", "Abcdefghijklmnopqrstuvwxyzabcd", 1, ""},
      {"\r\x1b\r \r", "", 3, "No name, no game."},
      {"Gra", "", 1, "", "carrier lost", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
    ScratchDir dir(true);
    FakeSeams seams;
    seams.clock.ticks = 1000 * 18;
    // The call opens as Guest, so that a place the new name did not reach still shows the old one.
    OpenTestDoor(seams, {.name = "Guest"});
    seams.line.carrierLost = c.hangsUp;
    CallLogReset();
    CallLogStart("inetd", true);
    for (char k : std::string(c.typed)) seams.line.incoming.push_back(static_cast<unsigned char>(k));
    const bool ended = RunToExit([] { AskCallerName(); }) >= 0;
    CloseTestDoor();
    CallLogReset();

    const std::string& sent = seams.line.sent;
    int asked = 0;
    for (size_t at = 0; (at = sent.find("What is your name? ", at)) != std::string::npos; ++at) ++asked;
    EXPECT_EQ(asked, c.asked);
    // An empty `told` is found at 0, so this holds by itself for cases without a refusal.
    EXPECT_NE(sent.find(c.told), std::string::npos) << sent;
    const std::string log = LogText(dir);
    if (*c.name == '\0') {
      EXPECT_TRUE(ended);
      EXPECT_EQ(SessionInfo.UserName, "Guest");
      EXPECT_NE(log.find("start; caller Guest; line inetd"), std::string::npos) << log;
      EXPECT_NE(log.find(std::string("end; ") + c.end), std::string::npos) << log;
      continue;
    }
    EXPECT_FALSE(ended);
    EXPECT_EQ(SessionInfo.UserName, c.name);
    EXPECT_EQ(StatusName(), c.name);
    EXPECT_NE(DoorMessages[kMsgChatHello].find(std::string("Hello ") + c.name + ","), std::string::npos);
    EXPECT_NE(log.find(std::string("start; caller ") + c.name + "; line inetd"), std::string::npos) << log;
    // CallLogStart ran while the caller was still Guest, yet the log must not hold that name.
    EXPECT_EQ(log.find("Guest"), std::string::npos) << log;
  }
}

}  // namespace
