#include "game/board.h"

#include "door/keys.h"
#include "doorio/output.h"
#include "game/random.h"

#include <algorithm>
#include <iterator>
#include <vector>

int16_t Board[17];
int16_t SolvedColour[17];
int16_t SquareRow[17];
int16_t SquareColumn[17];

std::string SelectionKind = "V";
int16_t SelectionIndex = 1;

namespace {

struct SquareLayout {
  int16_t colour;  // in the solved pattern
  int16_t row;     // screen row of the top-left cell
  int16_t column;  // screen column of the top-left cell
};

// Square by square, row by row. Quadrants from top-left: red, green, yellow,
// light magenta. Squares of one quadrant sit a cell apart, quadrants two.
constexpr SquareLayout kBoardLayout[16] = {
    {4, 2, 2},    {4, 2, 12},   {2, 2, 23},   {2, 2, 33},   //
    {4, 6, 2},    {4, 6, 12},   {2, 6, 23},   {2, 6, 33},   //
    {14, 11, 2},  {14, 11, 12}, {13, 11, 23}, {13, 11, 33},  //
    {14, 15, 2},  {14, 15, 12}, {13, 15, 23}, {13, 15, 33},  //
};

// Top-left square of each quadrant, 1-4 (entry 0 unused).
constexpr int kQuadrantBase[5] = {0, 1, 3, 9, 11};

// Nine full blocks (CP437 219): one line of a square.
constexpr std::string_view kSquareLine = "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB";

// The scramble's moves reach the caller one at a time, this far apart, so
// that the scramble can be followed; past the budget, the first moves are
// drawn together so that the wait for a game stays short. A redraw that
// went out late is caught up on by the next, down to the shortest gap, so
// that a busy machine does not stretch the whole past its budget.
constexpr int kScramblePaceMs = 55;
constexpr int kScrambleShortestGapMs = 40;
constexpr int kScrambleBudgetMs = 2300;

// Off while the scramble works out its moves before showing them.
bool drawMoves = true;

bool InRange(int index) { return index >= 1 && index <= 4; }

void Redraw(int k) {
  if (drawMoves) DrawSquare(k);
}

// Every move is a cycle of four squares: each, in turn, takes the colour of
// the next one, and the last takes the first one's old colour. Redrawing each
// square as soon as it changes lets the caller see the move travel.
void Cycle(int a, int b, int c, int d) {
  int16_t kept = Board[a];
  Board[a] = Board[b];
  Redraw(a);
  Board[b] = Board[c];
  Redraw(b);
  Board[c] = Board[d];
  Redraw(c);
  Board[d] = kept;
  Redraw(d);
}

bool QuadrantUniform(int q) {
  int t = kQuadrantBase[q];
  return Board[t + 1] == Board[t] && Board[t + 4] == Board[t] && Board[t + 5] == Board[t];
}

// 1 + floor(n x the next random number): uniform over 1..n.
int RandomFrom1To(int n) { return 1 + static_cast<int>(n * NextRandom()); }

}  // namespace

void LoadBoardLayout() {
  for (int k = 1; k <= 16; ++k) {
    const SquareLayout& square = kBoardLayout[k - 1];
    SolvedColour[k] = square.colour;
    SquareRow[k] = square.row;
    SquareColumn[k] = square.column;
  }
  ResetBoard();
}

void ResetBoard() {
  for (int k = 1; k <= 16; ++k) Board[k] = SolvedColour[k];
}

void ApplyMove(const std::string& kind, int index, int direction) {
  bool plus = direction == Plus;
  if (kind == "V")
    plus ? ShiftColumnUp(index) : ShiftColumnDown(index);
  else if (kind == "H")
    plus ? ShiftRowRight(index) : ShiftRowLeft(index);
  else if (kind == "B")
    plus ? TurnQuadrantClockwise(index) : TurnQuadrantAnticlockwise(index);
}

// The moves guard their index: one outside 1-4 would reach past the board.
void ShiftColumnUp(int x) {
  if (InRange(x)) Cycle(x, x + 4, x + 8, x + 12);
}

void ShiftColumnDown(int x) {
  if (InRange(x)) Cycle(x + 12, x + 8, x + 4, x);
}

void ShiftRowRight(int y) {
  int f = 4 * y - 3;
  if (InRange(y)) Cycle(f + 3, f + 2, f + 1, f);
}

void ShiftRowLeft(int y) {
  int f = 4 * y - 3;
  if (InRange(y)) Cycle(f, f + 1, f + 2, f + 3);
}

void TurnQuadrantClockwise(int q) {
  if (!InRange(q)) return;
  int t = kQuadrantBase[q];
  Cycle(t, t + 4, t + 5, t + 1);
}

void TurnQuadrantAnticlockwise(int q) {
  if (!InRange(q)) return;
  int t = kQuadrantBase[q];
  Cycle(t, t + 1, t + 5, t + 4);
}

void DrawSquare(int k) {
  DoorSetColor(Board[k], 0);
  for (int i = 0; i < 3; ++i) {
    DoorLocate(SquareRow[k] + i, SquareColumn[k]);
    DoorPrint(kSquareLine);
  }
}

bool IsSolved() {
  for (int q = 1; q <= 4; ++q)
    if (!QuadrantUniform(q)) return false;
  return true;
}

bool HasUniformQuadrant() {
  for (int q = 1; q <= 4; ++q)
    if (QuadrantUniform(q)) return true;
  return false;
}

void ScrambleBoard() {
  struct Move {
    std::string kind;
    int index, direction;
  };
  // How many moves there are is only known once they have been made, and
  // the pace depends on it: so they are made undrawn first, then shown.
  int16_t start[17];
  std::copy(std::begin(Board), std::end(Board), std::begin(start));
  std::vector<Move> moves;
  drawMoves = false;
  // A batch can leave a quadrant whole; another batch then goes on top of it,
  // so a game never opens with part of the puzzle already done.
  do {
    int count = RandomFrom1To(24);
    for (int i = 0; i < count; ++i) {
      // Drawn in this order, kind then index then direction, so a seed always
      // gives the same scramble.
      std::string kind(1, "VHB"[RandomFrom1To(3) - 1]);
      int index = RandomFrom1To(4);
      int direction = RandomFrom1To(2);
      ApplyMove(kind, index, direction);
      moves.push_back({kind, index, direction});
    }
  } while (HasUniformQuadrant());
  drawMoves = true;
  std::copy(std::begin(start), std::end(start), std::begin(Board));

  size_t paced = kScrambleBudgetMs / kScramblePaceMs + 1;  // redraws that fit the budget
  size_t together = moves.size() > paced ? moves.size() - paced + 1 : 1;
  int64_t due = 0;  // when the next redraw is due, on a schedule from the first one's flush
  for (size_t i = 0; i < moves.size(); ++i) {
    if (i >= together) {
      int64_t shown = ShowOutput();
      due = (i == together ? shown : due) + kScramblePaceMs;
      SleepUntil(std::clamp(due, shown + kScrambleShortestGapMs, shown + kScramblePaceMs));
    }
    ApplyMove(moves[i].kind, moves[i].index, moves[i].direction);
  }
}
