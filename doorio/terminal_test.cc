/*
 * Feeds byte strings to the local terminal and compares the cursor, the current attribute and
 * chosen screen cells with expected values. Most tests are tables of cases that Check passes to
 * Run; each run prepares a fresh screen, resets the terminal, sets the window and feeds the
 * pieces. The terminal's state is global and outlives a feed, so a run has to start with that
 * reset, and what it left behind is copied into an Outcome before the next one. The window tests
 * and the random test mostly call the terminal directly, because they change settings or look at
 * cells between feeds.
 */
#include "doorio/terminal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

// Differs from a grey blank in both character and attribute, so painting, clearing or scrolling
// over a marked cell shows up.
constexpr Cell kStatusMark{'#', 0x1B};

// Strings are built from numbers because a zero byte in a literal would end the string there, and
// AVATAR arguments such as those of V({8, 0, 0}) need it.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A ^V command with its arguments.
std::string V(std::initializer_list<int> bytes) { return "\x16" + Bytes(bytes); }

// The screen as the door leaves it after opening: the window blank in grey,
// the status rows marked so that any write to them shows.
void Prepare(ScreenBuffer& screen) {
  ClearScreenBuffer(screen, 7);
  // The index is 0-based, so 23 is screen row 24: rows 24 and 25 get the mark.
  for (int r = 23; r < kScreenRows; ++r)
    for (Cell& c : screen.cell[r]) c = kStatusMark;
}

// `firstStatusRow` is 1-based, and callers pass the window's bottom plus one. When the window is
// the whole screen that is 26, the loop has no rows to visit and the answer is true.
bool StatusUntouched(const ScreenBuffer& screen, int firstStatusRow = 24) {
  for (int r = firstStatusRow - 1; r < kScreenRows; ++r)
    for (const Cell& c : screen.cell[r])
      if (c.ch != kStatusMark.ch || c.attr != kStatusMark.attr) return false;
  return true;
}

struct Outcome {
  // Held by value, so that a whole run and a split run can be compared after both have finished.
  ScreenBuffer screen;
  int row, column, attr;
};

// Most tables run in a window of 23 rows over the two marked rows, so that
// anything that strays past a window's bottom shows; the door's own window,
// the caller's whole screen, has a table of its own.
constexpr int kTableBottom = 23;

Outcome Run(std::initializer_list<std::string_view> pieces, int bottom = kTableBottom) {
  Outcome o;
  Prepare(o.screen);
  TerminalReset(&o.screen);
  // Must follow the reset, which puts the window back to the whole screen and would undo a bottom
  // set earlier.
  TerminalSetWindowBottom(bottom);
  for (std::string_view p : pieces) TerminalFeed(p);
  o.row = TerminalCursorRow();
  o.column = TerminalCursorColumn();
  o.attr = TerminalAttribute();
  return o;
}

// Compares every cell of the screen, also those that a case does not list, so a stray write in a
// split run is caught wherever it lands.
bool Same(const Outcome& a, const Outcome& b) {
  return a.row == b.row && a.column == b.column && a.attr == b.attr &&
         std::memcmp(a.screen.cell, b.screen.cell, sizeof a.screen.cell) == 0;
}

// `text` expected from (row, column) on, each cell in `attr`.
struct Cells {
  // Both are 1-based. The text must fit between `column` and column 80, since it is looked up
  // along one buffer row and does not wrap.
  int row, column;
  std::string text;
  int attr;
};

struct Case {
  const char* name;
  std::string bytes;
  int row, column, attr;  // cursor and attribute afterwards
  // Only the cells listed here are checked against fixed values; an empty list leaves just the
  // cursor, the attribute and the status rows to check.
  std::vector<Cells> cells;
};

// Feeds the case whole and split in two at every byte, since the door's
// output reaches the terminal in pieces that may cut any sequence.
void Check(const std::vector<Case>& cases, int bottom = kTableBottom) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome whole = Run({c.bytes}, bottom);
    // Starts at 1 and stops before the size, so neither piece is empty. A case of n bytes
    // therefore runs n times, once whole and n - 1 times split, and a one-byte case is not split
    // at all. This is what proves that parser state such as a half-collected argument list
    // survives from one feed to the next.
    for (size_t k = 1; k < c.bytes.size(); ++k) {
      // A view, so that the pieces are cut without copying; `c.bytes` outlives both runs.
      const std::string_view all = c.bytes;
      EXPECT_TRUE(Same(whole, Run({all.substr(0, k), all.substr(k)}, bottom))) << "split at " << k;
    }
    EXPECT_EQ(whole.row, c.row);
    EXPECT_EQ(whole.column, c.column);
    EXPECT_EQ(whole.attr, c.attr);
    for (const Cells& e : c.cells)
      for (size_t i = 0; i < e.text.size(); ++i) {
        const Cell& got = whole.screen.cell[e.row - 1][e.column - 1 + i];
        // The cast matters for bytes above 127: where char is signed, 0xDB would be negative and
        // would not equal the cell's 219.
        EXPECT_EQ(got.ch, static_cast<uint8_t>(e.text[i]))
            << "row " << e.row << " column " << e.column + i;
        EXPECT_EQ(got.attr, e.attr) << "row " << e.row << " column " << e.column + i;
      }
    EXPECT_TRUE(StatusUntouched(whole.screen, bottom + 1));
  }
}

