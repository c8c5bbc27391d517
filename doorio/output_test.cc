#include "doorio/output.h"

#include "doorio/terminal.h"
#include "platform/screen.h"
#include "testsupport/fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> timeChecks;
void RecordTimeCheck(int form) { timeChecks.push_back(form); }

constexpr int16_t kPlain = 0, kAnsi = 1, kAvatar = 2;

class OutputTest : public ::testing::Test {
 protected:
  void Open(int16_t mode) {
    ClearScreenBuffer(VideoMemory(), 7);
    DoorOutputReset(mode);
    SetTimeCheckHook(RecordTimeCheck);
    timeChecks.clear();
    seams.line.sent.clear();
  }
  // What the caller received since the last call.
  std::string Sent() {
    std::string s = seams.line.sent;
    seams.line.sent.clear();
    return s;
  }
  void TearDown() override { SetTimeCheckHook(nullptr); }
  FakeSeams seams;
};

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

TEST_F(OutputTest, PrintSendsToCallerAndLocalThenChecksTime) {
  Open(kAnsi);
  DoorPrint("Hi");
  EXPECT_EQ(Sent(), "Hi");
  EXPECT_EQ(ScreenRow(VideoMemory(), 1).substr(0, 2), "Hi");
  EXPECT_EQ(VideoMemory().cursorColumn, 3);
  EXPECT_EQ(timeChecks, std::vector<int>{0});

  DoorPrint("");
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(timeChecks.size(), 2u);

  DoorPrintLine("");
  EXPECT_EQ(Sent(), "\r\n");
  DoorPrintLine("ab");
  EXPECT_EQ(Sent(), "ab\r\n");
  EXPECT_EQ(timeChecks.size(), 4u) << "one print each";
}

TEST_F(OutputTest, SendRemoteAndLocalEchoEachReachOneSide) {
  Open(kAnsi);
  DoorSendRemote("\a");
  EXPECT_EQ(Sent(), "\a");
  EXPECT_EQ(VideoMemory().cursorColumn, 1);
  LocalEcho("xyz");
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(ScreenRow(VideoMemory(), 1).substr(0, 3), "xyz");
  EXPECT_EQ(VideoMemory().cursorColumn, 4);
  EXPECT_TRUE(timeChecks.empty());
}

TEST_F(OutputTest, NewLinesAndBackspacesByCount) {
  struct Case {
    int count;
    std::string newLines, backspaces;
  } cases[] = {{-3, "", ""}, {0, "", ""}, {1, "\r\n", "\b \b"}, {3, "\r\n\r\n\r\n", "\b \b\b \b\b \b"}};
  for (const Case& c : cases) {
    Open(kPlain);
    DoorNewLines(c.count);
    EXPECT_EQ(Sent(), c.newLines) << c.count;
    EXPECT_EQ(timeChecks.size(), static_cast<size_t>(c.count > 0 ? c.count : 0));
    DoorBackspace(c.count);
    EXPECT_EQ(Sent(), c.backspaces) << c.count;
  }
}

TEST_F(OutputTest, LocateByMode) {
  Open(kAvatar);
  DoorLocate(5, 10);
  EXPECT_EQ(Sent(), Bytes({22, 8, 5, 10}));
  EXPECT_EQ(TerminalCursorRow(), 5);
  EXPECT_EQ(TerminalCursorColumn(), 10);

  Open(kAnsi);
  DoorLocate(5, 10);
  EXPECT_EQ(Sent(), "\x1b[5;10H");
  EXPECT_EQ(TerminalCursorRow(), 5);
}

// Plain text can only go down and right; it ends one column past the target.
TEST_F(OutputTest, PlainLocateMovesWithLineBreaksAndBlanks) {
  struct Case {
    int fromRow, fromColumn, row, column;
    std::string sent;
  } cases[] = {
      {3, 1, 5, 10, "\r\n\r\n" + std::string(10, ' ')},
      {5, 1, 3, 4, std::string(4, ' ')},  // a row above: blanks only
      {5, 20, 3, 4, ""},                  // above and left: nothing at all
      {2, 20, 4, 4, "\r\n\r\n" + std::string(4, ' ')},
      {4, 4, 4, 4, " "},
  };
  for (const Case& c : cases) {
    Open(kPlain);
    LocalEcho("\x1b[" + NumText(c.fromRow) + ";" + NumText(c.fromColumn) + "H");
    DoorLocate(c.row, c.column);
    EXPECT_EQ(Sent(), c.sent) << c.fromRow << "," << c.fromColumn << " -> " << c.row << "," << c.column;
  }
}

