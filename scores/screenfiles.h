#pragma once
// The best-times screens: the list is not drawn live but written out after
// every solved game as ZENDSCRS.ANS (colour and cursor moves, shown by the
// menu and the play loop) and ZENDSCRS.ASC (plain text, for the BBS).

#include "scores/besttimes.h"

#include <string>

// The names of the two screen files, kBestTimesAnsiFile and
// kBestTimesPlainFile, are the list's (scores/besttimes.h).

/// The whole of ZENDSCRS.ANS for BestTimes, in the colours of AnsiCodes.
std::string BestTimesAnsiScreen();
/// The whole of ZENDSCRS.ASC for BestTimes.
std::string BestTimesPlainScreen();
/// Replaces both screen files, one after the other; a file that cannot be
/// written keeps its old contents and the failure shows on the status line.
void WriteBestTimesScreens();
/// A won game into the list (UpdateBestTimes), and both screen files written
/// from the new list under the same lock. Returns the rank the game took, or
/// 0 when it made none.
int UpdateBestTimesAndScreens(const std::string& hours, const std::string& minutes, const std::string& seconds);