// Tab stops are at columns 1, 9, 17 and so on, and a tab always leaves the stop it stands on: from
// column 9, ((9 - 1) / 8 + 1) * 8 + 1 gives 17. From column 75 the same sum gives 81, which is
// held at 80, so the X painted there wraps to row 2, column 1.
TEST(TerminalPlain, BytesPaintAndMove) {
  // Scrolling at the bottom turns the rows like a ring, and two cases guard their order. A to E
  // start on row 21 and need two scrolls, so A ends on row 19 and E on row 23. The case after it
  // adds an AVATAR scroll in the same feed, while the rows are still turned by two; ScrollAreaUp
  // has to straighten them before it moves whole rows in one block.
  Check({
      {"text", "AB", 1, 3, 7, {{1, 1, "AB", 7}}},
      {"carriage return", "AB\rC", 1, 2, 7, {{1, 1, "CB", 7}}},
      {"line feed keeps the column", "A\nB", 2, 3, 7, {{1, 1, "A", 7}, {2, 2, "B", 7}}},
      {"backspace blanks", "\x1b[44mAB\b", 1, 2, 0x17, {{1, 1, "A ", 0x17}}},
      {"backspace stops at column 1", "\bX", 1, 2, 7, {{1, 1, "X", 7}}},
      {"tab stops", "A\tB\tC", 1, 18, 7, {{1, 1, "A", 7}, {1, 9, "B", 7}, {1, 17, "C", 7}}},
      {"tab from a stop", "\x1b[1;9H\tX", 1, 18, 7, {{1, 17, "X", 7}}},
      {"tab just before a stop", "\x1b[1;8H\tX", 1, 10, 7, {{1, 9, "X", 7}}},
      {"tab ends at column 80", "\x1b[1;75H\tX", 2, 1, 7, {{1, 80, "X", 7}}},
      {"column 80 wraps at once", std::string(80, 'x'), 2, 1, 7, {{1, 80, "x", 7}}},
      {"wrapped text goes on", std::string(80, 'x') + "y", 2, 2, 7, {{2, 1, "y", 7}}},
      {"line feed at the bottom scrolls", "A\x1b[23HZ\x1b[44m\n", 23, 2, 0x17,
       {{1, 1, " ", 7}, {22, 1, "Z", 7}, {23, 1, std::string(80, ' '), 0x17}}},
      {"column 80 of the last row scrolls", "\x1b[23;80HQ", 23, 1, 7,
       {{22, 80, "Q", 7}, {23, 80, " ", 7}}},
      {"scrolls in a row keep the rows in order", "\x1b[21HA\r\nB\r\nC\r\nD\r\nE", 23, 2, 7,
       {{18, 1, " ", 7}, {19, 1, "A", 7}, {20, 1, "B", 7}, {21, 1, "C", 7}, {22, 1, "D", 7}, {23, 1, "E", 7}}},
      {"then an AVATAR scroll of whole rows", "\x1b[21HA\r\nB\r\nC\r\nD\r\nE" + V({10, 1, 1, 1, 23, 80}), 23, 2, 7,
       {{18, 1, "A", 7}, {21, 1, "D", 7}, {22, 1, "E", 7}, {23, 1, " ", 7}}},
      {"other control bytes are glyphs", Bytes({1, 7, 14, 127, 0, 0xDB}), 1, 7, 7,
       {{1, 1, Bytes({1, 7, 14, 127, 0, 0xDB}), 7}}},
      {"form feed clears in cyan", "AB\x1b[5;5HC\x0c", 1, 1, 3,
       {{1, 1, std::string(80, ' '), 3}, {5, 5, " ", 3}, {23, 80, " ", 3}}},
  });
}

