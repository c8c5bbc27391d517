#pragma once
// The sysop's status line: what the door writes over rows 24-25 of the
// console, apart from the caller's screen, and the passing messages
// centred on its bottom row.

#include "platform/screen.h"

#include <string_view>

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