TEST_F(OutputTest, CenterPrefixByModeAndLength) {
  struct Case {
    int length;
    int16_t mode;
    std::string prefix;
  } cases[] = {
      {20, kAvatar, Bytes({22, 8, 4, 30})},
      {20, kAnsi, "\x1b[29C"},
      {20, kPlain, "\r" + std::string(30, ' ')},
      {0, kAnsi, "\x1b[39C"},
      {76, kAnsi, "\x1b[1C"},
      // No room left to move: the text starts at the left edge.
      {77, kAnsi, ""},
      {77, kAvatar, Bytes({22, 8, 4, 1})},
      {77, kPlain, "\r "},
      {79, kAvatar, Bytes({22, 8, 4, 1})},
      {80, kPlain, "\r"},
      {87, kAnsi, ""},
      {87, kAvatar, Bytes({22, 8, 4, 1})},
      {87, kPlain, "\r"},
  };
  for (const Case& c : cases) {
    Open(c.mode);
    LocalEcho("\x1b[4;1H");
    std::string text(c.length, 'x');
    EXPECT_EQ(DoorCenter(text), c.prefix + text) << "length " << c.length << " mode " << c.mode;
    EXPECT_EQ(Sent(), "") << "centring only builds a text";
  }
}

// What the caller's terminal shows is what counts: centred text sits in the
// middle, and long texts start at column 1 of the line they were asked for.
TEST_F(OutputTest, CenteredTextLandsWhereExpected) {
  for (int16_t mode : {kAvatar, kAnsi, kPlain}) {
    for (int length : {20, 21, 76, 77, 78, 79, 80}) {
      Open(mode);
      LocalEcho("\x1b[6;1H");
      DoorPrint(DoorCenter(std::string(length, 'x')));
      std::string row = ScreenRow(VideoMemory(), 6);
      size_t first = row.find('x');
      int n = (80 - length) / 2;
      size_t expected = mode == kPlain ? static_cast<size_t>(n > 0 ? n : 0) : static_cast<size_t>(n > 1 ? n - 1 : 0);
      EXPECT_EQ(first, expected) << "mode " << mode << " length " << length;
    }
  }
}

// A notice printed over a screen clears beside each of its lines, and only
// there: the row the cursor stood on and the blank line passed keep theirs.
TEST_F(OutputTest, NoticeLinesHoldTheNoticeAlone) {
  const std::string legend(70, '=');
  for (int16_t mode : {kAnsi, kAvatar}) {
    Open(mode);
    LocalEcho("\x1b[4;1H" + legend + "\r\n" + legend + "\r\n" + legend + "\r\n" + legend + "\x1b[4;10H");
    DoorPrint(NoticeLines("\r\n\r\n**** Warning\r\nsecond line"));
    EXPECT_EQ(ScreenRow(VideoMemory(), 4), legend + std::string(10, ' ')) << "mode " << mode;
    EXPECT_EQ(ScreenRow(VideoMemory(), 5), legend + std::string(10, ' ')) << "mode " << mode;
    EXPECT_EQ(ScreenRow(VideoMemory(), 6), "**** Warning" + std::string(68, ' ')) << "mode " << mode;
    EXPECT_EQ(ScreenRow(VideoMemory(), 7), "second line" + std::string(69, ' ')) << "mode " << mode;
  }
  Open(kPlain);
  EXPECT_EQ(NoticeLines("\r\n**** Warning\r\n"), "\r\n**** Warning\r\n");
  Open(kAnsi);
  EXPECT_EQ(NoticeLines("\r\n**** Warning\r\n"), "\r\n**** Warning\x1b[K\r\n");
}