TEST(TerminalAnsi, CursorSequences) {
  // Cases that expect row 1, column 1 first move elsewhere, as otherwise a sequence that was
  // ignored would look the same as one that went home. Missing and zero parameters both count as
  // 1. Cursor moves stop at the window's edges, unlike painted text and line feeds, which wrap and
  // scroll.
  Check({
      {"position", "\x1b[5;10HX", 5, 11, 7, {{5, 10, "X", 7}}},
      {"f positions too", "\x1b[5;10fX", 5, 11, 7, {{5, 10, "X", 7}}},
      {"missing parameters", "\x1b[5;5H\x1b[H", 1, 1, 7, {}},
      {"zero parameters", "\x1b[5;5H\x1b[0;0f", 1, 1, 7, {}},
      {"missing row", "\x1b[;7H", 1, 7, 7, {}},
      {"missing column", "\x1b[7H", 7, 1, 7, {}},
      {"position clipped", "\x1b[99;99H", 23, 80, 7, {}},
      {"up", "\x1b[10;10H\x1b[3A", 7, 10, 7, {}},
      {"down by default 1", "\x1b[10;10H\x1b[B", 11, 10, 7, {}},
      {"right, zero meaning 1", "\x1b[10;10H\x1b[0C", 10, 11, 7, {}},
      {"left", "\x1b[10;10H\x1b[4D", 10, 6, 7, {}},
      {"up clipped", "\x1b[10;10H\x1b[50A", 1, 10, 7, {}},
      {"down clipped, no scroll", "A\x1b[10;10H\x1b[50B", 23, 10, 7, {{1, 1, "A", 7}}},
      {"right clipped, no wrap", "\x1b[10;10H\x1b[99C", 10, 80, 7, {}},
      {"left clipped", "\x1b[10;10H\x1b[99D", 10, 1, 7, {}},
      {"save and restore", "\x1b[5;6H\x1b[s\x1b[10;10H\x1b[u", 5, 6, 7, {}},
      {"restore without save", "\x1b[5;6H\x1b[u", 5, 6, 7, {}},
      {"status report ignored", "\x1b[6nX", 1, 2, 7, {{1, 1, "X", 7}}},
  });
}

TEST(TerminalAnsi, GraphicRendition) {
  // ANSI numbers colours in another bit order than the attribute byte: 33 becomes 6 and 44 becomes
  // 1 in the high half, so with bright (8) the first case gives 0x1E. Reverse swaps the two
  // colours but leaves bright (0x08) and blink (0x80) in place: 1;5;34;42 makes 0xA9, and 7 turns
  // it into 0x9A. In the ten-parameter case the 31 comes eleventh, so the result is 0x0F and not
  // 0x0C.
  Check({
      {"bright colours", "\x1b[1;33;44m", 1, 1, 0x1E, {}},
      {"reset", "\x1b[1;33;44m\x1b[0m", 1, 1, 7, {}},
      {"empty means reset", "\x1b[1;31m\x1b[m", 1, 1, 7, {}},
      {"empty parameter in a list", "\x1b[1;;5m", 1, 1, 0x87, {}},
      {"blink", "\x1b[5m", 1, 1, 0x87, {}},
      {"reverse", "\x1b[7m", 1, 1, 0x70, {}},
      {"reverse keeps bright and blink", "\x1b[1;5;34;42;7m", 1, 1, 0x9A, {}},
      {"reverse twice", "\x1b[33;41m\x1b[7;7m", 1, 1, 0x46, {}},
      {"black on grey", "\x1b[30;47m", 1, 1, 0x70, {}},
      {"red on cyan", "\x1b[31;46m", 1, 1, 0x34, {}},
      {"green on magenta", "\x1b[32;45m", 1, 1, 0x52, {}},
      {"yellow on blue", "\x1b[33;44m", 1, 1, 0x16, {}},
      {"blue on brown", "\x1b[34;43m", 1, 1, 0x61, {}},
      {"magenta on green", "\x1b[35;42m", 1, 1, 0x25, {}},
      {"cyan on red", "\x1b[36;41m", 1, 1, 0x43, {}},
      {"grey on black", "\x1b[44;37;40m", 1, 1, 0x07, {}},
      {"foreign renditions ignored", "\x1b[1;4;22;31m", 1, 1, 0x0C, {}},
      {"only ten parameters count", "\x1b[0;0;0;0;0;0;0;0;0;1;31m", 1, 1, 0x0F, {}},
      {"huge parameter", "\x1b[99999999999999999999m", 1, 1, 7, {}},
      {"text takes the colour", "\x1b[1;32mG", 1, 2, 0x0A, {{1, 1, "G", 0x0A}}},
  });
}

