#pragma once
// The best-times screens: the list is not drawn live but written out after
// every solved game as ZENDSCRS.ANS (colour and cursor moves, shown by the
// menu and the play loop) and ZENDSCRS.ASC (plain text, for the BBS).

#include <string>

/// The names of the two screen files, in the door directory.
constexpr const char* kBestTimesAnsiFile = "ZENDSCRS.ANS";
constexpr const char* kBestTimesPlainFile = "ZENDSCRS.ASC";

/// The whole of ZENDSCRS.ANS for BestTimes, in the colours of AnsiCodes.
std::string BestTimesAnsiScreen();
/// The whole of ZENDSCRS.ASC for BestTimes.
std::string BestTimesPlainScreen();
/// Replaces both screen files, one after the other; a file that cannot be
/// written keeps its old contents and the failure shows on the status line.
void WriteBestTimesScreens();
