// The board's moves as the caller watches them: what each move does to the
// squares, in which order they are repainted on the line, and the scramble.

#include "game/board.h"

#include "door/dropfile.h"
#include "door/keys.h"
#include "door/session.h"
#include "door/timecheck.h"
#include "doorio/output.h"
#include "game/random.h"
#include "platform/screen.h"
#include "serial/serial.h"
#include "testsupport/fakes.h"
#include "testsupport/fine_clock.h"
#include "testsupport/test_door.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Colours = std::array<int16_t, 17>;

// Screen rows and columns of the squares' top-left cells, by board row and column.
constexpr int kTopRow[4] = {2, 6, 11, 15};
constexpr int kLeftColumn[4] = {2, 12, 23, 33};

int SquareAt(int row, int column) {
  for (int k = 1; k <= 16; ++k)
    if (kTopRow[(k - 1) / 4] == row && kLeftColumn[(k - 1) % 4] == column) return k;
  return 0;
}

Colours CurrentBoard() {
  Colours board{};
  for (int k = 1; k <= 16; ++k) board[k] = Board[k];
  return board;
}

void SetBoard(const Colours& board) {
  for (int k = 1; k <= 16; ++k) Board[k] = board[k];
}

// Every square a colour of its own (0-15), so any misplaced square shows.
Colours Labelled() {
  Colours board{};
  for (int k = 1; k <= 16; ++k) board[k] = static_cast<int16_t>(k - 1);
  return board;
}

// The squares an ANSI caller saw drawn, in order, read back from the line:
// each drawing is a colour selection (possibly empty), then three positionings
// on the square's lines, each followed by nine full blocks.
std::vector<int> DrawnSquares(const std::string& sent) {
  const std::string line(9, '\xDB');
  std::vector<int> squares;
  size_t at = 0;
  int expectedLine = 0, square = 0, top = 0;
  while ((at = sent.find("\x1b[", at)) != std::string::npos) {
    size_t end = sent.find_first_of("Hm", at);
    if (end == std::string::npos) break;
    if (sent[end] == 'm') {
      EXPECT_EQ(expectedLine, 0) << "a colour change inside a square at byte " << at;
      at = end + 1;
      continue;
    }
    int row = 0, column = 0;
    EXPECT_EQ(std::sscanf(sent.c_str() + at, "\x1b[%d;%dH", &row, &column), 2);
    if (expectedLine == 0) {
      square = SquareAt(row, column);
      EXPECT_NE(square, 0) << "no square starts at " << row << ";" << column;
      top = row;
    } else {
      EXPECT_EQ(row, top + expectedLine) << "square " << square;
      EXPECT_EQ(column, kLeftColumn[(square - 1) % 4]) << "square " << square;
    }
    EXPECT_EQ(sent.compare(end + 1, line.size(), line), 0) << "nine blocks after " << row << ";" << column;
    if (++expectedLine == 3) {
      squares.push_back(square);
      expectedLine = 0;
    }
    at = end + 1 + line.size();
  }
  EXPECT_EQ(expectedLine, 0) << "a square drawn only in part";
  return squares;
}

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenTestDoor(seams, {.name = "Ada", .baud = "38400", .port = "1", .graphics = "1", .minutes = "60"});
    LoadBoardLayout();
    seams.line.sent.clear();
  }
  void TearDown() override { CloseTestDoor(); }
  // The local screen shows every square in its colour, in full blocks.
  void ExpectScreenShowsBoard() {
    const ScreenBuffer& screen = VideoMemory();
    for (int k = 1; k <= 16; ++k)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 9; ++j) {
          const Cell& c = screen.cell[kTopRow[(k - 1) / 4] - 1 + i][kLeftColumn[(k - 1) % 4] - 1 + j];
          ASSERT_EQ(c.ch, 0xDB) << "square " << k;
          ASSERT_EQ(c.attr, Board[k]) << "square " << k;
        }
  }
  std::map<int, int> ColourCounts() {
    std::map<int, int> counts;
    for (int k = 1; k <= 16; ++k) ++counts[Board[k]];
    return counts;
  }
  FakeSeams seams;
};

TEST_F(BoardTest, LayoutGivesTheSolvedPatternWithoutDrawingAndResetBringsItBack) {
  const int16_t solved[17] = {0, 4, 4, 2, 2, 4, 4, 2, 2, 14, 14, 13, 13, 14, 14, 13, 13};
  for (int k = 1; k <= 16; ++k) {
    EXPECT_EQ(SolvedColour[k], solved[k]) << k;
    EXPECT_EQ(Board[k], solved[k]) << k;
    EXPECT_EQ(SquareRow[k], kTopRow[(k - 1) / 4]) << k;
    EXPECT_EQ(SquareColumn[k], kLeftColumn[(k - 1) % 4]) << k;
  }
  EXPECT_TRUE(IsSolved());
  ShiftColumnUp(2);
  TurnQuadrantClockwise(3);
  EXPECT_FALSE(IsSolved());
  seams.line.sent.clear();
  ResetBoard();
  EXPECT_EQ(seams.line.sent, "");
  for (int k = 1; k <= 16; ++k) EXPECT_EQ(Board[k], solved[k]) << "the starting colours, square " << k;
}