// Colour art: colour changes every few cells in feeds long enough for the
// painter's fast paths, the same change met again on other attributes, and
// what looks like one but is not.
TEST(TerminalAnsi, ColourChangesAmongText) {
  // Reverse depends on the attribute it meets, so one and the same sequence must give 0x64 from
  // 0x46 and then 0x46 again; a result remembered for its bytes alone would be wrong. The literal
  // with \x02 is broken in two because the C, D, E and F after it would be read as more hex
  // digits.
  Check({
      {"art", "\x1b[1;33m\xDB\xDB\x1b[0;36;44m\xB0\xB1\xB2\x1b[1;33m\xDC\x1b[35m" + std::string(9, '\xDF'), 1,
       16, 0x1D, {{1, 1, "\xDB\xDB", 0x0E}, {1, 3, "\xB0\xB1\xB2", 0x13}, {1, 6, "\xDC", 0x1E}, {1, 7, std::string(9, '\xDF'), 0x1D}}},
      {"reverse again and again", "\x1b[33;41mAB\x1b[7mCD\x1b[7mEF\x1b[7mGHIJKLMNOPQRSTUV", 1, 23, 0x64,
       {{1, 1, "AB", 0x46}, {1, 3, "CD", 0x64}, {1, 5, "EF", 0x46}, {1, 7, "GHIJKLMNOPQRSTUV", 0x64}}},
      {"a cursor move with an m close behind", "\x1b[2;3Hmm\x1b[1mmmmmmmmmmmmm", 2, 17, 0x0F,
       {{2, 3, "mm", 7}, {2, 5, std::string(12, 'm'), 0x0F}}},
      {"a bracket after a line break is text", "A\r\n[1mB\x1b[32mCDEFGHIJKLMNOP", 2, 19, 2,
       {{1, 1, "A", 7}, {2, 1, "[1mB", 7}, {2, 5, "CDEFGHIJKLMNOP", 2}}},
      {"colours across the wrap", "\x1b[1;75H\x1b[32mABCDEFGH\x1b[0mIJ", 2, 5, 7,
       {{1, 75, "ABCDEF", 2}, {2, 1, "GH", 2}, {2, 3, "IJ", 7}}},
      {"glyph control bytes inside a run", "AB\x01\x02" "CDEFGHIJKL\x1b[1mX", 1, 16, 0x0F,
       {{1, 1, "AB\x01\x02" "CDEFGHIJKL", 7}, {1, 15, "X", 0x0F}}},
  });
}

TEST(TerminalAnsi, Clearing) {
  // Blanks take the current attribute, not grey. In the last case the line feed keeps column 7, so
  // GH stands at columns 7 and 8 of row 2 and shows that clearing row 1 from column 3 leaves the
  // next row alone.
  Check({
      {"clear window and home", "ABC\x1b[44m\x1b[2J", 1, 1, 0x17,
       {{1, 1, std::string(80, ' '), 0x17}, {23, 1, std::string(80, ' '), 0x17}}},
      {"any parameter clears it all", "\x1b[5;5HX\x1b[0J", 1, 1, 7, {{5, 5, " ", 7}}},
      {"clear to end of line", "ABCDEF\nGH\x1b[1;3H\x1b[41m\x1b[K", 1, 3, 0x47,
       {{1, 1, "AB", 7}, {1, 3, std::string(78, ' '), 0x47}, {2, 7, "GH", 7}}},
  });
}

TEST(TerminalAvatar, CursorAndAttribute) {
  // ^V^A replaces the whole attribute after masking it with 0x7F, so 0x9E becomes 0x1E and an
  // earlier blink is lost; blink must be switched on after the colour. Goto takes the row before
  // the column, and a 0 is raised to 1.
  Check({
      {"attribute loses bit 7", V({1, 0x9E}), 1, 1, 0x1E, {}},
      {"blink on", V({1, 0x1E}) + V({2}), 1, 1, 0x9E, {}},
      {"new attribute ends blink", V({2}) + V({1, 0x1E}), 1, 1, 0x1E, {}},
      {"goto", V({8, 5, 10}) + "X", 5, 11, 7, {{5, 10, "X", 7}}},
      {"goto clipped low", V({8, 5, 5}) + V({8, 0, 0}), 1, 1, 7, {}},
      {"goto clipped high", V({8, 200, 200}), 23, 80, 7, {}},
      {"up", V({8, 5, 5}) + V({3}), 4, 5, 7, {}},
      {"down", V({8, 5, 5}) + V({4}), 6, 5, 7, {}},
      {"left", V({8, 5, 5}) + V({5}), 5, 4, 7, {}},
      {"right", V({8, 5, 5}) + V({6}), 5, 6, 7, {}},
      {"up and left stop at the edge", V({3}) + V({5}), 1, 1, 7, {}},
      {"down and right neither wrap nor scroll", "A" + V({8, 23, 80}) + V({4}) + V({6}), 23, 80, 7,
       {{1, 1, "A", 7}}},
      {"clear to end of line", "ABCDEF" + V({8, 1, 3}) + V({1, 0x20}) + V({7}), 1, 3, 0x20,
       {{1, 1, "AB", 7}, {1, 3, std::string(78, ' '), 0x20}}},
  });
}

// Rows 1-5 hold 11111 ... 55555 in grey.
std::string Digits() {
  std::string s;
  // Each row starts with a goto, so the last one leaves the cursor at row 5, column 6. That is why
  // area cases that do not move the cursor expect 5, 6.
  for (int r = 1; r <= 5; ++r) s += V({8, r, 1}) + std::string(5, static_cast<char>('0' + r));
  return s;
}

