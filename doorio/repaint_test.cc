// The caller's screen sent again: read back through the local terminal (which
// paints what the caller's terminal shows) it is the screen it was made from.

#include "doorio/repaint.h"

#include "doorio/callerout.h"
#include "doorio/terminal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

void Put(ScreenBuffer& screen, int row, int column, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    screen.cell[row - 1][column - 1 + i] = Cell{static_cast<uint8_t>(text[i]), attr};
}

// A menu on a blue screen: colours that change mid-row, bright and blink,
// a full row, blanks of other colours, block characters, a coloured blank
// in the bottom-right corner.
ScreenBuffer Menu() {
  ScreenBuffer s;
  ClearScreenBuffer(s, 0x17);
  Put(s, 1, 1, std::string(80, '\xCD'), 0x1E);
  Put(s, 3, 10, "\xDB\xDB Play", 0x1F);
  Put(s, 3, 17, " the game", 0x17);
  Put(s, 5, 10, "Blink", 0x9C);
  Put(s, 5, 16, "then dim", 0x12);
  Put(s, 7, 1, "   ", 0x40);  // blanks on red
  Put(s, 7, 40, "far   apart          words", 0x1A);
  Put(s, 25, 1, "Bottom row", 0x70);
  Put(s, 25, 80, " ", 0x4F);
  s.cursorRow = 17;
  s.cursorColumn = 47;
  return s;
}

// Feeds `bytes` to the local terminal on a screen full of other things and
// returns what it shows.
ScreenBuffer ReadBack(const std::string& bytes, bool avatar) {
  ScreenBuffer s;
  ClearScreenBuffer(s, 0x5A);
  Put(s, 12, 1, "left over from the chat", 0x0E);
  TerminalReset(&s);
  TerminalSetAvatar(avatar);
  TerminalFeed(bytes);
  s.cursorRow = TerminalCursorRow();
  s.cursorColumn = TerminalCursorColumn();
  return s;
}

void ExpectSameCells(const ScreenBuffer& got, const ScreenBuffer& want, const char* mode) {
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenColumns; ++c)
      ASSERT_TRUE(got.cell[r][c].ch == want.cell[r][c].ch && got.cell[r][c].attr == want.cell[r][c].attr)
          << mode << " row " << r + 1 << " column " << c + 1 << ": " << int(got.cell[r][c].ch) << "/"
          << int(got.cell[r][c].attr) << " for " << int(want.cell[r][c].ch) << "/" << int(want.cell[r][c].attr);
  EXPECT_EQ(got.cursorRow, want.cursorRow) << mode;
  EXPECT_EQ(got.cursorColumn, want.cursorColumn) << mode;
}

// Colour codes (ESC [ ... m) in `text`.
size_t ColourCodes(const std::string& text) {
  size_t n = 0;
  for (size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at + 1)) {
    const size_t end = text.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && text[end] == 'm') ++n;
  }
  return n;
}

size_t Count(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RepaintTest, AnsiAndAvatarDrawTheScreenBackWithTheCursorAndColour) {
  const struct {
    int graphics;
    const char* name;
    bool localAvatar;
  } modes[] = {{1, "ANSI", false}, {1, "ANSI, AVATAR codes honoured locally", true}, {2, "AVATAR", true}};
  for (const auto& m : modes) {
    ScreenBuffer want = Menu();
    const std::string bytes = RepaintBytes(want, m.graphics, 0x1E);
    ExpectSameCells(ReadBack(bytes, m.localAvatar), want, m.name);
    EXPECT_EQ(TerminalAttribute(), 0x1E) << m.name;
  }
  // AVATAR can fill the corner with a character; ANSI leaves a character
  // there out rather than scroll the caller's screen, but keeps its colour.
  ScreenBuffer corner = Menu();
  Put(corner, 25, 80, "Z", 0x4F);
  ExpectSameCells(ReadBack(RepaintBytes(corner, 2, 7), true), corner, "AVATAR corner");
  Put(corner, 25, 80, " ", 0x4F);
  ExpectSameCells(ReadBack(RepaintBytes(corner, 1, 7), false), corner, "ANSI corner");
}

TEST(RepaintTest, SendsColourOnlyWhereItChangesAndStepsOverBlanks) {
  ScreenBuffer s;
  ClearScreenBuffer(s, 0x07);
  for (int r = 2; r <= 24; r += 2) Put(s, r, 5, "same colour", 0x0B);
  Put(s, 10, 60, "x", 0x0B);
  s.cursorRow = 3;
  s.cursorColumn = 1;
  const std::string ansi = RepaintBytes(s, 1, 0x07);
  // The reset, then cyan once for all twelve rows, then back to grey.
  EXPECT_EQ(ColourCodes(ansi), 3u) << ansi;
  EXPECT_EQ(ansi.substr(0, 8), "\x1b[0m\x1b[2J");
  EXPECT_NE(ansi.find("\x1b[2;5H\x1b[1;36msame colour\x1b[4;5Hsame colour"), std::string::npos) << ansi;
  EXPECT_NE(ansi.find("same colour\x1b[10;60Hx"), std::string::npos) << "the blanks between are stepped over";
  EXPECT_EQ(ansi.substr(ansi.size() - 8), "\x1b[3H\x1b[0m");
  EXPECT_LT(ansi.size(), 400u);
  const std::string avatar = RepaintBytes(s, 2, 0x07);
  EXPECT_EQ(Count(avatar, "\x16\x01"), 2u) << "the area fill makes grey current; one change each way";
}

TEST(RepaintTest, PlainCallersGetTheText) {
  ScreenBuffer s;
  ClearScreenBuffer(s, 0x07);
  Put(s, 1, 1, "Menu", 0x0E);
  Put(s, 2, 1, std::string(80, '-'), 0x07);
  Put(s, 4, 3, "Q\x1b" "uit\r", 0x07);  // bytes a terminal would act on go as blanks
  EXPECT_EQ(RepaintBytes(s, 0, 0x07), "\fMenu\r\n" + std::string(80, '-') + " \r\r\n  Q uit");
  // The local terminal, which wraps as soon as column 80 is written, ends on
  // the same rows as a terminal that waits for the next character.
  const ScreenBuffer back = ReadBack(RepaintBytes(s, 0, 0x07), true);
  EXPECT_EQ(back.cell[1][0].ch, '-');
  EXPECT_EQ(back.cell[1][79].ch, '-');
  EXPECT_EQ(back.cell[3][2].ch, 'Q');
  EXPECT_EQ(back.cell[2][0].ch, ' ');
}

TEST(RepaintTest, Utf8CallersGetTheCharactersInUtf8) {
  ScreenBuffer s;
  ClearScreenBuffer(s, 0x07);
  Put(s, 1, 1, "\xDB\xB0\xC9", 0x0C);
  s.cursorRow = 1;
  s.cursorColumn = 4;
  CallerOutputReset(true, true);
  const std::string_view sent = EncodeForCaller(RepaintBytes(s, 1, 0x07));
  EXPECT_EQ(sent, "\x1b[0m\x1b[2J\x1b[H\x1b[1;31m\u2588\u2591\u2554\x1b[0m");
  CallerOutputReset(false, false);
}

}  // namespace