TEST_F(BoardTest, EachMoveCyclesFourSquaresAndRedrawsThemInOrder) {
  // `steps` lists the changed squares in redraw order, each with the square
  // whose old colour it takes.
  struct Case {
    std::string kind;
    int index;
    int direction;
    std::vector<std::pair<int, int>> steps;
  } cases[] = {
      {"V", 1, Plus, {{1, 5}, {5, 9}, {9, 13}, {13, 1}}},
      {"V", 4, Plus, {{4, 8}, {8, 12}, {12, 16}, {16, 4}}},
      {"V", 3, Minus, {{15, 11}, {11, 7}, {7, 3}, {3, 15}}},
      {"H", 2, Plus, {{8, 7}, {7, 6}, {6, 5}, {5, 8}}},
      {"H", 4, Plus, {{16, 15}, {15, 14}, {14, 13}, {13, 16}}},
      {"H", 1, Minus, {{1, 2}, {2, 3}, {3, 4}, {4, 1}}},
      {"H", 3, Minus, {{9, 10}, {10, 11}, {11, 12}, {12, 9}}},
      {"B", 1, Plus, {{1, 5}, {5, 6}, {6, 2}, {2, 1}}},
      {"B", 4, Plus, {{11, 15}, {15, 16}, {16, 12}, {12, 11}}},
      {"B", 2, Minus, {{3, 4}, {4, 8}, {8, 7}, {7, 3}}},
      {"B", 3, Minus, {{9, 10}, {10, 14}, {14, 13}, {13, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + std::to_string(c.index) + (c.direction == Plus ? "+" : "-"));
    Colours before = Labelled();
    SetBoard(before);
    seams.line.sent.clear();
    ApplyMove(c.kind, c.index, c.direction);

    Colours after = before;
    std::vector<int> order;
    for (auto [square, from] : c.steps) {
      after[square] = before[from];
      order.push_back(square);
    }
    EXPECT_EQ(CurrentBoard(), after);
    EXPECT_EQ(DrawnSquares(seams.line.sent), order);
  }
}

TEST_F(BoardTest, EachSquareIsPaintedInItsColourAsSoonAsItChanges) {
  // Watching the line as it goes: when a square's drawing starts, the board
  // already holds its new colour and the squares after it still hold the old.
  SetBoard(Labelled());
  for (int k = 1; k <= 16; ++k) DrawSquare(k);
  std::vector<Colours> seen;
  seams.line.onSend = [&](std::string_view bytes) {
    if (bytes.size() == 9 && bytes[0] == '\xDB') seen.push_back(CurrentBoard());
  };
  TurnQuadrantClockwise(4);
  seams.line.onSend = nullptr;
  ASSERT_EQ(seen.size(), 12u);
  EXPECT_EQ(seen[0][11], 14);  // took 15's colour
  EXPECT_EQ(seen[0][15], 14) << "15 not yet changed";
  EXPECT_EQ(seen[3][15], 15);  // took 16's colour
  EXPECT_EQ(seen[3][16], 15) << "16 not yet changed";
  EXPECT_EQ(seen[9][12], 10);  // the kept colour of 11
  ExpectScreenShowsBoard();
}

TEST_F(BoardTest, OppositeMovesAndFourEqualMovesGiveTheBoardBack) {
  for (std::string kind : {"V", "H", "B"})
    for (int index = 1; index <= 4; ++index) {
      SCOPED_TRACE(kind + std::to_string(index));
      SetBoard(Labelled());
      ApplyMove(kind, index, Plus);
      EXPECT_NE(CurrentBoard(), Labelled());
      ApplyMove(kind, index, Minus);
      EXPECT_EQ(CurrentBoard(), Labelled());
      for (int direction : {Plus, Minus}) {
        for (int i = 0; i < 4; ++i) ApplyMove(kind, index, direction);
        EXPECT_EQ(CurrentBoard(), Labelled());
      }
    }
}

TEST_F(BoardTest, MovesKeepFourSquaresOfEachColour) {
  const std::map<int, int> fourEach = {{2, 4}, {4, 4}, {13, 4}, {14, 4}};
  for (int k = 1; k <= 16; ++k) DrawSquare(k);
  SeedRandom(5000);
  for (int i = 0; i < 200; ++i) {
    ApplyMove(std::string(1, "VHB"[i % 3]), 1 + static_cast<int>(4 * NextRandom()), 1 + i % 2);
    ASSERT_EQ(ColourCounts(), fourEach) << "after move " << i;
  }
  ExpectScreenShowsBoard();
}

TEST_F(BoardTest, SolvedMeansOneColourPerQuadrantWhateverTheColours) {
  struct Case {
    const char* name;
    Colours board;
    bool solved;
    bool uniformQuadrant;
  } cases[] = {
      {"start", {0, 4, 4, 2, 2, 4, 4, 2, 2, 14, 14, 13, 13, 14, 14, 13, 13}, true, true},
      {"quadrants 1 and 2 swapped", {0, 2, 2, 4, 4, 2, 2, 4, 4, 14, 14, 13, 13, 14, 14, 13, 13}, true, true},
      {"all four rearranged", {0, 13, 13, 14, 14, 13, 13, 14, 14, 2, 2, 4, 4, 2, 2, 4, 4}, true, true},
      {"one pair swapped across 3 and 4", {0, 4, 4, 2, 2, 4, 4, 2, 2, 14, 14, 13, 13, 14, 13, 14, 13}, false, true},
      {"only quadrant 4 whole", {0, 4, 2, 4, 2, 2, 4, 2, 4, 14, 14, 13, 13, 14, 14, 13, 13}, false, true},
      {"rows shifted, no quadrant whole", {0, 4, 2, 2, 4, 4, 2, 2, 4, 14, 13, 13, 14, 14, 13, 13, 14}, false, false},
      // Every square's neighbour across a quadrant boundary differs; a test
      // that compared squares of different quadrants would call this solved.
      {"columns alike, quadrants split", {0, 4, 2, 4, 2, 4, 2, 4, 2, 14, 13, 14, 13, 14, 13, 14, 13}, false, false},
  };
  for (const Case& c : cases) {
    SetBoard(c.board);
    EXPECT_EQ(IsSolved(), c.solved) << c.name;
    EXPECT_EQ(HasUniformQuadrant(), c.uniformQuadrant) << c.name;
  }
}

// The scramble of the start-up seed 1000, as a caller saw it drawn: a first
// batch of six moves that leaves quadrant 4 whole, so a second batch of 21 on
// top of it. Each move is its kind, index and "+" or "-".
constexpr uint32_t kSeed = 1000;
constexpr int kFirstBatch = 6;
constexpr const char* kScramble =
    "B4+ B4+ H3+ B4+ B2+ V1+ "
    "H4+ H3- V2- B3- V4- V2+ B1+ V2+ B3- V4- H2- H3+ V2- H4- B3- V3+ B2- B4- H3+ V4- V3+";

struct Move {
  std::string kind;
  int index, direction;
};

std::vector<Move> Moves(const std::string& text) {
  std::vector<Move> moves;
  for (size_t at = 0; at + 3 <= text.size(); at += 4)
    moves.push_back({text.substr(at, 1), text[at + 1] - '0', text[at + 2] == '+' ? Plus : Minus});
  return moves;
}

TEST_F(BoardTest, ScrambleGoesOnWhileAQuadrantIsWholeAndDrawsEveryMove) {
  const std::vector<Move> moves = Moves(kScramble);
  ASSERT_EQ(moves.size(), 27u);
  // The fixture's point: after the first batch a quadrant is whole.
  ResetBoard();
  for (int i = 0; i < kFirstBatch; ++i) ApplyMove(moves[i].kind, moves[i].index, moves[i].direction);
  ASSERT_TRUE(HasUniformQuadrant());

  // The moves drawn one by one, and the board they leave.
  ResetBoard();
  seams.line.sent.clear();
  for (const Move& m : moves) ApplyMove(m.kind, m.index, m.direction);
  const std::vector<int> movesDrawn = DrawnSquares(seams.line.sent);
  const Colours movesBoard = CurrentBoard();

  ResetBoard();
  for (int k = 1; k <= 16; ++k) DrawSquare(k);
  seams.line.sent.clear();
  SeedRandom(kSeed);
  ScrambleBoard();
  // Each move has its own redraw order, so equal orders mean equal moves.
  EXPECT_EQ(DrawnSquares(seams.line.sent), movesDrawn);
  EXPECT_EQ(CurrentBoard(), movesBoard) << "the batches build on each other, no reset between";
  // The game's later randomness goes on where the scramble left the seed's
  // numbers: the next one, as recorded.
  EXPECT_EQ(NextRandom(), 0x1.462345c8f040ap-1) << "numbers drawn beyond the scramble's own";
  EXPECT_FALSE(HasUniformQuadrant());
  ExpectScreenShowsBoard();
}

TEST_F(BoardTest, ScrambleMovesReachTheCallerAPaceApartWithinTheBudget) {
  // Seeds of a short scramble, of one that just fits the budget of 42
  // redraws, and of a long one whose first moves must share a redraw.
  const std::map<uint32_t, int> movesOfSeed = {{7, 12}, {15190, 42}, {9744, 56}};

  // `late`: how long the door takes to get going after each wait, as on a
  // busy machine. A redraw is due 55 ms after the one before it was sent,
  // sooner (down to 40 ms) when that one went out late. The first redraw
  // follows no wait, so it is never late, and the second is on time.
  struct Case {
    uint32_t seed;
    int late;
    int gap;       // from one redraw sent to the next begun
    int interval;  // from one redraw begun to the next begun
  } cases[] = {
      {7, 0, 55, 55}, {15190, 0, 55, 55}, {9744, 0, 55, 55},
      {15190, 10, 45, 55},  // caught up: the whole keeps to its budget
      {7, 25, 40, 65},      // too late to catch up in full
  };
  FineClock clock;
  SetClock(&clock);
  for (const Case& c : cases) {
    const int moves = movesOfSeed.at(c.seed);
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", " + std::to_string(moves) + " moves, late " +
                 std::to_string(c.late));
    ResetBoard();
    seams.line.sent.clear();
    seams.line.incoming = {'8'};
    int paints = seams.console.paints;
    // The redraws: what went out between two waits, and when it began and ended.
    struct Redraw {
      int64_t begun = -1, sent = -1;
      std::string bytes;
    };
    std::vector<Redraw> redraws(1);
    clock.onWait = [&] {
      if (!redraws.back().bytes.empty()) redraws.emplace_back();
    };
    seams.line.onSend = [&](std::string_view bytes) {
      Redraw& r = redraws.back();
      if (r.begun < 0) {
        r.begun = clock.ms;
        if (redraws.size() > 1) clock.ms += c.late;
      }
      r.bytes.append(bytes);
      r.sent = clock.ms;
    };
    int64_t start = clock.ms;
    SeedRandom(c.seed);
    ScrambleBoard();
    seams.line.onSend = nullptr;
    clock.onWait = nullptr;

    EXPECT_EQ(redraws[0].begun, start) << "the first redraw waits for nothing";
    EXPECT_EQ(DrawnSquares(redraws[0].bytes).size(), 4u * std::max(1, moves - 41));
    for (size_t i = 1; i < redraws.size(); ++i) {
      EXPECT_EQ(redraws[i].begun - redraws[i - 1].sent, i == 1 ? 55 : c.gap) << "redraw " << i;
      EXPECT_EQ(redraws[i].begun - redraws[i - 1].begun, i == 1 ? 55 : c.interval) << "redraw " << i;
      EXPECT_EQ(DrawnSquares(redraws[i].bytes).size(), 4u) << "redraw " << i;
    }
    EXPECT_EQ(static_cast<int>(redraws.size()), std::min(moves, 42));
    if (c.interval == 55) {
      EXPECT_LE(redraws.back().sent - start, 2300);
    }
    EXPECT_GE(seams.console.paints - paints, static_cast<int>(redraws.size()) - 1) << "the sysop watches too";
    EXPECT_EQ(seams.line.incoming, std::deque<int>{'8'}) << "a key typed meanwhile is left for the game";
    EXPECT_FALSE(HasUniformQuadrant());
    ExpectScreenShowsBoard();
  }
}

TEST_F(BoardTest, ACarrierLostDuringTheScrambleEndsTheDoorAtOnce) {
  FineClock clock;
  SetClock(&clock);
  int drawnAfterLoss = -1;
  seams.line.onSend = [&](std::string_view bytes) {
    if (drawnAfterLoss >= 0 && bytes.size() == 9 && bytes[0] == '\xDB') ++drawnAfterLoss;
  };
  clock.onWait = [&] {
    if (clock.ms >= 200 && drawnAfterLoss < 0) {
      seams.line.carrierLost = true;
      drawnAfterLoss = 0;
    }
  };
  SeedRandom(1000);
  EXPECT_EQ(RunToExit([] { ScrambleBoard(); }), 0);
  EXPECT_EQ(drawnAfterLoss, 0) << "no square drawn for a caller who has gone";
}

TEST_F(BoardTest, NoStartUpSeedLeavesAWholeQuadrant) {
  const std::map<int, int> fourEach = {{2, 4}, {4, 4}, {13, 4}, {14, 4}};
  for (uint32_t second = 0; second < 60; ++second) {
    ResetBoard();
    SeedRandom(second * 1000);
    ScrambleBoard();
    EXPECT_FALSE(HasUniformQuadrant()) << second;
    EXPECT_EQ(ColourCounts(), fourEach) << second;
  }
}

}  // namespace