TEST(TerminalAvatar, Areas) {
  const std::string rows = Digits();
  // Scroll arguments are lines, top, left, bottom and right. One line up within rows 2-4 and
  // columns 2-4 turns row 2 into 23332: its middle comes from row 3, its ends stay. Fill takes
  // attribute, character, height and width from the cursor: at row 22, column 79, a 9 by 9 fill is
  // cut at row 23 and column 80, leaving two by two cells. The attribute is set before the fill
  // loops, so a height of 0 paints nothing yet still changes it.
  Check({
      {"scroll up", rows + V({1, 0x30}) + V({10, 1, 2, 2, 4, 4}), 5, 6, 0x30,
       {{1, 1, "11111", 7}, {2, 1, "23332", 7}, {3, 1, "34443", 7}, {4, 1, "4", 7},
        {4, 2, "   ", 0x30}, {4, 5, "4", 7}, {5, 1, "55555", 7}}},
      {"scroll down", rows + V({1, 0x30}) + V({11, 1, 2, 2, 4, 4}), 5, 6, 0x30,
       {{1, 1, "11111", 7}, {2, 2, "   ", 0x30}, {3, 1, "32223", 7}, {4, 1, "43334", 7},
        {5, 1, "55555", 7}}},
      {"scroll by none", rows + V({10, 0, 1, 1, 5, 5}), 5, 6, 7, {{2, 1, "22222", 7}}},
      {"scroll past the area clears it", rows + V({11, 9, 2, 1, 3, 5}), 5, 6, 7,
       {{1, 1, "11111", 7}, {2, 1, "     ", 7}, {3, 1, "     ", 7}, {4, 1, "44444", 7}}},
      {"scroll corners clipped to the window", rows + V({10, 1, 0, 0, 99, 99}), 5, 6, 7,
       {{1, 1, "22222", 7}, {4, 1, "55555", 7}, {23, 1, std::string(80, ' '), 7}}},
      {"scroll with corners swapped", rows + V({10, 1, 4, 1, 2, 5}), 5, 6, 7,
       {{2, 1, "22222", 7}, {4, 1, "44444", 7}}},
      {"clear area from the cursor", rows + V({8, 2, 2}) + V({12, 0x9F, 2, 3}), 2, 2, 0x1F,
       {{1, 1, "11111", 7}, {2, 1, "2", 7}, {2, 2, "   ", 0x1F}, {2, 5, "2", 7},
        {3, 2, "   ", 0x1F}, {4, 1, "44444", 7}}},
      {"fill area", rows + V({8, 2, 2}) + V({13, 0x4E, '*', 2, 3}), 2, 2, 0x4E,
       {{2, 1, "2", 7}, {2, 2, "***", 0x4E}, {3, 2, "***", 0x4E}, {3, 5, "3", 7},
        {4, 1, "44444", 7}}},
      {"fill clipped at the window", V({8, 22, 79}) + V({13, 7, '#', 9, 9}), 22, 79, 7,
       {{22, 79, "##", 7}, {23, 79, "##", 7}}},
      {"empty fill still sets the attribute", rows + V({13, 0x4E, '*', 0, 5}), 5, 6, 0x4E,
       {{5, 1, "55555", 7}}},
  });
}

TEST(TerminalAvatar, Repeats) {
  // A count of 85 fills the 80 cells of row 1, wraps and paints 5 more, ending at column 6. The 1
  // after the repeated ^V shows that those ^V bytes started no command, since it would have been
  // taken as the command byte. An empty pattern still has a count: the 7 must be consumed, or it
  // would be painted before the X.
  Check({
      {"repeat", Bytes({25, '-', 5}), 1, 6, 7, {{1, 1, "-----", 7}}},
      {"repeat none", Bytes({25, '-', 0}), 1, 1, 7, {{1, 1, " ", 7}}},
      {"repeat wraps", Bytes({25, 0xDB, 85}), 2, 6, 7,
       {{1, 1, std::string(80, '\xDB'), 7}, {2, 1, std::string(5, '\xDB'), 7}}},
      {"repeated line feeds act", Bytes({25, '\n', 3}), 4, 1, 7, {}},
      {"repeated ^Y is a glyph", Bytes({25, 25, 3}) + "A", 1, 5, 7,
       {{1, 1, Bytes({25, 25, 25, 'A'}), 7}}},
      {"repeated ^V is a glyph", Bytes({25, 22, 2, 1}), 1, 4, 7, {{1, 1, Bytes({22, 22, 1}), 7}}},
      {"repeated ESC is a glyph", Bytes({25, 27, 2}) + "[5C", 1, 6, 7, {{1, 1, "\x1b\x1b[5C", 7}}},
      {"pattern", V({25, 3, 'a', 'b', 'c', 3}), 1, 10, 7, {{1, 1, "abcabcabc", 7}}},
      {"empty pattern", V({25, 0, 7}) + "X", 1, 2, 7, {{1, 1, "X ", 7}}},
      {"pattern with line breaks", V({25, 3, 'a', '\r', '\n', 2}), 3, 1, 7,
       {{1, 1, "a", 7}, {2, 1, "a", 7}}},
      {"pattern holding ^Y", V({25, 3, 25, 'Z', 4, 2}), 1, 7, 7,
       {{1, 1, Bytes({25, 'Z', 4, 25, 'Z', 4}), 7}}},
  });
}

