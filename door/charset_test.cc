// The caller's character set settled at door open: the terminal asked where
// the sysop left it open, its answer taken out of the keys, and the screens'
// bytes then sent in that character set.

#include "door/charset.h"

#include "door/keys.h"
#include "doorio/callerin.h"
#include "doorio/output.h"
#include "testsupport/fakes.h"
#include "testsupport/test_door.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The report is found among other bytes, which are kept in order, up to a
// type-ahead's worth; bytes after the report are not the finder's.
TEST(CursorReportTest, FoundAnywhereAndTakenOut) {
  const struct {
    std::string bytes;
    bool found;
    int column;
    std::string left;  // what the finder kept, then the bytes it was not given
  } cases[] = {
      {"\x1b[5;2R", true, 2, ""},
      {"ab\x1b[12;4Rcd", true, 4, "abcd"},
      {"\x1b[A\x1b\x1b[1;80R", true, 80, "\x1b[A\x1b"},
      {"\x1b[5;", false, 0, "\x1b[5;"},
      {"\x1b[;2R", false, 0, "\x1b[;2R"},
      {"\x1b[5R", false, 0, "\x1b[5R"},
      {"\x1b[1;12345R", false, 0, "\x1b[1;12345R"},
      {std::string(300, 'x') + "\x1b[3;3Ry", true, 3, std::string(256, 'x') + "y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    CursorReportFinder finder;
    size_t at = 0;
    bool found = false;
    while (at < c.bytes.size() && !found) found = finder.Take(c.bytes[at++]);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(finder.Column(), c.column);
    EXPECT_EQ(finder.Others() + c.bytes.substr(at), c.left);
  }
}

class CharsetTest : public testing::Test {
 protected:
  void TearDown() override { CloseTestDoor(); }

  // Opens the door; a terminal that answers puts the cursor at `column`
  // after the probe, with `before` typed ahead of its answer and `after`
  // behind it. Column 0: no answer at all.
  void Open(const std::string& graphics, CharsetChoice choice, int column, const std::string& before = "",
            const std::string& after = "") {
    seams.line.onSend = [this, column, before, after](std::string_view bytes) {
      if (column == 0 || bytes.find("\x1b[6n") == std::string_view::npos) return;
      std::string reply = before + "\x1b[3;" + std::to_string(column) + "R" + after;
      seams.line.incoming.insert(seams.line.incoming.end(), reply.begin(), reply.end());
    };
    startTicks = seams.clock.ticks;
    OpenTestDoor(seams, {.graphics = graphics},
                 [this, choice](DoorTables&) { DoorSetCharset(choice); });
    opened = seams.line.sent;  // OpenTestDoor has cleared what was sent; the hook saw it
  }

  FakeSeams seams;
  uint32_t startTicks = 0;
  std::string opened;
};

TEST_F(CharsetTest, WhoIsAskedAndWhatTheyGet) {
  const struct {
    const char* graphics;
    CharsetChoice choice;
    int column;  // where the terminal reports the cursor; 0 for no answer
    bool asked, utf8;
  } cases[] = {
      {"1", kCharsetAuto, 2, true, true},    // a UTF-8 terminal moved one column
      {"1", kCharsetAuto, 4, true, false},   // a CP437 terminal, or a BBS that translates, three
      {"1", kCharsetAuto, 0, true, false},   // no answer
      {"1", kCharsetCp437, 2, false, false},
      {"1", kCharsetUtf8, 4, false, true},
      {"2", kCharsetAuto, 2, false, false},  // AVATAR is always CP437
      {"2", kCharsetUtf8, 2, false, false},
      {"0", kCharsetAuto, 2, false, false},  // plain: never asked
      {"0", kCharsetUtf8, 4, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.graphics) + " choice " + std::to_string(c.choice) + " column " +
                 std::to_string(c.column));
    std::string sent;
    seams.line.sent.clear();
    Open(c.graphics, c.choice, c.column);
    EXPECT_EQ(CallerCharsetUtf8(), c.utf8);
    seams.line.sent.clear();
    DoorPrint("\xDB");
    EXPECT_EQ(seams.line.sent, c.utf8 ? "\u2588" : "\xDB");
    seams.line.incoming.clear();
    CloseTestDoor();
  }
}

TEST_F(CharsetTest, TheProbeIsErasedAndItsAnswerIsNoKey) {
  std::string seen;
  Open("1", kCharsetAuto, 2, "x", "\x1b[Ay");
  EXPECT_TRUE(CallerCharsetUtf8());
  EXPECT_EQ(DoorGetKey(), "x");
  EXPECT_EQ(DoorGetKey(), (std::string{'\0', 72}));
  EXPECT_EQ(DoorGetKey(), "y");
}

