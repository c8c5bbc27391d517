#pragma once
// The session clock: the caller's time limit, its warnings, and the sysop's
// status line, shown on the console over rows 24-25 of the caller's screen.

#include "platform/screen.h"

#include <cstdint>
#include <string_view>

/// Starts the clock with the minutes the BBS gave.
void StartSessionClock();
/// Form 0 refreshes the time field, warns and enforces the limit; form 1
/// redraws the whole status line first.
void TimeCheck(int form);
[[noreturn]] void TimeExpired();
/// Minutes left, rounded up.
int32_t MinutesLeft();
/// The same without the time check: for a report that must not end the door.
int32_t MinutesLeftUnchecked();
void PauseClock();
void ResumeClock();
void SetMinutesLeft(int32_t minutes);
void TakeMinute();
void GiveMinute();
/// Writes `text` into the status line at (row, column), 1-based, in
/// `attribute`; from then on the console shows that row of the status line
/// in place of the caller's, whose cells and cursor stay as they are.
/// Nothing reaches the caller; what passes column 80 is not shown.
void StatusWrite(std::string_view text, int row, int column, int attribute);
/// Row 25 blanked in the status attribute, `text` centred on it.
void StatusMessage(std::string_view text);
/// Row 25 as it stands, to be put back once a passing message is over.
struct StatusMessageRow {
  Cell cells[kScreenColumns];
  bool shown;  // the status line's row covers the caller's
};
StatusMessageRow SaveStatusMessage();
void RestoreStatusMessage(const StatusMessageRow& saved);
/// DoorPrint without the time check, for the check's own messages.
void DoorPrintUnchecked(std::string_view text);
/// Back to the state of a fresh session (tests, start-up).
void TimeCheckReset();