TEST(TerminalAvatar, InsertAndDelete) {
  // Exactly 80 cells, the last one different, so a case can tell whether the Z moved, fell off or
  // was wiped. Writing the Z also wraps the cursor to row 2, so the cases go back to row 1 first.
  const std::string fullRow = Bytes({25, 'A', 79}) + "Z";
  // Insert mode is set anew by each completed ^V command other than ^V^Y, so a plain cursor move
  // such as ^V^F ends it: the x then overwrites the C. A ^Y repeat and ANSI sequences leave it on.
  // Delete pulls the rest of the row left and blanks column 80 in the current attribute; at column
  // 80 there is nothing to pull, and only the blank is written.
  Check({
      {"insert", "ABCD" + V({8, 1, 2}) + V({9}) + "xy", 1, 4, 7, {{1, 1, "AxyBCD", 7}}},
      {"last cell falls off", fullRow + V({8, 1, 1}) + V({9}) + "x", 1, 2, 7,
       {{1, 1, "x" + std::string(79, 'A'), 7}, {2, 1, " ", 7}}},
      {"repeat inserts", "ABCD" + V({8, 1, 2}) + V({9}) + Bytes({25, '-', 2}), 1, 4, 7,
       {{1, 1, "A--BCD", 7}}},
      {"ANSI keeps insert mode", "ABCD" + V({8, 1, 2}) + V({9}) + "\x1b[1mx", 1, 3, 0x0F,
       {{1, 1, "A", 7}, {1, 2, "x", 0x0F}, {1, 3, "BCD", 7}}},
      {"another command ends it", "ABCD" + V({8, 1, 2}) + V({9}) + V({6}) + "x", 1, 4, 7,
       {{1, 1, "ABxD", 7}}},
      {"form feed ends it", V({9}) + "\x0c" + "AB\rx", 1, 2, 3, {{1, 1, "xB ", 3}}},
      {"delete", "ABCDE" + V({8, 1, 2}) + V({1, 0x20}) + V({14}), 1, 2, 0x20,
       {{1, 1, "ACDE ", 7}, {1, 80, " ", 0x20}}},
      {"delete at column 80", fullRow + V({8, 1, 80}) + V({14}), 1, 80, 7, {{1, 79, "A ", 7}}},
  });
}

TEST(TerminalAnsi, MusicIsDropped) {
  // Everything from ESC [ M to the 0x0E is swallowed. A carriage return or ESC ends the tune early
  // and still does its own work: after the cut, ESC [5C moves to column 6, where the X lands. The
  // first literal is split so that the B is not read as part of the \x0e.
  Check({
      {"whole tune", "A\x1b[MFT120L8CDE<>#+.\x0e" "B", 1, 3, 7, {{1, 1, "AB ", 7}}},
      {"cut short by a line break", "\x1b[MFcde\r\nX", 2, 2, 7, {{1, 1, " ", 7}, {2, 1, "X", 7}}},
      {"cut short by a sequence", "\x1b[MFab\x1b[5CX", 1, 7, 7, {{1, 1, "     X", 7}}},
      {"M with a parameter is no tune", "\x1b[2MX", 1, 3, 7, {{1, 1, "MX", 7}}},
  });
}

TEST(TerminalMalformed, BrokenSequencesStayContained) {
  // A byte that cannot belong to a sequence ends it and then counts as itself: the carriage return
  // inside ESC [12 goes to column 1, and X overwrites the A. Parameters gathered before the break
  // have no effect, so ESC [1;31 cut by ESC [32m gives plain green, 2. After an unknown ^V command
  // just the two bytes are dropped, and X is text again.
  Check({
      {"unknown final is painted", "\x1b[5zX", 1, 3, 7, {{1, 1, "zX", 7}}},
      {"private sequence dropped whole", "\x1b[?7hX\x1b[?25l", 1, 2, 7, {{1, 1, "X ", 7}}},
      {"other private markers", "\x1b[=1hX\x1b[>c\x1b[<0m", 1, 2, 7, {{1, 1, "X ", 7}}},
      {"private sequence cut by a line feed", "\x1b[?\nX", 2, 2, 7, {{2, 1, "X", 7}}},
      {"ESC without [ is dropped", "\x1bXY", 1, 3, 7, {{1, 1, "XY", 7}}},
      {"ESC ESC [", "\x1b\x1b[3CX", 1, 5, 7, {{1, 4, "X", 7}}},
      {"control byte breaks a sequence", "AB\x1b[12\rX", 1, 2, 7, {{1, 1, "XB", 7}}},
      {"ESC restarts a sequence", "\x1b[1;31\x1b[32mX", 1, 2, 2, {{1, 1, "X", 2}}},
      {"high byte breaks a sequence", "\x1b[\xDBX", 1, 3, 7, {{1, 1, "\xDBX", 7}}},
      {"huge position", "\x1b[99999999999999999999;5HX", 23, 6, 7, {{23, 5, "X", 7}}},
      {"extra parameters ignored", "\x1b[4;2;3;4;5;6;7;8;9;10;11;12H", 4, 2, 7, {}},
      {"unknown ^V command dropped with its byte", V({99}) + "X" + V({0}) + "Y", 1, 3, 7,
       {{1, 1, "XY", 7}}},
  });
}

