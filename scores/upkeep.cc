#include "scores/upkeep.h"

#include "door/calllog.h"
#include "door/doordir.h"
#include "door/dropfile.h"
#include "door/session.h"
#include "platform/files.h"
#include "platform/savefile.h"
#include "scores/besttimes.h"
#include "scores/screenfiles.h"
#include "scores/winspool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr const char* kBackupFile = kBestTimesBackupFile;
// Far more than twenty lines of names ever take; a backup is the whole file.
constexpr size_t kReadLimit = 16 * 1024 * 1024;

bool AllPlaceholders(const BestTime (&table)[kBestTimesCount]) {
  return std::all_of(std::begin(table), std::end(table), [](const BestTime& e) {
    return e.Name == kBestTimesPlaceholder.Name && e.Time == kBestTimesPlaceholder.Time;
  });
}

std::string PlaceholderList() {
  BestTime table[kBestTimesCount];
  for (BestTime& entry : table) entry = kBestTimesPlaceholder;
  return FormatBestTimes(table);
}

// The list and both screens written from the placeholders; false with
// `error` at the first file that cannot be written.
bool WritePlaceholderList(std::string* error) {
  for (BestTime& entry : BestTimes) entry = kBestTimesPlaceholder;
  // The screens take the colours a door gives an ANSI caller.
  SessionInfo = SessionInfoRecord{};
  SessionInfo.GraphicsText = "1";
  StartupHandOver();
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {kBestTimesFile, FormatBestTimes(BestTimes)},
      {kBestTimesAnsiFile, BestTimesAnsiScreen()},
      {kBestTimesPlainFile, BestTimesPlainScreen()},
  };
  for (const auto& f : files) {
    if (const int why = SaveDoorFile(f.name, f.bytes); why != 0) {
      *error = "cannot write " + std::string(f.name) + ": " + std::strerror(why);
      return false;
    }
  }
  return true;
}

// The reset itself, under the lock: the waiting wins are filed into the copy
// kept as ZENDRAL.BAK, then the list is emptied and their files removed.
int ResetUnderLock(std::string* text, std::string* error) {
  FinishInterruptedFiling();
  const std::vector<SpooledWin> wins = TakeWaitingWins();
  std::vector<std::string> files;
  for (const SpooledWin& w : wins) files.push_back(w.file);
  std::string path, bytes;
  bool listed = false, backedUp = false;
  if (FindOneFile(kBestTimesFile, &path)) {
    if (!ReadFileBytes(path, kReadLimit, &bytes)) {
      *error = "cannot read " + path + ": " + std::strerror(errno) + "; the list is left as it is";
      return 1;
    }
    listed = true;
  }
  BestTime table[kBestTimesCount];
  const bool whole = listed && ParseBestTimes(bytes, table);
  if (!listed) {
    for (BestTime& e : table) e = kBestTimesPlaceholder;
  }
  EnterWins(table, wins, "");
  // A list that holds no times has nothing to keep; an earlier backup is
  // worth more than it. A damaged list is kept as it is, unless wins are
  // filed into it: then the copy is the list as it reads with them.
  const bool damaged = listed && !whole;
  if (damaged || !AllPlaceholders(table)) {
    const std::string kept = damaged && wins.empty() ? bytes : FormatBestTimes(table);
    if (const int why = SaveDoorFile(kBackupFile, kept); why != 0) {
      *error = std::string("cannot keep the old list as ") + kBackupFile + ": " + std::strerror(why) +
               "; the list is left as it is";
      return 1;
    }
    backedUp = true;
  }
  const std::string empty = PlaceholderList();
  if (!files.empty() && !NoteFiling(listed ? &bytes : nullptr, empty, files)) {
    *error = std::string("cannot write in ") + kWinSpoolDir + ", where wins wait to be filed; the list is left as it is";
    return 1;
  }
  if (!WritePlaceholderList(error)) return 1;
  EndFiling(files);
  *text = "The best-times list is empty again: ZENDRAL.DAT, ZENDSCRS.ANS and ZENDSCRS.ASC written.\n";
  if (backedUp) {
    *text += std::string("The old list is kept as ") + kBackupFile +
             (wins.empty() ? "" : " (with the " + std::to_string(wins.size()) + " wins that waited to be filed)") + ".\n";
  }
  return 0;
}

// Said where neither the list nor anything else of a door is found.
std::string NoDoorDirectory() {
  return CurrentDirectory() +
         " is no door directory (no screen files, ZENDRAL.CFG or best-times list in it): run this in the door's "
         "directory, or lay one out with zendral-setup";
}

}  // namespace

int ListBestTimes(std::string* text, std::string* error) {
  BestTime table[kBestTimesCount];
  // Wins not yet filed are shown where the filing will put them.
  const ShownList shown = ReadShownList(table);
  if (!shown.listed && shown.waiting == 0 && !LooksLikeDoorDirectory(".")) {
    *error = NoDoorDirectory();
    return 1;
  }
  if (!shown.listed && shown.waiting == 0) {
    *error = std::string(kBestTimesFile) + " not found: no best times here yet (zendral --reset-scores starts the list)";
    return 1;
  }
  if (shown.error != 0) {
    *error = "cannot read " + shown.path + ": " + std::strerror(shown.error);
    return 1;
  }
  text->clear();
  for (int rank = 1; rank <= kBestTimesCount; ++rank) {
    const BestTime& e = table[rank - 1];
    char line[64];
    std::snprintf(line, sizeof line, "%2d. ", rank);
    *text += line + VisibleText(e.Time) + "  " + VisibleText(e.Name) + "\n";
  }
  if (shown.whole) return 0;
  *error = shown.path + " is damaged: what did not read is left out (the door keeps a copy as ZENDRAL.BAD at the next win)";
  return 1;
}

int ResetBestTimes(std::string* text, std::string* error) {
  // A list started in the wrong folder would be a second list nobody plays.
  if (!LooksLikeDoorDirectory(".") && !WinsAreWaiting()) {
    *error = NoDoorDirectory() + "; nothing was written";
    return 1;
  }
  const ListLock lock = LockBestTimes();
  if (lock.state == ListLockState::kBusy) {
    *error = "the best-times list is locked by another process (which one cannot be known: a door saving a game, "
             "or a program holding ZENDRAL.LCK); nothing was changed, try again later";
    return 1;
  }
  if (lock.state == ListLockState::kUnusable) {
    *error = "cannot use ZENDRAL.LCK, the lock the doors share: " + ListLockTrouble(lock) + "; nothing was changed";
    return 1;
  }
  const int code = ResetUnderLock(text, error);
  UnlockBestTimes(lock);
  return code;
}
