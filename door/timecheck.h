#pragma once
// The session clock: the caller's time limit and its warnings, and the
// sysop's status line drawn with the time left (door/statusline writes it).

#include <cstdint>

/// Starts the clock with the minutes the BBS gave.
void StartSessionClock();
/// Form 0 refreshes the time field, warns and enforces the limit; form 1
/// redraws the whole status line first.
void TimeCheck(int form);
[[noreturn]] void TimeExpired();
/// Tick-seconds (at least 1) until TimeCheck(0) has something new to do:
/// the status line's minute turning (while someone can see it), the low-time
/// warning, the limit. A wait with nothing else due may sleep that long.
int64_t TickSecondsUntilTimeCheckDue();
/// Minutes left, rounded up.
int32_t MinutesLeft();
/// The same without the time check: for a report that must not end the door.
int32_t MinutesLeftUnchecked();
void PauseClock();
void ResumeClock();
void SetMinutesLeft(int32_t minutes);
void TakeMinute();
void GiveMinute();
/// The hang-up the time limit ends a call with, before DoorClose (HangUp,
/// installed by DoorOpen); null for none.
void SetTimeLimitHangUp(void (*hangUp)());
/// Back to the state of a fresh session (tests, start-up).
void TimeCheckReset();