// After a reset the window is the caller's whole screen: a line break on row
// 23 or 24 only moves down, as on the caller's terminal, and everything that
// scrolls or clears takes rows 24 and 25 with it.
TEST(TerminalWindow, ResetWindowIsTheCallersWholeScreen) {
  const std::string blank(80, ' ');
  // With this bottom the marks on rows 24 and 25 are ordinary contents, so the cases expect them
  // to move: one scroll brings row 24's # up to row 23. Check's own status test has no rows left
  // to look at here.
  Check(
      {
          {"line feed on row 23 moves down", "A\x1b[23HNO\r\n", 24, 1, 7, {{1, 1, "A", 7}, {23, 1, "NO", 7}}},
          {"line feed on row 24 moves down", "A\x1b[24HZ\n", 25, 2, 7,
           {{1, 1, "A", 7}, {24, 1, "Z", 7}, {24, 2, "#", 0x1B}}},
          {"line feed on row 25 scrolls all", "A\x1b[25HZ\x1b[44m\n", 25, 2, 0x17,
           {{1, 1, " ", 7}, {23, 1, "#", 0x1B}, {24, 1, "Z", 7}, {24, 2, "#", 0x1B}, {25, 1, blank, 0x17}}},
          {"column 80 of row 25 scrolls", "\x1b[25;80HQ", 25, 1, 7, {{24, 80, "Q", 7}, {25, 80, " ", 7}}},
          {"position clipped to row 25", "\x1b[99;99H", 25, 80, 7, {}},
          {"down clipped to row 25", "\x1b[20;5H\x1b[9B", 25, 5, 7, {{24, 1, "#", 0x1B}}},
          {"clear takes all rows", "\x1b[44m\x1b[2J", 1, 1, 0x17, {{24, 1, blank, 0x17}, {25, 1, blank, 0x17}}},
          {"form feed takes all rows", "\x0c", 1, 1, 3, {{25, 1, blank, 3}}},
          {"AVATAR goto row 25", V({8, 25, 1}) + "X", 25, 2, 7, {{25, 1, "X", 7}}},
          {"AVATAR down stops at row 25", V({8, 25, 5}) + V({4}), 25, 5, 7, {}},
          {"AVATAR scroll reaches row 25", V({10, 1, 1, 1, 99, 80}), 1, 1, 7,
           {{23, 1, "#", 0x1B}, {24, 1, "#", 0x1B}, {25, 1, blank, 7}}},
          {"AVATAR fill reaches row 25", V({8, 24, 79}) + V({13, 7, '*', 9, 9}), 24, 79, 7,
           {{24, 78, "#", 0x1B}, {24, 79, "**", 7}, {25, 79, "**", 7}}},
      },
      kScreenRows);
}

TEST(TerminalWindow, BottomRowBoundsEverything) {
  ScreenBuffer screen;
  Prepare(screen);
  TerminalReset(&screen);
  TerminalSetWindowBottom(10);
  // Row 11, the first one below a window that ends at row 10.
  screen.cell[10][0] = Cell{'q', 7};
  // Leaves text on row 1, whose disappearance shows the scroll, and asks for a position that must
  // be clipped to row 10.
  TerminalFeed("top\x1b[99;99H");
  EXPECT_EQ(TerminalCursorRow(), 10);
  TerminalFeed("\n");
  EXPECT_EQ(screen.cell[0][0].ch, ' ') << "rows 1-10 scrolled";
  TerminalFeed("\x1b[2J");
  EXPECT_EQ(screen.cell[10][0].ch, 'q') << "row 11 is not the terminal's";

  Prepare(screen);
  TerminalReset(&screen);
  TerminalFeed("\x1b[23;1Hlow");
  TerminalSetWindowBottom(10);
  EXPECT_EQ(TerminalCursorRow(), 10) << "the cursor is pulled into a smaller window";
  // Three ways to reach past the bottom: a line feed on the last row, a goto to row 50 and a
  // scroll down to row 99. Each must stop at row 10 and leave row 23 alone.
  TerminalFeed("\n" + V({8, 50, 1}) + V({10, 1, 1, 1, 99, 80}));
  EXPECT_EQ(TerminalCursorRow(), 10);
  EXPECT_EQ(screen.cell[22][0].ch, 'l') << "row 23 lies outside the window now";

  // A bottom past the screen is the screen's last row.
  Prepare(screen);
  TerminalReset(&screen);
  TerminalSetWindowBottom(99);
  // The line feed scrolls only if 99 was cut to 25: Z then moves from row 25 to row 24 and the A
  // leaves row 1.
  TerminalFeed("A\x1b[25;1HZ\n");
  EXPECT_EQ(screen.cell[23][0].ch, 'Z');
  EXPECT_EQ(screen.cell[0][0].ch, ' ');
  // Even a bottom of 0 must leave the cursor on a real row, so it is pulled from row 25 to row 1.
  TerminalSetWindowBottom(0);
  EXPECT_EQ(TerminalCursorRow(), 1);
}

