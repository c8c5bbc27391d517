#pragma once
// The best-times list: the ten shortest games with their callers' names, kept
// in ZENDRAL.DAT in the door's directory. Several nodes may share that file,
// so every change is made under a lock on ZENDRAL.LCK against the file as it
// stands then, and every file the door writes is replaced whole or not at all.

#include "platform/filelock.h"

#include <cstddef>
#include <string>
#include <string_view>

/// One place in the list: the caller's name as the BBS gave it and the game
/// time as "hh:mm:ss" (hours blank-filled, " 0:05:23").
struct BestTime {
  std::string Name;
  std::string Time;
};

constexpr int kBestTimesCount = 10;
/// The file that holds the list, in the door directory.
constexpr const char* kBestTimesFile = "ZENDRAL.DAT";
/// The most of it anyone reads: twenty lines at their longest.
constexpr size_t kBestTimesReadLimit = 2 * kBestTimesCount * (4096 + 2);
/// The file the doors lock while they change the list.
constexpr const char* kBestTimesLockFile = "ZENDRAL.LCK";
/// The list as it was before the last reset.
constexpr const char* kBestTimesBackupFile = "ZENDRAL.BAK";
/// The list's two screens (scores/screenfiles writes them).
constexpr const char* kBestTimesAnsiFile = "ZENDSCRS.ANS";
constexpr const char* kBestTimesPlainFile = "ZENDSCRS.ASC";

/// The list, rank 1 (shortest) at index 0.
extern BestTime BestTimes[kBestTimesCount];
/// What an empty place holds.
extern const BestTime kBestTimesPlaceholder;

/// Fills BestTimes from ZENDRAL.DAT; when there is no such file, fills it
/// with placeholders and creates the file (no screen files yet).
void LoadBestTimes();
/// Enters the game just won, by the caller in SessionInfo, into the list as
/// it now stands in ZENDRAL.DAT and saves it; then `thenWrite`
/// writes what else is made from the new list while the lock is still held.
/// Returns the rank the game took, or 0 when it made none.
int UpdateBestTimes(const std::string& hours, const std::string& minutes, const std::string& seconds,
                    void (*thenWrite)());
/// Writes BestTimes to ZENDRAL.DAT; false (reported on the status line) when it fails.
bool SaveBestTimes();

/// Where a damaged best-times file first goes wrong: its line (from 1) and
/// what is wrong there, in words that follow "line N".
struct BestTimesDamage {
  int line = 0;
  std::string fault;
};

/// Reads the first twenty lines of a best-times file into `table`; entries
/// that do not read (an overlong line, a NUL) are left out and placeholders
/// fill the end. Times are kept as the file has them. False when anything
/// was left out or lines are missing: the file is damaged, and `damage`
/// (when given) says where first.
bool ParseBestTimes(const std::string& bytes, BestTime (&table)[kBestTimesCount],
                    BestTimesDamage* damage = nullptr);
/// The twenty CR LF lines of `table` as the data file holds them.
std::string FormatBestTimes(const BestTime (&table)[kBestTimesCount]);

/// Saves one of the list's files (the data file, its screens) through the
/// door-file writer; on failure the old file stays whole and the first
/// failure of the load or update under way is shown on the status line.
bool SaveListFile(const std::string& name, std::string_view bytes);

/// What came of asking for the lock the doors update the list under
/// (kBusy: another process kept it past the few seconds a door waits).
using ListLockState = FileLockState;
using ListLock = FileLock;
/// Takes the lock on ZENDRAL.LCK, waiting a few seconds at most while
/// another process holds it (through the wait SetListLockWait gives).
ListLock LockBestTimes();
void UnlockBestTimes(const ListLock& lock);
/// Why the lock was not had, as words.
std::string ListLockTrouble(const ListLock& lock);
/// How the door waits between tries for a lock another process holds: it
/// sleeps `milliseconds` while watching what it must. Null: a plain sleep.
void SetListLockWait(void (*wait)(int milliseconds));
/// What the last load or update put on the status line about going without
/// the lock; empty when it had the lock.
const std::string& ListLockNotice();

/// An empty list, no failure reported and a plain sleep for the lock (tests).
void BestTimesReset();
