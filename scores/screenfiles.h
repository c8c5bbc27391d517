#pragma once
// The best-times screens: the list is not drawn live but written out after
// every solved game as ZENDSCRS.ANS (colour and cursor moves, shown by the
// menu and the play loop) and ZENDSCRS.ASC (plain text, for the BBS).

#include "scores/besttimes.h"

#include <string>

// The names of the two screen files, kBestTimesAnsiFile and
// kBestTimesPlainFile, are the list's (scores/besttimes.h).

/// The whole of ZENDSCRS.ANS for `table` (BestTimes when null), in the colours of AnsiCodes.
std::string BestTimesAnsiScreen(const BestTime* table = nullptr);
/// The whole of ZENDSCRS.ASC for `table` (BestTimes when null).
std::string BestTimesPlainScreen(const BestTime* table = nullptr);
/// Replaces both screen files, one after the other; a file that cannot be
/// written keeps its old contents and the failure shows on the status line.
void WriteBestTimesScreens();
/// A won game delivered and, when the lock is free, filed with both screen
/// files written under the same lock (UpdateBestTimes). Returns the rank the
/// game took, or 0 when it made none.
int UpdateBestTimesAndScreens(const std::string& hours, const std::string& minutes, const std::string& seconds);
/// LoadBestTimes, the screens rewritten as it files.
void LoadBestTimesAndScreens();
/// FileWaitingWins, the screens rewritten as it files.
void FileWaitingWinsAndScreens();
/// When wins wait that the lock kept from being filed (or a filing is under
/// way or was cut short): true with the ANSI screen as the filing will write
/// it, the waiting wins entered, in `bytes`.
bool UnfiledBestTimesScreen(std::string* bytes);
/// For DoorClose: SaveWinsBeforeTheEnd for three seconds at most, the
/// screens rewritten as it files.
void SaveWinsBeforeTheDoorEnds();