TEST_F(OutputTest, ClearScreenByModeChecksTimeTwiceMore) {
  struct Case {
    int16_t mode;
    std::string sent;
    uint8_t attribute;
  } cases[] = {{kAnsi, "\x1b[0m\x1b[2J\x1b[H", 7}, {kAvatar, "\f", 3}, {kPlain, "\f", 3}, {5, "\f", 3}, {-1, "\f", 3}};
  for (const Case& c : cases) {
    Open(c.mode);
    LocalEcho("junk\x1b[1;44m");
    DoorClearScreen();
    EXPECT_EQ(Sent(), c.sent) << c.mode;
    EXPECT_EQ(timeChecks, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(TerminalAttribute(), c.attribute);
    EXPECT_EQ(TerminalCursorRow(), 1);
    EXPECT_EQ(ScreenRow(VideoMemory(), 1), std::string(80, ' '));
  }
}

// Each step starts from the attribute the previous one left on the local terminal.
TEST_F(OutputTest, ColourChangesSendOnlyTheDifference) {
  struct Step {
    int fore, back;
    std::string ansi, avatar;
  } steps[] = {
      {15, 1, "\x1b[1m\x1b[37m\x1b[44m", Bytes({22, 1, 31})},
      {7, 0, "\x1b[0m\x1b[37m\x1b[40m", Bytes({22, 1, 7})},
      {15, 1, "\x1b[1m\x1b[37m\x1b[44m", Bytes({22, 1, 31})},
      {7, 1, "\x1b[0m\x1b[37m\x1b[44m", Bytes({22, 1, 23})},
      {15, 1, "\x1b[1m\x1b[37m", Bytes({22, 1, 31})},
      {14, 1, "\x1b[33m", Bytes({22, 1, 30})},
      {14, 1, "", ""},
      {12, 0, "\x1b[31m\x1b[40m", Bytes({22, 1, 12})},
      {4, 0, "\x1b[0m\x1b[31m", Bytes({22, 1, 4})},
      {4, 0, "", ""},
      {6, 9, "\x1b[33m\x1b[44m", Bytes({22, 1, 0x96 & 0x7F})},
  };
  for (int16_t mode : {kAnsi, kAvatar, kPlain}) {
    Open(mode);
    for (const Step& s : steps) {
      if (mode == kAvatar && s.back > 7) break;  // blinking backgrounds are their own case below
      DoorSetColor(s.fore, s.back);
      std::string expected = mode == kAnsi ? s.ansi : mode == kAvatar ? s.avatar : "";
      EXPECT_EQ(Sent(), expected) << "mode " << mode << " colour " << s.fore << "," << s.back;
    }
  }
}

TEST_F(OutputTest, ColourCodeCases) {
  struct Case {
    int16_t mode;
    const char* start;  // puts the local terminal's attribute where the case needs it
    int fore, back;
    std::string code;
  } cases[] = {
      {kAnsi, "", 12, 0, "\x1b[1m\x1b[31m"},
      {kAvatar, "", 12, 0, Bytes({22, 1, 12})},
      {kPlain, "", 12, 0, ""},
      // A blinking background counts as 8 and differs from every request, so
      // the background is sent again; blink brings no reset of its own. The
      // selection mark (0x8C), then the clocks.
      {kAnsi, "\x1b[5m", 7, 0, "\x1b[40m"},
      {kAnsi, "\x1b[0;5;1;31m", 11, 0, "\x1b[36m\x1b[40m"},
      {kAvatar, "\x1b[0;5;1;31m", 11, 0, Bytes({22, 1, 11})},
      {kAnsi, "\x1b[5;34;42m", 3, 2, "\x1b[36m\x1b[42m"},
      {kAnsi, "\x1b[5;1;31m", 4, 0, "\x1b[0m\x1b[31m\x1b[40m"},
      // AVATAR backgrounds 8-15 blink.
      {kAvatar, "", 7, 9, Bytes({22, 1, static_cast<char>(0x97)})},
      // A colour set by a raw sequence is seen through the local terminal.
      {kAnsi, "\x1b[1;33;44m", 14, 1, ""},
      {kAvatar, "\x16\x01\x1e", 14, 1, ""},
  };
  for (const Case& c : cases) {
    Open(c.mode);
    LocalEcho(c.start);
    EXPECT_EQ(DoorColorCode(c.fore, c.back), c.code) << c.mode << " " << c.fore << "," << c.back;
  }
}

TEST_F(OutputTest, ColourRequestedTwiceSendsNothingTheSecondTime) {
  for (int16_t mode : {kAnsi, kAvatar, kPlain}) {
    for (int fore = 0; fore < 16; ++fore) {
      for (int back = 0; back < 8; ++back) {
        Open(mode);
        DoorSetColor(fore, back);
        Sent();
        DoorSetColor(fore, back);
        EXPECT_EQ(Sent(), "") << mode << " " << fore << "," << back;
        if (mode != kPlain) {
          EXPECT_EQ(TerminalAttribute(), back * 16 + fore);
        }
      }
    }
  }
}

}  // namespace
