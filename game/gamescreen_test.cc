// The game screen as ANSI and plain callers get it: the backdrop and board,
// the selection mark and its erase, and the three clocks on row 20.

#include "game/gamescreen.h"

#include "door/dropfile.h"
#include "door/keys.h"
#include "door/session.h"
#include "door/timecheck.h"
#include "doorio/output.h"
#include "doorio/terminal.h"
#include "game/board.h"
#include "platform/screen.h"
#include "serial/serial.h"
#include "testsupport/fakes.h"
#include "testsupport/test_door.h"
#include "testsupport/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Drives the drawing functions through a faked door and compares two results: the bytes recorded
// on the line and the cells of the local video memory. Each test calls Open itself before it
// draws, because the graphics setting differs between cases. Open leaves the board solved and the
// record empty, so later bytes come from the test's own calls. Board, selection and clock texts
// are globals that the drawing functions read, so a test sets them up first and draws afterwards.
class GameScreenTest : public ::testing::Test {
 protected:
  // Opens the door for a caller with graphics "1" (ANSI) or "0" (plain).
  void Open(const std::string& graphics = "1") {
    OpenTestDoor(seams, {.name = "Ada", .baud = "38400", .port = "1", .graphics = graphics, .minutes = "60"});
    LoadBoardLayout();
    seams.line.sent.clear();
  }
  void TearDown() override { CloseTestDoor(); }
  // Rows count from 1 here, as in DoorLocate, while the cell array counts from 0: Row(20) is
  // cell[19].
  std::string Row(int row) const { return ScreenRow(VideoMemory(), row); }

  FakeSeams seams;
  ScratchDir dir{true};
};

TEST_F(GameScreenTest, BoardIsDrawnOverTheBackdropAndEndsWithAReset) {
  Open();
  dir.Write("ZENDRAL.ANS", "\x1b[2J\x1b[20;10HStarted:");
  ShiftRowRight(1);  // the screen shows the board as it is, not the solved pattern
  // The shift repaints its four squares itself; left in the record, those blocks would precede the
  // backdrop and break the order check.
  seams.line.sent.clear();
  DrawGameScreen();
  const std::string& sent = seams.line.sent;
  // On the line the clear-screen is followed by a cursor-home that the file does not contain. If
  // the backdrop never went out, find gives npos, the largest position, and the comparison fails
  // as well.
  EXPECT_LT(sent.find("\x1b[2J\x1b[H\x1b[20;10HStarted:"), sent.find('\xDB')) << "the backdrop first";
  EXPECT_EQ(sent.substr(sent.size() - 4), "\x1b[0m");
  // Before the four-byte reset stand the nine blocks of square 16's bottom line, with nothing in
  // between.
  EXPECT_EQ(sent.substr(sent.size() - 13, 9), std::string(9, '\xDB'));
  EXPECT_EQ(Row(20).substr(9, 8), "Started:");

  // R red, G green, Y yellow, M light magenta: the board's screen area, rows 2-17.
  const char* picture[] = {
      " GGGGGGGGG RRRRRRRRR  RRRRRRRRR GGGGGGGGG",
      " GGGGGGGGG RRRRRRRRR  RRRRRRRRR GGGGGGGGG",
      " GGGGGGGGG RRRRRRRRR  RRRRRRRRR GGGGGGGGG",
      "                                         ",
      " RRRRRRRRR RRRRRRRRR  GGGGGGGGG GGGGGGGGG",
      " RRRRRRRRR RRRRRRRRR  GGGGGGGGG GGGGGGGGG",
      " RRRRRRRRR RRRRRRRRR  GGGGGGGGG GGGGGGGGG",
      "                                         ",
      "                                         ",
      " YYYYYYYYY YYYYYYYYY  MMMMMMMMM MMMMMMMMM",
      " YYYYYYYYY YYYYYYYYY  MMMMMMMMM MMMMMMMMM",
      " YYYYYYYYY YYYYYYYYY  MMMMMMMMM MMMMMMMMM",
      "                                         ",
      " YYYYYYYYY YYYYYYYYY  MMMMMMMMM MMMMMMMMM",
      " YYYYYYYYY YYYYYYYYY  MMMMMMMMM MMMMMMMMM",
      " YYYYYYYYY YYYYYYYYY  MMMMMMMMM MMMMMMMMM",
  };
  for (int row = 2; row <= 17; ++row) {
    std::string seen;
    // Column 41 is the right edge of the last square, which starts at 33 and is nine wide.
    for (int column = 1; column <= 41; ++column) {
      const Cell& c = VideoMemory().cell[row - 1][column - 1];
      char shown = ' ';
      if (c.ch == 0xDB) {
        switch (c.attr) {
          case 4: shown = 'R'; break;
          case 2: shown = 'G'; break;
          case 14: shown = 'Y'; break;
          case 13: shown = 'M'; break;
          // A block in a colour outside the pattern must not pass for a gap.
          default: shown = '?';
        }
      }
      seen.push_back(shown);
    }
    EXPECT_EQ(seen, picture[row - 2]) << "row " << row;
  }
}

