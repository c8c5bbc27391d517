#include "game/gamescreen.h"

#include "door/display.h"
#include "door/session.h"
#include "doorio/output.h"
#include "game/board.h"
#include "platform/clock.h"
#include "scores/timetext.h"

#include <cstdio>

ClockText StartTime;
ClockText CurrentTime;
ClockText ElapsedTime;

namespace {

constexpr int kClockRow = 20;
constexpr int kClockColour = 11;  // light cyan
constexpr int kSecondsPerDay = 86400;

struct Position {
  int row, column;
};

// Where each selection's mark stands in the selection map, index 1-4. The
// map's frame and labels come from the backdrop; only the marks are ours.
constexpr Position kColumnMarks[4] = {{10, 47}, {10, 49}, {10, 51}, {10, 53}};
constexpr Position kRowMarks[4] = {{10, 57}, {12, 57}, {14, 57}, {16, 57}};
constexpr Position kQuadrantMarks[4] = {{13, 49}, {13, 52}, {15, 49}, {15, 52}};

// First columns of the hours, minutes and seconds of each clock; the
// separators between them come from the backdrop.
constexpr int kStartColumns[3] = {17, 20, 23};
constexpr int kCurrentColumns[3] = {45, 48, 51};
constexpr int kElapsedColumns[3] = {70, 73, 76};

// A time of day as "hh:mm:ss", taken apart into the clock's fields.
ClockText ClockTextOf(const TimeOfDay& now) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  return ClockText{HoursOf(text), MinutesOf(text), SecondsOf(text)};
}

int32_t SecondsOfDay(const ClockText& time) {
  return TimeToSeconds(JoinTime(time.Hours, time.Minutes, time.Seconds));
}

ClockText ElapsedText(int32_t seconds) {
  char hours[8], minutes[4], rest[4];
  std::snprintf(hours, sizeof hours, "%2d", seconds / 3600);
  std::snprintf(minutes, sizeof minutes, "%02d", seconds % 3600 / 60);
  std::snprintf(rest, sizeof rest, "%02d", seconds % 60);
  return ClockText{hours, minutes, rest};
}

void ShowClock(const ClockText& time, const int (&columns)[3]) {
  DoorLocate(kClockRow, columns[0]);
  DoorPrint(time.Hours);
  DoorLocate(kClockRow, columns[1]);
  DoorPrint(time.Minutes);
  DoorLocate(kClockRow, columns[2]);
  DoorPrint(time.Seconds);
}

}  // namespace

void DrawGameScreen() {
  // A missing backdrop is reported by the display; the board is drawn all the
  // same and the game stays playable without it.
  DoorShowFile("ZENDRAL.ANS", 0);
  for (int k = 1; k <= 16; ++k) DrawSquare(k);
  DoorPrint(AnsiCodes.reset);
}

void DrawSelectionMarker(bool show) {
  const Position* marks;
  std::string blocks;
  if (SelectionKind == "V") {
    marks = kColumnMarks;
    blocks = "\xDB";
  } else if (SelectionKind == "H") {
    marks = kRowMarks;
    blocks = "\xDB\xDB";
  } else if (SelectionKind == "B") {
    marks = kQuadrantMarks;
    blocks = "\xDB\xDB";
  } else {
    return;
  }
  if (SelectionIndex < 1 || SelectionIndex > 4) return;

  // Blinking bright red to show it; black over black to take it away. A plain
  // caller gets no attributes, so there the erase is the mark again.
  std::string text = show ? AnsiCodes.reset + AnsiCodes.blink + AnsiCodes.bold + AnsiCodes.foreground[1]
                          : AnsiCodes.reset + AnsiCodes.foreground[0];
  text += blocks;
  const Position& at = marks[SelectionIndex - 1];
  DoorLocate(at.row, at.column);
  DoorPrint(text);
}

void StartClock() { StartTime = ClockTextOf(TheClock().Now()); }

void UpdateClock() {
  DoorSetColor(kClockColour, 0);
  ShowClock(StartTime, kStartColumns);

  CurrentTime = ClockTextOf(TheClock().Now());
  int32_t elapsed = SecondsOfDay(CurrentTime) - SecondsOfDay(StartTime);
  // Both ends are times of day: a game that runs past midnight ends "before"
  // it started, and a day put back gives the time it really took.
  if (elapsed < 0) elapsed += kSecondsPerDay;
  ElapsedTime = ElapsedText(elapsed);

  // The attribute reset drops the colour on the caller's side, so it is set again.
  DoorPrint(AnsiCodes.reset);
  DoorSetColor(kClockColour, 0);
  ShowClock(CurrentTime, kCurrentColumns);
  ShowClock(ElapsedTime, kElapsedColumns);
}

bool ClockShows(const TimeOfDay& now) {
  const ClockText shown = ClockTextOf(now);
  return shown.Hours == CurrentTime.Hours && shown.Minutes == CurrentTime.Minutes &&
         shown.Seconds == CurrentTime.Seconds;
}
