#pragma once
// The sysop's upkeep of the best-times list from the command line:
// `zendral --scores` shows it, `zendral --reset-scores` empties it.

#include <string>

/// The list in ZENDRAL.DAT as plain text, one rank a line, into `text`.
/// Returns the exit code: 0, or 1 with `error` when there is no list or it
/// is damaged (what reads is still listed).
int ListBestTimes(std::string* text, std::string* error);
/// Sets the list back to its ten placeholders under the doors' lock and
/// writes both best-times screens. A list that held times is kept first as
/// ZENDRAL.BAK; nothing is changed when that copy cannot be made. Returns
/// the exit code: 0 with `text` saying what was done, or 1 with `error`.
int ResetBestTimes(std::string* text, std::string* error);
