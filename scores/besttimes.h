#pragma once
// The best-times list: the ten shortest games with their callers' names, kept
// in ZENDRAL.DAT in the door's directory. Several nodes may share that file,
// so every change is made under a lock on ZENDRAL.LCK against the file as it
// stands then, and every file the door writes is replaced whole or not at all.
// A won game goes straight into the list when the lock is free (the filing's
// note, written first, names it); otherwise it is delivered to the folder of
// waiting wins (scores/winspool.h) without the lock, and whichever door next
// holds the lock files all that wait. What a door shows is the list with the
// waiting wins entered as the filing will enter them.

#include "platform/filelock.h"
#include "scores/winspool.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

/// Fills BestTimes from ZENDRAL.DAT with the waiting wins entered. When the
/// lock is free (one try, never a wait) it first finishes a filing a door was
/// killed in, files the waiting wins, creates a missing list (placeholders)
/// and, through `writeScreens`, rewrites the screens when wins were filed or
/// the screens are behind the list (older, or missing while it holds wins).
void LoadBestTimes(void (*writeScreens)() = nullptr);
/// Delivers the game just won, by the caller in SessionInfo, to the folder of
/// waiting wins, then files every waiting win when the lock is free (one try)
/// and rewrites the screens through `writeScreens`. The win goes into the
/// call log with the rank it takes as the wins stand, once it is on the disk:
/// a win neither the folder nor the list could take is kept in memory, filed
/// at a later wait and logged then, or lost at the door's end
/// (SaveWinsBeforeTheEnd). BestTimes is left as the door shows the list.
/// Returns the rank the game took, or 0 when it made none.
int UpdateBestTimes(const std::string& hours, const std::string& minutes, const std::string& seconds,
                    void (*writeScreens)());
/// Files the waiting wins when this door last saw some and the lock is free
/// now (one try); for the door's waits for a key.
void FileWaitingWins(void (*writeScreens)());
/// For the door's end: the wins this door holds in memory only are tried
/// again, into the folder and, under the lock when it is free, into the list,
/// every `sliceMs` (through `wait`) for `patienceMs` at most. Each is logged
/// with its rank once kept; one that never is, is logged as lost and kept for
/// SayLostWins.
void SaveWinsBeforeTheEnd(int patienceMs, int sliceMs, const std::function<void(int ms)>& wait,
                          void (*writeScreens)());
/// One line on standard error for each win SaveWinsBeforeTheEnd could not
/// keep (the caller's name and the time), for the sysop's logs.
void SayLostWins();
/// The lines SayLostWins writes; empty when no win was lost.
const std::string& LostWinsReport();
/// True when wins wait to be filed.
bool WinsAreWaiting();
/// Enters every waiting win into `table` as the filing would; returns how
/// many. Wins a filing under way (or cut short) has put in the list already
/// do not count.
int MergeWaitingWins(BestTime (&table)[kBestTimesCount]);
/// Enters `wins` into `table` in their order, as the list takes a won game
/// (an equal time stays below); returns the rank the win from the file
/// `ours` took, 0 for none.
int EnterWins(BestTime (&table)[kBestTimesCount], const std::vector<SpooledWin>& wins, const std::string& ours);

/// The list as it stands with every waiting win entered where the filing
/// will put it, for showing: the list, the folder and the filing note are
/// read at one moment (again while the list changes under them), so a filing
/// under way, or one a killed door left unfinished, counts each win once.
struct ShownList {
  bool listed = false;      // ZENDRAL.DAT is there
  int error = 0;            // errno when it is there but could not be read
  std::string path;         // its name as found
  bool whole = true;        // it read without damage (or is not there)
  int waiting = 0;          // the wins entered that wait to be filed
  bool unfinished = false;  // a filing is under way or was cut short: the screens may be behind the list
};
/// Fills `table` as above; a list that cannot be read leaves `table` as it
/// is, the waiting wins counted but not entered.
ShownList ReadShownList(BestTime (&table)[kBestTimesCount]);

/// A win a filing note names as one its door logs once the list holds it:
/// the door's process id, the spool file (or the name it would have had),
/// the rank the filing gives it, the caller's name and the time.
struct NotedWin {
  long pid = 0;
  std::string file;
  int rank = 0;
  std::string name;
  std::string time;
};

/// Under the lock: finishes or undoes the filing a door was killed in. The
/// wins the note names whose door ended before logging them are logged
/// (under that door's process id, as filed after it ended): at once when the
/// filing happened, else once the next filing has them.
void FinishInterruptedFiling();
/// Under the lock: the waiting wins in the order they were won; spool files
/// that do not read are set aside and said on the status line.
std::vector<SpooledWin> TakeWaitingWins();
/// Under the lock, before the list `before` (null: none) is replaced by
/// `after`: notes that the spool files `files` go into it, and the wins
/// `logs` whose doors log them once it holds them. False (said on the
/// status line) when the note cannot be written: then nothing is filed.
bool NoteFiling(const std::string* before, const std::string& after, const std::vector<std::string>& files,
                const std::vector<NotedWin>& logs = {});
/// Under the lock, once the list holds them: the spool files and the note removed.
void EndFiling(const std::vector<std::string>& files);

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

/// What came of asking for the lock the list is changed under (kBusy:
/// another process holds it).
using ListLockState = FileLockState;
using ListLock = FileLock;
/// Takes the lock on ZENDRAL.LCK, waiting a few seconds at most while
/// another process holds it: for the sysop's commands.
ListLock LockBestTimes();
/// One try for the lock, as doors take it.
ListLock TryLockBestTimes();
void UnlockBestTimes(const ListLock& lock);
/// Why the lock was not had, as words.
std::string ListLockTrouble(const ListLock& lock);
/// What the last load or update put on the status line about a lock that
/// cannot be used at all; empty otherwise.
const std::string& ListLockNotice();

/// An empty list, no failure reported, nothing known of waiting wins (tests).
void BestTimesReset();
