#include "scores/besttimes.h"

#include "door/calllog.h"
#include "door/dropfile.h"
#include "door/statusline.h"
#include "platform/descriptors.h"
#include "platform/filelock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/savefile.h"
#include "platform/screen.h"
#include "scores/timetext.h"
#include "scores/winspool.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

BestTime BestTimes[kBestTimesCount];
const BestTime kBestTimesPlaceholder{"Mr. NoBody", "99:59:59"};

namespace {

constexpr const char* kDamagedCopy = "ZENDRAL.BAD";
// The data file itself is replaced by renames, so the doors meet on a file
// that stays put. It is never removed: removing it would let two doors lock
// two different files of the same name.
constexpr const char* kLockFile = kBestTimesLockFile;
constexpr int kLines = 2 * kBestTimesCount;
// Longer lines are not a name anyone typed: the file is damaged.
constexpr size_t kLongestLine = 4096;
static_assert(kBestTimesReadLimit == kLines * (kLongestLine + 2));
// The width the door writes every time in, "hh:mm:ss".
constexpr size_t kTimeLength = 8;

struct {
  bool failureShown;        // a failure is on the status line for the load or update under way
  std::string lockNotice;   // what the last load or update said of a lock that cannot be had
  bool filingDue;           // wins wait that this door saw and could not file
  std::vector<SpooledWin> undelivered;  // this door's wins on no disk yet, neither in the folder nor the list
  int undeliveredError;                 // why the last of them could not go into the folder
  std::vector<NotedWin> orphans;        // wins of doors that ended before they logged them, to log once filed
  std::string lostWins;                 // the lines for standard error about wins lost at the end
  BestTime lastRead[kBestTimesCount];   // the list as last read from its file, without waiting wins
  bool haveLastRead;
} state;

enum class FileRead { kMissing, kRead, kFailed };

void ShowFailure(const std::string& what, const std::string& name, int error) {
  if (state.failureShown) return;  // the first failure is the one that explains the rest
  state.failureShown = true;
  StatusMessage("Could not " + what + " " + name + ": " + std::strerror(error));
}

// How long the sysop's commands wait for a lock another process holds, and
// how often they look again meanwhile. No door holds it for more than a
// filing takes; doors themselves never wait for it.
constexpr int kLockPatienceMs = 3000;
constexpr int kLockSliceMs = 100;

// Says on the status line that the lock cannot be used at all, so wins wait
// in the folder, unless a failure already stands there. Another process
// holding it is no news: the wins are filed once it lets go.
void SayLockUnusable(const ListLock& lock) {
  state.lockNotice.clear();
  if (lock.state != ListLockState::kUnusable || state.failureShown) return;
  std::string why = ListLockTrouble(lock);
  const std::string tail = std::string("; wins wait in ") + kWinSpoolDir;
  const size_t room = kScreenColumns - tail.size() - std::strlen(kLockFile) - 2;
  if (why.size() > room) why.resize(room);  // a long reason is cut, not the line's sense
  state.lockNotice = std::string(kLockFile) + ": " + why + tail;
  StatusMessage(state.lockNotice);
}

// Reads as much of the data file as twenty lines can take.
FileRead ReadDataFile(std::string* path, std::string* bytes, int* error) {
  if (!FindOneFile(kBestTimesFile, path)) return FileRead::kMissing;
  if (ReadFileBytes(*path, kBestTimesReadLimit, bytes)) return FileRead::kRead;
  *error = errno;
  return FileRead::kFailed;
}

// A line of the data file: CR, LF and NUL cannot be kept in one, so a name
// that holds them is written with blanks there.
std::string FileLine(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return line + "\r\n";
}

// The game's time enters at rank 10 when it is shorter, and one pass from
// the bottom carries it up past every longer time; an equal time stays below.
// Returns the rank it took, or 0 when it made none.
int EnterTime(BestTime (&table)[kBestTimesCount], const std::string& name, const std::string& time) {
  int at = -1;
  if (TimeToSeconds(time) < TimeToSeconds(table[kBestTimesCount - 1].Time)) {
    table[kBestTimesCount - 1] = BestTime{name, time};
    at = kBestTimesCount - 1;
  }
  for (int k = kBestTimesCount - 2; k >= 0; --k) {
    if (TimeToSeconds(table[k + 1].Time) < TimeToSeconds(table[k].Time)) {
      std::swap(table[k], table[k + 1]);
      if (at == k + 1) at = k;
    }
  }
  return at + 1;
}

// Keeps the damaged data file at `path` as ZENDRAL.BAD before it is
// rewritten: a second name for the file itself, so that no room and no time
// go into a copy (the data file is only ever replaced by renames, never
// written in place). Where no link can be made, what the door read of it
// (`bytes`) is copied. False when neither could be done: then the damaged
// file must stay as it is.
bool KeepDamagedCopy(const std::string& path, const std::string& bytes) {
  const bool linked = IsRegularFileItself(path) && LinkFileInPlace(path, FileToWrite(kDamagedCopy)) == 0;
  if (!linked && !SaveListFile(kDamagedCopy, bytes)) return false;
  StatusMessage(std::string(kBestTimesFile) + " was damaged; the old file is kept as " + kDamagedCopy);
  return true;
}

// Why a line of the data file cannot be a name or a time, or empty when it can.
std::string UnusableLine(const std::string& text) {
  if (text.size() > kLongestLine) return "is longer than " + std::to_string(kLongestLine) + " bytes";
  if (text.find('\0') != std::string::npos) return "holds a NUL byte";
  return "";
}

// Every file the door saves through a temporary file, in the door directory.
const std::vector<std::string>& DoorFileNames() {
  static const std::vector<std::string> names = {kBestTimesFile, kBestTimesAnsiFile, kBestTimesPlainFile,
                                                 kDamagedCopy,   "ZENDRAL.CFG",      kBestTimesBackupFile};
  return names;
}

// The note a filing leaves in the folder while it replaces the list: which
// spool files it files, and the list before and after, by fingerprint. A
// door killed in the middle leaves it for the next lock holder, who tells
// from the list as it stands whether the filing happened.
constexpr const char* kFilingNote = "FILING";
constexpr size_t kFilingNoteLimit = 4 * 1024 * 1024;

// FNV-1a: enough to tell two versions of a small file apart.
uint64_t Fingerprint(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string Hex(uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The fingerprint the note gives the list read as `read` with `bytes`:
// "none" when there is no list, empty when it could not be read.
std::string FingerprintOf(FileRead read, const std::string& bytes) {
  switch (read) {
    case FileRead::kRead: return Hex(Fingerprint(bytes));
    case FileRead::kMissing: return "none";
    case FileRead::kFailed: break;
  }
  return "";
}

// The list's fingerprint as it stands (see FingerprintOf).
std::string ListFingerprint() {
  std::string path, bytes;
  int error = 0;
  const FileRead read = ReadDataFile(&path, &bytes, &error);
  return FingerprintOf(read, bytes);
}

// A filing note as read back. Its first lines are the list before and after
// by fingerprint, then the spool files filed, one a line (all that doors of
// the version before this one read of it), then one "log" line for each win
// whose door logs it once the list holds it: tab-separated process id, file,
// rank, name and, last, the time.
struct FilingNote {
  bool present = false;
  std::vector<std::string> lines;
  std::vector<std::string> files;
  std::vector<NotedWin> logs;
};

// A name or time as one line of the note holds it.
std::string NoteText(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return line;
}

bool ParseNotedWin(const std::string& line, NotedWin* win) {
  if (!line.starts_with("log\t")) return false;
  std::vector<std::string> fields;
  size_t at = 4;
  for (int i = 0; i < 3; ++i) {
    const size_t tab = line.find('\t', at);
    if (tab == std::string::npos) return false;
    fields.push_back(line.substr(at, tab - at));
    at = tab + 1;
  }
  const size_t last = line.rfind('\t');
  if (last < at) return false;
  char* end = nullptr;
  win->pid = std::strtol(fields[0].c_str(), &end, 10);
  if (end == fields[0].c_str() || *end != '\0' || win->pid <= 0) return false;
  win->file = fields[1];
  if (!win->file.ends_with(".WIN") || win->file.find('/') != std::string::npos || win->file[0] == '.') return false;
  win->rank = static_cast<int>(std::strtol(fields[2].c_str(), &end, 10));
  if (end == fields[2].c_str() || *end != '\0' || win->rank < 0 || win->rank > kBestTimesCount) return false;
  win->name = line.substr(at, last - at);
  win->time = line.substr(last + 1);
  return true;
}

FilingNote ReadFilingNote() {
  FilingNote note;
  std::string bytes;
  if (!ReadSpoolFile(kFilingNote, kFilingNoteLimit, &bytes)) return note;
  note.present = true;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    note.lines.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  for (size_t i = 2; i < note.lines.size(); ++i) {
    const std::string& line = note.lines[i];
    NotedWin win;
    if (ParseNotedWin(line, &win)) {
      note.logs.push_back(win);
    } else if (line.ends_with(".WIN") && line.find('/') == std::string::npos) {
      note.files.push_back(line);
    }
  }
  return note;
}

// Whether the list whose fingerprint is `now` holds what the note's filing
// filed. Still the list from before, and the filing would change it: it
// never happened. Otherwise it did (or a door that knows nothing of the
// folder has since rewritten the list it made).
bool NotedFilingHappened(const FilingNote& note, const std::string& now) {
  const std::vector<std::string>& lines = note.lines;
  return !(lines.size() >= 2 && lines[0] == "before " + now && lines[1] != "after " + now);
}

// Under `pid`, unless that is this process or a door still running (which
// logs its own wins).
bool DoorEnded(long pid) { return pid != ProcessId() && !ProcessRuns(pid); }

// Orders the wins by their files' names, the order they were won in.
void SortByFile(std::vector<SpooledWin>* wins) {
  std::stable_sort(wins->begin(), wins->end(),
                   [](const SpooledWin& a, const SpooledWin& b) { return a.file < b.file; });
}

bool IsUndelivered(const std::string& file) {
  return std::any_of(state.undelivered.begin(), state.undelivered.end(),
                     [&](const SpooledWin& u) { return u.file == file; });
}

// The spool files the wins read from, without the undelivered ones.
std::vector<std::string> SpoolFilesOf(const std::vector<SpooledWin>& wins) {
  std::vector<std::string> files;
  for (const SpooledWin& w : wins) {
    if (!IsUndelivered(w.file)) files.push_back(w.file);
  }
  return files;
}

bool ScreensBehindList(const BestTime (&table)[kBestTimesCount]) {
  std::string list;
  if (!FindOneFile(kBestTimesFile, &list)) return false;
  const bool hasWins = std::any_of(std::begin(table), std::end(table), [](const BestTime& e) {
    return e.Name != kBestTimesPlaceholder.Name || e.Time != kBestTimesPlaceholder.Time;
  });
  for (const char* name : {kBestTimesAnsiFile, kBestTimesPlainFile}) {
    std::string screen;
    if (!FindOneFile(name, &screen)) {
      if (hasWins) return true;
    } else if (ModifiedAt(screen) < ModifiedAt(list)) {
      return true;
    }
  }
  return false;
}

// The wins in the folder and this door's undelivered ones, in the order they
// were won; files that do not read are left out (and set aside when
// `setAside`, which only the lock holder does).
std::vector<SpooledWin> WinsWaiting(bool setAside) {
  WinSpool spool = ReadWinSpool();
  if (setAside) {
    for (const std::string& bad : spool.bad) {
      const int error = SetWinAside(bad);
      if (error == 0 || !state.failureShown) {
        state.failureShown = true;
        StatusMessage(std::string(kWinSpoolDir) + "/" + bad + " did not read" +
                      (error == 0 ? std::string("; kept aside as ") + bad + kBadWinSuffix
                                  : std::string(": ") + std::strerror(error)));
      }
    }
  }
  std::vector<SpooledWin> wins = spool.wins;
  wins.insert(wins.end(), state.undelivered.begin(), state.undelivered.end());
  SortByFile(&wins);
  return wins;
}

// The list and the wins waiting to go into it as one moment saw them,
// without the lock. A filing replaces the list before it removes the spool
// files, and notes them first: the list is read, then the note, then the
// folder, then the list again, and all of it again when the list changed
// meanwhile. Wins the note says the list holds already are left out, so
// each is counted once while a filing is under way or after one was cut
// short.
struct WaitingView {
  FileRead read = FileRead::kMissing;
  std::string path, bytes;
  int error = 0;
  std::vector<SpooledWin> wins;  // waiting, this door's undelivered ones too, in the order won
  bool unfinished = false;       // a note was there
};

constexpr int kViewTries = 8;

WaitingView ReadWaitingView() {
  WaitingView view;
  for (int attempt = 1;; ++attempt) {
    view = WaitingView{};
    view.read = ReadDataFile(&view.path, &view.bytes, &view.error);
    const FilingNote note = ReadFilingNote();
    WinSpool spool = ReadWinSpool();
    std::string path, bytes;
    int error = 0;
    const FileRead again = ReadDataFile(&path, &bytes, &error);
    if ((again != view.read || bytes != view.bytes) && attempt < kViewTries) continue;
    const std::string now = FingerprintOf(view.read, view.bytes);
    view.unfinished = note.present;
    for (const SpooledWin& w : spool.wins) {
      const bool filed = note.present && !now.empty() && NotedFilingHappened(note, now) &&
                         std::find(note.files.begin(), note.files.end(), w.file) != note.files.end();
      if (!filed) view.wins.push_back(w);
    }
    view.wins.insert(view.wins.end(), state.undelivered.begin(), state.undelivered.end());
    SortByFile(&view.wins);
    return view;
  }
}

// `table` from the view's list: placeholders when there is none; a list
// that cannot be read counts as the one last read.
void ListForShowing(const WaitingView& view, BestTime (&table)[kBestTimesCount]) {
  switch (view.read) {
    case FileRead::kRead: ParseBestTimes(view.bytes, table); return;
    case FileRead::kMissing: break;
    case FileRead::kFailed:
      if (state.haveLastRead) {
        std::copy(std::begin(state.lastRead), std::end(state.lastRead), table);
        return;
      }
      ShowFailure("read", kBestTimesFile, view.error);
      break;
  }
  for (BestTime& entry : table) entry = kBestTimesPlaceholder;
}

// The rank each of `wins` takes as they enter `table` in their order.
std::vector<int> EnterEach(BestTime (&table)[kBestTimesCount], const std::vector<SpooledWin>& wins) {
  std::vector<int> ranks;
  for (const SpooledWin& w : wins) ranks.push_back(EnterTime(table, w.name, w.time));
  return ranks;
}

// BestTimes as the door shows it: the list with every waiting win entered.
// Returns the rank `ours` takes there (0 for none): where it waits, the
// place the filing gives it; where another door has filed it already, its
// place in the list, the newest entry of its name and time.
int ShowMerged(const SpooledWin* ours) {
  BestTime table[kBestTimesCount];
  const WaitingView view = ReadWaitingView();
  ListForShowing(view, table);
  const std::vector<int> ranks = EnterEach(table, view.wins);
  std::copy(std::begin(table), std::end(table), BestTimes);
  state.filingDue = !view.wins.empty();
  if (!ours) return 0;
  for (size_t i = 0; i < view.wins.size(); ++i) {
    if (view.wins[i].file == ours->file) return ranks[i];
  }
  const std::string name = NoteText(ours->name);
  for (int k = kBestTimesCount - 1; k >= 0; --k) {
    if (table[k].Name == name && table[k].Time == ours->time) return k + 1;
  }
  return 0;
}

// The note's text: see FilingNote.
std::string FilingNoteText(const std::string* before, const std::string& after,
                           const std::vector<std::string>& files, const std::vector<NotedWin>& logs) {
  std::string note = "before " + (before ? Hex(Fingerprint(*before)) : std::string("none")) + "\nafter " +
                     Hex(Fingerprint(after)) + "\n";
  for (const std::string& f : files) note += f + "\n";
  for (const NotedWin& w : logs) {
    note += "log\t" + std::to_string(w.pid) + "\t" + w.file + "\t" + std::to_string(w.rank) + "\t" +
            NoteText(w.name) + "\t" + NoteText(w.time) + "\n";
  }
  return note;
}

// Writes the wins' lines into the call log: this door's own as its call's,
// those of doors that ended first under their process ids.
void LogFiledWins(const std::vector<NotedWin>& logs) {
  for (const NotedWin& w : logs) {
    if (w.pid == ProcessId()) {
      CallLogWin(w.time, w.rank);
    } else {
      CallLogWinOfEndedDoor(w.pid, w.time, w.rank);
    }
  }
}

// Under the lock: the waiting wins filed into the list, both screens
// rewritten (or only the screens, when they are behind the list), the wins
// this door logs logged, then the spool files removed. False when the list
// could not be read or written: the wins then stay waiting. `ours` names the
// win whose rank goes to `rank`.
bool FileUnderLock(const std::string& ours, int* rank, const BestTime (&fallback)[kBestTimesCount],
                   void (*writeScreens)()) {
  FinishInterruptedFiling();
  BestTime table[kBestTimesCount];
  std::string path, bytes;
  int error = 0;
  bool listed = true, whole = true;
  switch (ReadDataFile(&path, &bytes, &error)) {
    case FileRead::kRead: whole = ParseBestTimes(bytes, table); break;
    case FileRead::kMissing:
      listed = false;
      std::copy(std::begin(fallback), std::end(fallback), table);
      break;
    case FileRead::kFailed:
      ShowFailure("read", kBestTimesFile, error);
      return false;  // whatever it holds stays
  }
  std::copy(std::begin(table), std::end(table), state.lastRead);
  state.haveLastRead = true;
  const std::vector<SpooledWin> wins = WinsWaiting(true);
  // Only wins change the list (or a missing one is made); a damaged one is
  // kept as it was before its first rewrite.
  if (!wins.empty() && !whole && !KeepDamagedCopy(path, bytes)) return false;
  const std::vector<int> ranks = EnterEach(table, wins);
  // The wins logged once the list holds them: this door's new one and those
  // it held in memory, and those of doors that ended before logging theirs.
  std::vector<NotedWin> logs;
  for (size_t i = 0; i < wins.size(); ++i) {
    const SpooledWin& w = wins[i];
    if (w.file == ours && rank) *rank = ranks[i];
    long pid = 0;
    if (w.file == ours || IsUndelivered(w.file)) {
      pid = ProcessId();
    } else {
      for (const NotedWin& o : state.orphans) {
        if (o.file == w.file) pid = o.pid;
      }
    }
    if (pid != 0) logs.push_back(NotedWin{pid, w.file, ranks[i], w.name, w.time});
  }
  const std::string after = FormatBestTimes(table);
  const bool changed = !listed || (!wins.empty() && after != bytes);
  const std::vector<std::string> files = SpoolFilesOf(wins);
  if (changed) {
    if (!files.empty()) {
      if (!NoteFiling(listed ? &bytes : nullptr, after, files, logs)) return false;
    } else if (!logs.empty()) {
      // Wins held in memory alone: the note keeps them, and their lines,
      // from being lost to a kill; the list may have room where it has none.
      SaveSpoolFile(kFilingNote, FilingNoteText(listed ? &bytes : nullptr, after, files, logs), true);
    }
    if (!SaveListFile(kBestTimesFile, after)) {
      RemoveSpoolFiles({kFilingNote});
      return false;
    }
  }
  std::copy(std::begin(table), std::end(table), BestTimes);
  std::copy(std::begin(table), std::end(table), state.lastRead);
  state.haveLastRead = true;
  if (writeScreens && (!wins.empty() || ScreensBehindList(table))) writeScreens();
  // Logged before the files and the note go: a door killed in between
  // leaves the note, and whoever finishes the filing writes the lines.
  LogFiledWins(logs);
  state.orphans.clear();
  EndFiling(files);
  state.undelivered.clear();
  state.filingDue = false;
  return true;
}

}  // namespace

int EnterWins(BestTime (&table)[kBestTimesCount], const std::vector<SpooledWin>& wins, const std::string& ours) {
  int rank = 0;
  for (const SpooledWin& w : wins) {
    const int at = EnterTime(table, w.name, w.time);
    if (!ours.empty() && w.file == ours) rank = at;
  }
  return rank;
}

void FinishInterruptedFiling() {
  const FilingNote note = ReadFilingNote();
  if (!note.present) return;
  const std::string now = ListFingerprint();
  if (now.empty()) return;  // cannot tell yet: the note waits for a door that can read the list
  if (NotedFilingHappened(note, now)) {
    // The list has the wins. A door killed before it logged its own leaves
    // their spool files (they go only after the lines are out); wins it
    // held in memory alone have none.
    std::vector<NotedWin> missing;
    for (const NotedWin& w : note.logs) {
      const bool spooled = std::find(note.files.begin(), note.files.end(), w.file) != note.files.end();
      if (DoorEnded(w.pid) && (!spooled || SpoolFileIsThere(w.file))) missing.push_back(w);
    }
    LogFiledWins(missing);
    RemoveSpoolFiles(note.files);
  } else {
    // Filed afresh by the filing to come, and logged by it then; a win that
    // was in its door's memory alone goes into the folder first.
    for (const NotedWin& w : note.logs) {
      if (!DoorEnded(w.pid)) continue;
      const bool spooled = std::find(note.files.begin(), note.files.end(), w.file) != note.files.end();
      if (spooled || DeliverWin(SpooledWin{w.file, w.name, w.time}) == 0) state.orphans.push_back(w);
    }
  }
  RemoveSpoolFiles({kFilingNote});
}

bool NoteFiling(const std::string* before, const std::string& after, const std::vector<std::string>& files,
                const std::vector<NotedWin>& logs) {
  const std::string note = FilingNoteText(before, after, files, logs);
  if (const int error = SaveSpoolFile(kFilingNote, note); error != 0) {
    ShowFailure("save", std::string(kWinSpoolDir) + "/" + kFilingNote, error);
    return false;
  }
  return true;
}

void EndFiling(const std::vector<std::string>& files) {
  RemoveSpoolFiles(files);
  RemoveSpoolFiles({kFilingNote});
}

std::vector<SpooledWin> TakeWaitingWins() { return WinsWaiting(true); }

// Doors take the lock on ZENDRAL.LCK with one try and never wait for it:
// while another process holds it, or the lock file cannot be one (a link, a
// FIFO...), wins wait in the folder and the list is only read.
ListLock TryLockBestTimes() {
  return LockFile(kLockFile, 0, kLockSliceMs, [](int) {});
}

ListLock LockBestTimes() { return LockFile(kLockFile, kLockPatienceMs, kLockSliceMs, SleepMilliseconds); }

void UnlockBestTimes(const ListLock& lock) { UnlockFile(lock); }

std::string ListLockTrouble(const ListLock& lock) {
  if (lock.state == ListLockState::kBusy) return "held by another process";
  return lock.error != 0 ? std::strerror(lock.error) : "not a regular file";
}

const std::string& ListLockNotice() { return state.lockNotice; }

bool SaveListFile(const std::string& name, std::string_view bytes) {
  const int error = SaveDoorFile(name, bytes);
  if (error == 0) return true;
  ShowFailure("save", name, error);
  return false;
}

bool ParseBestTimes(const std::string& bytes, BestTime (&table)[kBestTimesCount], BestTimesDamage* damage) {
  struct Line {
    std::string text;
    bool usable;  // neither overlong nor holding a NUL
    bool ended;   // a line end follows it: not where the file was cut
  };
  std::vector<Line> lines;
  size_t at = 0;
  while (static_cast<int>(lines.size()) < kLines && at < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();  // the last line may lack its end
    std::string text = bytes.substr(at, end - at);
    const bool usable = UnusableLine(text).empty();
    lines.push_back(Line{std::move(text), usable, end < bytes.size()});
    // A line ends at its CR, and an LF after it is skipped; an LF alone ends
    // a line too, as an editor on this system would leave it.
    at = end;
    if (at < bytes.size() && bytes[at] == '\r') ++at;
    if (at < bytes.size() && bytes[at] == '\n') ++at;
  }

  BestTimesDamage first;
  const auto note = [&](size_t index, const std::string& fault) {
    if (first.line == 0) first = {static_cast<int>(index) + 1, fault};
  };
  int kept = 0;
  for (size_t name = 0; name + 1 < lines.size(); name += 2) {
    const Line& time = lines[name + 1];
    // A time reads as the list compares times, field by field, however a
    // sysop typed it; the screens fit whatever it holds into their columns.
    // The file's last line may lack its end, but a time there that is
    // shorter than the door writes them was cut off with the file. A line
    // without a single digit holds no time at all: read by number it would
    // be a game won in no time, at the top of the list.
    const bool cut = !time.ended && time.text.size() < kTimeLength;
    const bool hasDigit = time.text.find_first_of("0123456789") != std::string::npos;
    if (lines[name].usable && time.usable && !cut && hasDigit) {
      table[kept++] = BestTime{lines[name].text, time.text};
    } else if (!lines[name].usable) {
      note(name, "(a name) " + UnusableLine(lines[name].text));
    } else if (!time.usable) {
      note(name + 1, "(a time) " + UnusableLine(time.text));
    } else if (cut) {
      note(name + 1, "(a time) is cut short where the file ends");
    } else {
      note(name + 1, "(a time, hh:mm:ss) holds no digit");
    }
  }
  if (static_cast<int>(lines.size()) < kLines) {
    note(lines.size(), "is missing: the list is twenty lines, a name and then its time for each of ten places");
  }
  // Placeholders go last, so the entries that did read keep their order above them.
  while (kept < kBestTimesCount) table[kept++] = kBestTimesPlaceholder;
  if (damage) *damage = first;
  return first.line == 0;
}

std::string FormatBestTimes(const BestTime (&table)[kBestTimesCount]) {
  std::string bytes;
  for (const BestTime& entry : table) bytes += FileLine(entry.Name) + FileLine(entry.Time);
  return bytes;
}

void LoadBestTimes(void (*writeScreens)()) {
  state.failureShown = false;
  const ListLock lock = TryLockBestTimes();
  bool filed = false;
  if (lock.state == ListLockState::kHeld) {
    // What doors killed in the middle of a save left; only the lock holder
    // tidies, and never a live door's file.
    RemoveAbandonedTemporaries(".", DoorFileNames());
    RemoveAbandonedSpoolTemporaries({"*.WIN", kFilingNote});
    BestTime placeholders[kBestTimesCount];
    for (BestTime& entry : placeholders) entry = kBestTimesPlaceholder;
    filed = FileUnderLock("", nullptr, placeholders, writeScreens);
  }
  if (!filed) ShowMerged(nullptr);
  UnlockBestTimes(lock);
  SayLockUnusable(lock);
}

int UpdateBestTimes(const std::string& hours, const std::string& minutes, const std::string& seconds,
                    void (*writeScreens)()) {
  state.failureShown = false;
  const SpooledWin win{NewSpoolFileName(), SessionInfo.UserName, JoinTime(hours, minutes, seconds)};
  const ListLock lock = TryLockBestTimes();
  int rank = 0;
  bool filed = false;
  if (lock.state == ListLockState::kHeld) {
    // Straight into the list, held in memory meanwhile: the filing's note,
    // written first, names it, so a door killed before it logged the win
    // leaves it to whoever finishes the filing.
    state.undelivered.push_back(win);
    const BestTime(&fallback)[kBestTimesCount] = state.haveLastRead ? state.lastRead : BestTimes;
    filed = FileUnderLock(win.file, &rank, fallback, writeScreens);
    if (!filed) state.undelivered.pop_back();
  }
  if (!filed) {
    // Delivered to the folder, for whichever door next has the lock.
    const int undelivered = DeliverWin(win);
    if (undelivered != 0) {
      ShowFailure("save the win in", kWinSpoolDir, undelivered);
      state.undelivered.push_back(win);
      state.undeliveredError = undelivered;
    }
    rank = ShowMerged(&win);
    // A win on no disk yet is logged once it is kept, or as lost.
    if (undelivered == 0) CallLogWin(win.time, rank);
  }
  UnlockBestTimes(lock);
  SayLockUnusable(lock);
  return rank;
}

void FileWaitingWins(void (*writeScreens)()) {
  if (!state.filingDue) return;
  const ListLock lock = TryLockBestTimes();
  if (lock.state == ListLockState::kHeld) {
    const BestTime(&fallback)[kBestTimesCount] = state.haveLastRead ? state.lastRead : BestTimes;
    FileUnderLock("", nullptr, fallback, writeScreens);
  }
  UnlockBestTimes(lock);
}

void SaveWinsBeforeTheEnd(int patienceMs, int sliceMs, const std::function<void(int ms)>& wait,
                          void (*writeScreens)()) {
  if (state.undelivered.empty()) return;
  std::vector<SpooledWin> delivered;
  for (int spent = 0;; spent += sliceMs) {
    for (auto it = state.undelivered.begin(); it != state.undelivered.end();) {
      if (const int error = DeliverWin(*it); error != 0) {
        state.undeliveredError = error;
        ++it;
      } else {
        delivered.push_back(*it);
        it = state.undelivered.erase(it);
      }
    }
    // What the folder would not take may still go into the list itself
    // (logged as it is filed), and what it took is filed now if it can be.
    const ListLock lock = TryLockBestTimes();
    if (lock.state == ListLockState::kHeld) {
      const BestTime(&fallback)[kBestTimesCount] = state.haveLastRead ? state.lastRead : BestTimes;
      FileUnderLock("", nullptr, fallback, writeScreens);
    }
    UnlockBestTimes(lock);
    if (state.undelivered.empty() || spent >= patienceMs) break;
    wait(sliceMs);
  }
  // What is still on no disk is lost, and takes no place from the rest.
  const std::vector<SpooledWin> lost = std::move(state.undelivered);
  state.undelivered.clear();
  for (const SpooledWin& w : delivered) CallLogWin(w.time, ShowMerged(&w));
  const std::string why = std::strerror(state.undeliveredError);
  for (const SpooledWin& w : lost) {
    CallLogWinLost(w.time, why);
    state.lostWins += "zendral: a win was lost, saved neither in " + CurrentDirectory() + "/" + kWinSpoolDir +
                      " nor in the list (" + why + "): " + VisibleText(w.name) + " in " + VisibleText(w.time) +
                      "\n";
  }
}

void SayLostWins() {
  if (!state.lostWins.empty()) WriteToStandardError(state.lostWins);
}

const std::string& LostWinsReport() { return state.lostWins; }

bool WinsAreWaiting() { return !ReadWaitingView().wins.empty(); }

int MergeWaitingWins(BestTime (&table)[kBestTimesCount]) {
  const std::vector<SpooledWin> wins = ReadWaitingView().wins;
  EnterWins(table, wins, "");
  return static_cast<int>(wins.size());
}

ShownList ReadShownList(BestTime (&table)[kBestTimesCount]) {
  const WaitingView view = ReadWaitingView();
  ShownList shown;
  shown.listed = view.read != FileRead::kMissing;
  shown.path = view.path;
  shown.unfinished = view.unfinished;
  if (view.read == FileRead::kFailed) {
    shown.error = view.error;
    shown.waiting = static_cast<int>(view.wins.size());
    return shown;
  }
  if (view.read == FileRead::kRead) {
    shown.whole = ParseBestTimes(view.bytes, table);
  } else {
    for (BestTime& entry : table) entry = kBestTimesPlaceholder;
  }
  EnterWins(table, view.wins, "");
  shown.waiting = static_cast<int>(view.wins.size());
  return shown;
}

void BestTimesReset() {
  for (BestTime& entry : BestTimes) entry = BestTime{};
  state.failureShown = false;
  state.lockNotice.clear();
  state.filingDue = false;
  state.undelivered.clear();
  state.undeliveredError = 0;
  state.orphans.clear();
  state.lostWins.clear();
  state.haveLastRead = false;
  WinSpoolReset();
}
