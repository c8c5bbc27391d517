#include "door/timecheck.h"

#include "door/calllog.h"
#include "door/numbers.h"
#include "door/session.h"
#include "door/statusline.h"
#include "door/tables.h"
#include "doorio/output.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/screen.h"

#include <algorithm>
#include <string>

namespace {

struct {
  int64_t limit;         // tick-seconds the caller may use, counted from start
  int64_t start;         // tick-second the session began, moved by the minute keys
  bool warned;           // the low-time warning has been given
  int32_t savedMinutes;  // minutes left when the clock was paused
} sessionClock;

// Set once by DoorOpen; a fresh session's clock keeps it.
void (*timeLimitHangUp)();

int64_t Elapsed() { return TickSecondsBetween(sessionClock.start, TickSecondsNow()); }

int Attribute() { return DoorSettings[kStatusAttribute]; }

}  // namespace

void TimeCheckReset() { sessionClock = {}; }

void SetTimeLimitHangUp(void (*hangUp)()) { timeLimitHangUp = hangUp; }

void StartSessionClock() {
  sessionClock.limit = static_cast<int64_t>(LeadingNumber(DoorMessages[kMsgMinutes])) * 60;
  // Signed, so that a call begun in the first second after midnight starts
  // at -1 rather than at a tick count no clock reaches.
  sessionClock.start = TickSecondsNow() - 1;
  sessionClock.warned = false;
}

void TimeCheck(int form) {
  if (form == 1) {
    if (DoorSettings[kStatusLineShown] == 0) return;
    int attr = Attribute();
    for (int row = DoorSettings[kWindowLastRow] + 1; row <= kScreenRows; ++row)
      StatusWrite(std::string(kScreenColumns, ' '), row, 1, attr);
    StatusWrite(DoorMessages[kMsgUserName], 25, 2, attr);
    StatusWrite(DoorLocalMode() ? DoorMessages[kMsgLocalMode] : DoorMessages[kMsgBaud], 25,
                DoorSettings[kSpeedColumn], attr);
    if (DoorSettings[kWindowLastRow] < 24)
      StatusWrite(DoorMessages[kMsgStatusTitle], DoorSettings[kWindowLastRow] + 1, 1, attr);
    TimeCheck(0);
    return;
  }
  int64_t left = sessionClock.limit - Elapsed();
  if (DoorSettings[kStatusLineShown] != 0) {
    std::string text;
    if (DoorSettings[kClockRunning] == 1) {
      int64_t minutes = left / 60 + 1;
      text = (minutes >= 0 ? " " : "") + std::to_string(minutes) + DoorMessages[kMsgMinutesSuffix];
    } else {
      text = DoorMessages[kMsgPaused];
    }
    StatusWrite(text, 25, 72, Attribute());
  }
  if (left <= 0) TimeExpired();
  const int lowTime = DoorSettings[kLowTimeSeconds];
  if (left < lowTime && !sessionClock.warned && lowTime > 0) {
    DoorSendRemote("\a");
    DoorPrintUnchecked(NoticeLines("\r\n" + DoorMessages[kMsgLowTimeWarning] + "\r\n"));
    sessionClock.warned = true;
  }
}

int64_t TickSecondsUntilTimeCheckDue() {
  const int64_t left = sessionClock.limit - Elapsed();
  // The limit: `left` reaches 0.
  int64_t due = left;
  // The warning: `left` drops below the low-time mark.
  const int lowTime = DoorSettings[kLowTimeSeconds];
  if (!sessionClock.warned && lowTime > 0) due = std::min<int64_t>(due, left - lowTime + 1);
  // The status line's minutes (left / 60 + 1) turn when `left` passes a
  // multiple of 60. The status line is the sysop's alone: with no console
  // and no watcher nobody sees it turn, and the next pass puts it right (a
  // watcher attaching is such a pass).
  if (DoorSettings[kStatusLineShown] != 0 && DoorSettings[kClockRunning] == 1 && left > 0 && TheConsole().Present())
    due = std::min<int64_t>(due, left % 60 + 1);
  return std::max<int64_t>(due, 1);
}

[[noreturn]] void TimeExpired() {
  NoteCallEnd(CallEnd::kTimeLimit);
  StatusWrite(DoorMessages[kMsgTimeExceeded], DoorSettings[kWindowLastRow] + 1, 70, Attribute());
  DoorSendRemote("\a");
  DoorPrintUnchecked(NoticeLines(DoorMessages[kMsgTimeLimit]));
  if (timeLimitHangUp) timeLimitHangUp();
  DoorClose();
}

int32_t MinutesLeft() {
  TimeCheck(0);
  return MinutesLeftUnchecked();
}

int32_t MinutesLeftUnchecked() { return static_cast<int32_t>((sessionClock.limit - Elapsed()) / 60 + 1); }

void PauseClock() {
  sessionClock.savedMinutes = MinutesLeft();
  DoorSettings[kClockRunning] = 0;
}

void ResumeClock() {
  SetMinutesLeft(sessionClock.savedMinutes);
  DoorSettings[kClockRunning] = 1;
}

void SetMinutesLeft(int32_t minutes) {
  sessionClock.limit = Elapsed() + static_cast<int64_t>(minutes) * 60 - 1;
  TimeCheck(0);
}

void TakeMinute() { sessionClock.start -= 60; }

// A minute given is added to the limit rather than taken off the start: a
// start moved past the present would read as a clock that passed midnight,
// and the caller would be thrown out instead of given time.
void GiveMinute() {
  sessionClock.limit += 60;
  if (sessionClock.start + 60 > 60) sessionClock.warned = false;
}