TEST_F(GameScreenTest, PlainCallerAndMissingBackdropStillGetTheWholeBoard) {
  struct Case {
    std::string graphics;
    bool backdrop;
  } cases[] = {{"0", true}, {"1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.graphics + (c.backdrop ? " with backdrop" : " without backdrop"));
    // Without this the first case's file would still be there for the case that needs it missing.
    dir.Clear();
    // The name is in lower case although DrawGameScreen asks for upper case, so the lookup has to
    // find it either way.
    if (c.backdrop) dir.Write("zendral.ans", "THE BACKDROP\r\n");
    Open(c.graphics);
    DrawGameScreen();
    const std::string& sent = seams.line.sent;
    size_t blocks = 0;
    for (char ch : sent) blocks += ch == '\xDB';
    // Sixteen squares of three lines by nine blocks make 432. Counting blocks alone leaves room
    // for any text reporting the missing file.
    EXPECT_EQ(blocks, 16u * 3 * 9);
    if (c.graphics == "0") {
      EXPECT_EQ(sent.find('\x1b'), std::string::npos) << "no attribute sequence for a plain caller";
      // For a plain caller the closing reset sends nothing, so the last square's last block ends
      // the output.
      EXPECT_EQ(sent.back(), '\xDB');
      EXPECT_LT(sent.find("THE BACKDROP"), sent.find('\xDB'));
    } else {
      EXPECT_EQ(sent.substr(sent.size() - 4), "\x1b[0m");
    }
  }
}

TEST_F(GameScreenTest, SelectionMarkAndItsEraseStandAtTheSamePlace) {
  const std::string show = "\x1b[0m\x1b[5m\x1b[1m\x1b[31m";
  // The leading reset ends blink and bold; black with bold still on could show as dark grey.
  const std::string erase = "\x1b[0m\x1b[30m";
  struct Case {
    std::string kind;
    int index;
    std::string position;
    std::string blocks;
  } cases[] = {
      {"V", 1, "10;47", "\xDB"},      {"V", 2, "10;49", "\xDB"},      {"V", 3, "10;51", "\xDB"},
      {"V", 4, "10;53", "\xDB"},      {"H", 1, "10;57", "\xDB\xDB"},  {"H", 2, "12;57", "\xDB\xDB"},
      {"H", 3, "14;57", "\xDB\xDB"},  {"H", 4, "16;57", "\xDB\xDB"},  {"B", 1, "13;49", "\xDB\xDB"},
      {"B", 2, "13;52", "\xDB\xDB"},  {"B", 3, "15;49", "\xDB\xDB"},  {"B", 4, "15;52", "\xDB\xDB"},
  };
  for (std::string graphics : {"1", "0"}) {
    Open(graphics);
    for (const Case& c : cases) {
      SCOPED_TRACE(graphics + " " + c.kind + std::to_string(c.index));
      SelectionKind = c.kind;
      SelectionIndex = static_cast<int16_t>(c.index);
      seams.line.sent.clear();
      DrawSelectionMarker(true);
      std::string shown = seams.line.sent;
      seams.line.sent.clear();
      DrawSelectionMarker(false);
      std::string erased = seams.line.sent;
      if (graphics == "1") {
        EXPECT_EQ(shown, "\x1b[" + c.position + "H" + show + c.blocks);
        EXPECT_EQ(erased, "\x1b[" + c.position + "H" + erase + c.blocks);
      } else {
        // Plain text can only move on with line breaks and blanks, so only
        // the end of each text is the mark's own.
        EXPECT_EQ(shown.find('\x1b'), std::string::npos);
        EXPECT_EQ(erased.find('\x1b'), std::string::npos);
        // Comparing from the first block to the end also proves that nothing follows the mark.
        EXPECT_EQ(shown.substr(shown.find('\xDB')), c.blocks);
        EXPECT_EQ(erased.substr(erased.find('\xDB')), c.blocks);
      }
    }
  }
}

// The mark leaves the terminal blinking bright red (0x8C); the clock asks
// only for what differs from that, the caller's terminal and the local one
// alike.
TEST_F(GameScreenTest, ClockAfterTheBlinkingMarkSendsOnlyWhatDiffers) {
  const struct {
    std::string graphics;
    std::string colour;  // what the clock's colour request sends after the mark
    std::string at;      // the locate of the start clock's hours
  } cases[] = {
      {"1", "\x1b[36m\x1b[40m", "\x1b[20;17H"},
      {"2", "\x16\x01\x0b", "\x16\x08\x14\x11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.graphics);
    Open(c.graphics);
    SelectionKind = "V";
    SelectionIndex = 2;
    DrawSelectionMarker(true);
    EXPECT_EQ(TerminalAttribute(), 0x8C);
    seams.line.sent.clear();
    UpdateClock();
    EXPECT_EQ(seams.line.sent.substr(0, c.colour.size() + c.at.size()), c.colour + c.at);
  }
}

// Elapsed time is the difference in seconds of the day: 9:58:30 is 35910 and 10:02:05 is 36125, so
// 215 seconds show as 3 minutes 35. Across midnight, 65 - 86390 + 86400 gives 75, or 1 minute 15.
// Equal times stay at zero, since a day is added only to a negative difference.
TEST_F(GameScreenTest, ClocksShowStartNowAndTheGameTime) {
  struct Case {
    TimeOfDay start, now;
    std::string elapsed[3];
  } cases[] = {
      {{9, 58, 30}, {10, 2, 5}, {" 0", "03", "35"}},
      {{14, 7, 9}, {14, 7, 9}, {" 0", "00", "00"}},
      {{8, 30, 0}, {9, 30, 5}, {" 1", "00", "05"}},
      {{0, 0, 0}, {23, 59, 59}, {"23", "59", "59"}},
      // Past midnight the plain difference goes negative; a day is put back.
      {{23, 59, 50}, {0, 1, 5}, {" 0", "01", "15"}},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed[0] + ":" + c.elapsed[1] + ":" + c.elapsed[2]);
    // A backdrop row of dots: the clocks must leave the separators alone.
    DoorLocate(20, 1);
    // Repainting the dots also wipes the previous case's clocks.
    DoorPrint(std::string(79, '.'));
    seams.clock.time = c.start;
    StartClock();
    seams.clock.time = c.now;
    UpdateClock();

    auto text = [](const TimeOfDay& t) {
      char text[9];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
      return std::string(text);
    };
    auto joined = [](const ClockText& t) { return t.Hours + ":" + t.Minutes + ":" + t.Seconds; };
    EXPECT_EQ(joined(StartTime), text(c.start));
    EXPECT_EQ(joined(CurrentTime), text(c.now));
    EXPECT_EQ(ElapsedTime.Hours, c.elapsed[0]);
    EXPECT_EQ(ElapsedTime.Minutes, c.elapsed[1]);
    EXPECT_EQ(ElapsedTime.Seconds, c.elapsed[2]);
    std::string row = std::string(79, '.') + " ";
    // Offsets are one less than the screen columns: 16, 44 and 69 for columns 17, 45 and 70.
    row.replace(16, 8, text(c.start));
    row.replace(44, 8, text(c.now));
    row.replace(69, 8, joined(ElapsedTime));
    // The clocks never print colons, so the backdrop's dots must survive there; the blank in an
    // hour such as " 0" does overwrite its dot.
    for (char& ch : row)
      if (ch == ':') ch = '.';
    EXPECT_EQ(Row(20), row);
    // Samples the first and last character of each clock, for instance 17 and 24 for the start
    // time.
    for (int column : {17, 18, 24, 45, 52, 70, 77}) EXPECT_EQ(VideoMemory().cell[19][column - 1].attr, 11) << column;
  }
  // The reset after the start clock takes the colour away on the caller's
  // side, so the colour is sent again before the other two clocks.
  EXPECT_NE(seams.line.sent.find("\x1b[0m\x1b[1m\x1b[36m\x1b[20;45H"), std::string::npos);
}

}  // namespace