// A caller's ESC with nothing behind it is held a moment for the rest of a
// cursor key, in a wait that sleeps, then counts as ESC.
TEST_F(CharsetTest, ALoneEscIsEscOnceNoSequenceFollows) {
  OpenTestDoor(seams);
  seams.line.incoming = {27};
  const int64_t start = seams.clock.Milliseconds();
  const int waits = seams.clock.waits;
  EXPECT_EQ(DoorGetKey(), "\x1b");
  EXPECT_GE(seams.clock.Milliseconds() - start, kSequenceWaitMs);
  EXPECT_LE(seams.clock.Milliseconds() - start, kSequenceWaitMs + 120);
  EXPECT_LE(seams.clock.waits - waits, 3);
}

TEST_F(CharsetTest, ATerminalThatNeverAnswersIsGivenUpOnWithinASecondAndAHalf) {
  std::string all;
  seams.line.onSend = [&all](std::string_view bytes) { all.append(bytes); };
  OpenTestDoor(seams, {}, [](DoorTables&) { DoorSetCharset(kCharsetAuto); });
  EXPECT_FALSE(CallerCharsetUtf8());
  const double seconds = (seams.clock.ticks) / kTicksPerSecond;
  EXPECT_GE(seconds, 0.9);
  EXPECT_LE(seconds, 1.5);
  // The probe, its erasure, then the clear screen that opens every door.
  EXPECT_EQ(all.substr(0, all.find("\x1b[0m\x1b[2J")), std::string(kCharsetProbe) + "\r   \r");
}

// The answer held back three seconds, as a BBS's gateway may hold it: lost
// to the second's wait, taken by the gateway's, which ends with it.
TEST_F(CharsetTest, AGatewaysLateAnswerIsWaitedForOnlyWhenToldTo) {
  seams.clock.longestWait = 1;  // a tick at a time, so that the answer ends the wait it comes in
  for (const bool gateway : {false, true}) {
    SCOPED_TRACE(gateway ? "gateway wait" : "the second's wait");
    if (gateway) DoorSetCharsetWait(kCharsetGatewayWaitMs);
    bool asked = false, answered = false;
    uint32_t askedAt = 0;
    seams.line.onSend = [&](std::string_view bytes) {
      if (!asked && bytes.find("\x1b[6n") != std::string_view::npos) {
        asked = true;
        askedAt = seams.clock.ticks;
      }
    };
    seams.clock.onWait = [&] {
      if (asked && !answered && (seams.clock.ticks - askedAt) / kTicksPerSecond >= 3.0) {
        answered = true;
        for (char c : std::string("\x1b[3;2R")) seams.line.incoming.push_back(c);
      }
    };
    OpenTestDoor(seams, {}, [](DoorTables&) { DoorSetCharset(kCharsetAuto); });
    DoorSetCharsetWait(kCharsetAnswerWaitMs);
    EXPECT_EQ(CallerCharsetUtf8(), gateway);
    if (gateway) {
      EXPECT_LE((seams.clock.ticks - askedAt) / kTicksPerSecond, 3.5);  // ended by the answer
    }
    seams.line.onSend = nullptr;
    seams.clock.onWait = nullptr;
    seams.line.incoming.clear();
    CloseTestDoor();
  }
}

// A caller gone half a second into the gateway's four-second question ends
// the door then, the way a lost carrier does anywhere (the message's second
// and out), with the character set never settled; the probe's mark is
// taken away first.
TEST_F(CharsetTest, ACallerGoneDuringTheQuestionEndsTheDoorThenUnsettled) {
  seams.clock.longestWait = 1;
  std::string all;
  uint32_t askedAt = 0;
  bool asked = false;
  seams.line.onSend = [&](std::string_view bytes) {
    all.append(bytes);
    if (!asked && bytes.find("\x1b[6n") != std::string_view::npos) {
      asked = true;
      askedAt = seams.clock.ticks;
    }
  };
  seams.clock.onWait = [&] {
    if (asked && (seams.clock.ticks - askedAt) / kTicksPerSecond >= 0.5) seams.line.carrierLost = true;
  };
  DoorSetCharsetWait(kCharsetGatewayWaitMs);
  const int code = RunToExit([this] { OpenTestDoor(seams, {}, [](DoorTables&) { DoorSetCharset(kCharsetAuto); }); });
  DoorSetCharsetWait(kCharsetAnswerWaitMs);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(CallerCharsetSettled());
  const double seconds = (seams.clock.ticks - askedAt) / kTicksPerSecond;
  EXPECT_LE(seconds, 0.5 + (DoorSettings[kNoCarrierTicks] + 3) / kTicksPerSecond);
  EXPECT_EQ(all.substr(0, std::string(kCharsetProbe).size() + 5), std::string(kCharsetProbe) + "\r   \r");
  EXPECT_EQ(seams.line.closed, 1);
}

}  // namespace
