#pragma once
// The puzzle's board: sixteen coloured squares in four rows of four, grouped
// into four quadrants of two by two, numbered 1-16 row by row. A game starts
// from the solved pattern (one colour per quadrant), is scrambled, and the
// caller brings it back by shifting columns and rows and turning quadrants.

#include <cstdint>
#include <string>

/// Current colour of each square, 1-16 (entry 0 unused).
extern int16_t Board[17];
/// Colour of each square in the solved pattern.
extern int16_t SolvedColour[17];
/// Screen row of each square's top-left cell.
extern int16_t SquareRow[17];
/// Screen column of each square's top-left cell.
extern int16_t SquareColumn[17];

/// What the caller has selected: "V" a column, "H" a row, "B" a quadrant.
extern std::string SelectionKind;
/// The column, row or quadrant selected, 1-4.
extern int16_t SelectionIndex;

/// The caller's "+" and "-" keys; the scramble draws them as 1 and 2.
enum MoveDirection { Plus = 1, Minus = 2 };

/// Takes the built-in layout into the board tables; the board is solved. Draws nothing.
void LoadBoardLayout();
/// Puts the solved pattern back on the board. Draws nothing.
void ResetBoard();
/// Runs the move of `kind` ("V", "H", "B") on column, row or quadrant `index` in `direction`.
void ApplyMove(const std::string& kind, int index, int direction);

/// Column x moves up one square; its top square goes to the bottom.
void ShiftColumnUp(int x);
/// Column x moves down one square; its bottom square goes to the top.
void ShiftColumnDown(int x);
/// Row y moves right one square; its last square goes to the front.
void ShiftRowRight(int y);
/// Row y moves left one square; its first square goes to the end.
void ShiftRowLeft(int y);
/// Quadrant q turns a quarter clockwise.
void TurnQuadrantClockwise(int q);
/// Quadrant q turns a quarter anticlockwise.
void TurnQuadrantAnticlockwise(int q);

/// Paints square k in its current colour.
void DrawSquare(int k);
/// True when every quadrant shows a single colour, whichever colours they are.
bool IsSolved();
/// True when at least one quadrant shows a single colour.
bool HasUniformQuadrant();
/// Random moves until no quadrant shows a single colour, each drawn about
/// 55 ms after the last; when there are too many for 2.3 s, the first ones
/// are drawn together. Keys typed meanwhile stay queued.
void ScrambleBoard();