TEST(TerminalWindow, AvatarOffPaintsItsCodes) {
  ScreenBuffer screen;
  Prepare(screen);
  TerminalReset(&screen);
  TerminalSetAvatar(false);
  // Each of the seven bytes must fill one cell, which puts the cursor at column 8. With AVATAR on,
  // the 12 would clear the window and the 22, 1, 0x1E would set the attribute to 0x1E.
  const std::string codes = Bytes({12, 22, 1, 0x1E, 25, 'x', 3});
  TerminalFeed(codes);
  EXPECT_EQ(TerminalAttribute(), 7);
  EXPECT_EQ(TerminalCursorColumn(), 8);
  for (size_t i = 0; i < codes.size(); ++i)
    EXPECT_EQ(screen.cell[0][i].ch, static_cast<uint8_t>(codes[i]));
}

TEST(TerminalWindow, ResetForgetsEverythingButTheCells) {
  ScreenBuffer screen;
  Prepare(screen);
  TerminalReset(&screen);
  TerminalSetAvatar(false);
  TerminalSetWindowBottom(5);
  // Leaves behind one of everything a reset must drop: a saved cursor, a colour, a moved cursor
  // and a lone ESC still waiting for its next byte.
  TerminalFeed("\x1b[4;4H\x1b[s\x1b[1;33mhi\x1b");
  TerminalReset(&screen);
  EXPECT_EQ(TerminalAttribute(), 7);
  EXPECT_EQ(TerminalCursorRow(), 1);
  EXPECT_EQ(TerminalCursorColumn(), 1);
  // Had the ESC survived, "[u" would complete a restore; instead it is painted on row 1. The goto
  // reaches row 25 only if AVATAR is on and the window is no longer 5 rows high.
  TerminalFeed("[u" + V({8, 25, 1}));
  EXPECT_EQ(TerminalCursorRow(), 25) << "AVATAR back on, window back to the whole screen";
  EXPECT_EQ(TerminalCursorColumn(), 1) << "no saved cursor, no pending ESC";
  EXPECT_EQ(screen.cell[0][0].ch, '[');
  // The h painted at row 4, column 4 before the reset is still there, as a reset leaves the cells
  // alone.
  EXPECT_EQ(screen.cell[3][3].ch, 'h');
}

// Random bytes, weighted toward the ones that start or steer sequences.
TEST(TerminalMalformed, RandomBytesStayInsideTheWindow) {
  // Bytes listed more than once, such as ESC, [ and ^V, are drawn more often, so that more of the
  // input forms sequences.
  static const char kAlphabet[] =
      "\x1b\x1b[[[;;0123456789?HfABCDsuJKmnM\x16\x16\x19\x0c\x0e\r\n\b\t xyz";
  // A fixed seed gives the same bytes in every run, so the round number printed on failure is
  // enough to repeat it.
  std::mt19937 random(20240611);
  ScreenBuffer screen;
  for (int round = 0; round < 3000; ++round) {
    // Every third round draws a bottom from 1 to 25, including a window of a single row; the other
    // rounds use the whole screen.
    const int bottom = round % 3 == 0 ? static_cast<int>(random() % kScreenRows) + 1 : kScreenRows;
    Prepare(screen);
    TerminalReset(&screen);
    TerminalSetWindowBottom(bottom);
    // Prepare marks rows 24 and 25 only, so the rows below a smaller window are marked here. Index
    // `bottom` is row bottom + 1.
    for (int r = bottom; r < kScreenRows; ++r)
      for (Cell& c : screen.cell[r]) c = kStatusMark;
    // Lengths run from 0 to 199, so an empty feed is tried as well.
    std::string bytes(random() % 200, '\0');
    // One byte in three is any of the 256 values, the rest come from the alphabet, whose closing
    // zero byte is left out by the - 1.
    for (char& b : bytes)
      b = random() % 3 == 0 ? static_cast<char>(random() % 256)
                            : kAlphabet[random() % (sizeof kAlphabet - 1)];
    TerminalFeed(bytes);
    // ASSERT ends the test at the first bad round, before later rounds can bury it in further
    // failures.
    ASSERT_GE(TerminalCursorRow(), 1) << round;
    ASSERT_LE(TerminalCursorRow(), bottom) << round;
    ASSERT_GE(TerminalCursorColumn(), 1) << round;
    // Column 81 must not be visible even between feeds, because the wrap happens as soon as column
    // 80 is painted.
    ASSERT_LE(TerminalCursorColumn(), 80) << round;
    ASSERT_TRUE(StatusUntouched(screen, bottom + 1)) << round;
  }
}

}  // namespace
