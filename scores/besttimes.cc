#include "scores/besttimes.h"

#include "door/calllog.h"
#include "door/dropfile.h"
#include "door/statusline.h"
#include "platform/filelock.h"
#include "platform/files.h"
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
  std::vector<SpooledWin> undelivered;  // this door's wins that could not be written to the folder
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

// The list's fingerprint as it stands, "none" when there is no list, or
// empty when it cannot be read.
std::string ListFingerprint() {
  std::string path, bytes;
  int error = 0;
  switch (ReadDataFile(&path, &bytes, &error)) {
    case FileRead::kRead: return Hex(Fingerprint(bytes));
    case FileRead::kMissing: return "none";
    case FileRead::kFailed: break;
  }
  return "";
}

// Orders the wins by their files' names, the order they were won in.
void SortByFile(std::vector<SpooledWin>* wins) {
  std::stable_sort(wins->begin(), wins->end(),
                   [](const SpooledWin& a, const SpooledWin& b) { return a.file < b.file; });
}

// The spool files the wins read from, without the undelivered ones.
std::vector<std::string> SpoolFilesOf(const std::vector<SpooledWin>& wins) {
  std::vector<std::string> files;
  for (const SpooledWin& w : wins) {
    if (std::none_of(state.undelivered.begin(), state.undelivered.end(),
                     [&](const SpooledWin& u) { return u.file == w.file; }))
      files.push_back(w.file);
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

// The list as it stands, read without the lock (files are only ever
// replaced whole), for what the door shows. A list that cannot be read
// counts as the one last read.
void ReadListForShowing(BestTime (&table)[kBestTimesCount]) {
  std::string path, bytes;
  int error = 0;
  switch (ReadDataFile(&path, &bytes, &error)) {
    case FileRead::kRead: ParseBestTimes(bytes, table); return;
    case FileRead::kMissing: break;
    case FileRead::kFailed:
      if (state.haveLastRead) {
        std::copy(std::begin(state.lastRead), std::end(state.lastRead), table);
        return;
      }
      ShowFailure("read", kBestTimesFile, error);
      break;
  }
  for (BestTime& entry : table) entry = kBestTimesPlaceholder;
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

// BestTimes as the door shows it: the list with every waiting win entered.
// Returns the rank the win in `ours` took (0 for none or not found).
int ShowMerged(const std::string& ours) {
  BestTime table[kBestTimesCount];
  ReadListForShowing(table);
  const std::vector<SpooledWin> wins = WinsWaiting(false);
  const int rank = EnterWins(table, wins, ours);
  std::copy(std::begin(table), std::end(table), BestTimes);
  state.filingDue = !wins.empty();
  return rank;
}

// Under the lock: the waiting wins filed into the list, both screens
// rewritten (or only the screens, when they are behind the list), then the
// spool files removed. False when the list could not be read or written:
// the wins then stay waiting. `ours` names the win whose rank goes to `rank`.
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
  const int entered = EnterWins(table, wins, ours);
  if (rank) *rank = entered;
  const std::string after = FormatBestTimes(table);
  const bool changed = !listed || (!wins.empty() && after != bytes);
  if (changed) {
    const std::vector<std::string> files = SpoolFilesOf(wins);
    if (!files.empty() && !NoteFiling(listed ? &bytes : nullptr, after, files)) return false;
    if (!SaveListFile(kBestTimesFile, after)) {
      RemoveSpoolFiles({kFilingNote});
      return false;
    }
  }
  std::copy(std::begin(table), std::end(table), BestTimes);
  std::copy(std::begin(table), std::end(table), state.lastRead);
  state.haveLastRead = true;
  if (writeScreens && (!wins.empty() || ScreensBehindList(table))) writeScreens();
  EndFiling(SpoolFilesOf(wins));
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
  std::string note;
  if (!ReadSpoolFile(kFilingNote, kFilingNoteLimit, &note)) return;
  std::vector<std::string> lines;
  for (size_t at = 0; at < note.size();) {
    size_t end = note.find('\n', at);
    if (end == std::string::npos) end = note.size();
    lines.push_back(note.substr(at, end - at));
    at = end + 1;
  }
  const std::string now = ListFingerprint();
  if (now.empty()) return;  // cannot tell yet: the note waits for a door that can read the list
  // Still the list from before, and the filing would change it: it never
  // happened, and the wins are filed afresh. Otherwise it did (or a door
  // that knows nothing of the folder has since rewritten the list it made).
  const bool undone = lines.size() >= 2 && lines[0] == "before " + now && lines[1] != "after " + now;
  if (!undone) {
    std::vector<std::string> files;
    for (size_t i = 2; i < lines.size(); ++i) {
      if (lines[i].ends_with(".WIN") && lines[i].find('/') == std::string::npos) files.push_back(lines[i]);
    }
    RemoveSpoolFiles(files);
  }
  RemoveSpoolFiles({kFilingNote});
}

bool NoteFiling(const std::string* before, const std::string& after, const std::vector<std::string>& files) {
  std::string note = "before " + (before ? Hex(Fingerprint(*before)) : std::string("none")) + "\nafter " +
                     Hex(Fingerprint(after)) + "\n";
  for (const std::string& f : files) note += f + "\n";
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
  if (!filed) ShowMerged("");
  UnlockBestTimes(lock);
  SayLockUnusable(lock);
}

int UpdateBestTimes(const std::string& hours, const std::string& minutes, const std::string& seconds,
                    void (*writeScreens)()) {
  state.failureShown = false;
  // Delivered before anything else: from here on the win is on the disk.
  const SpooledWin win{NewSpoolFileName(), SessionInfo.UserName, JoinTime(hours, minutes, seconds)};
  if (const int error = DeliverWin(win); error != 0) {
    ShowFailure("save the win in", kWinSpoolDir, error);
    state.undelivered.push_back(win);
  }
  const ListLock lock = TryLockBestTimes();
  int rank = 0;
  const BestTime(&fallback)[kBestTimesCount] = state.haveLastRead ? state.lastRead : BestTimes;
  if (lock.state != ListLockState::kHeld || !FileUnderLock(win.file, &rank, fallback, writeScreens)) {
    rank = ShowMerged(win.file);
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

bool WinsAreWaiting() { return !WinsWaiting(false).empty(); }

int MergeWaitingWins(BestTime (&table)[kBestTimesCount]) {
  const std::vector<SpooledWin> wins = WinsWaiting(false);
  EnterWins(table, wins, "");
  return static_cast<int>(wins.size());
}

void BestTimesReset() {
  for (BestTime& entry : BestTimes) entry = BestTime{};
  state.failureShown = false;
  state.lockNotice.clear();
  state.filingDue = false;
  state.undelivered.clear();
  state.haveLastRead = false;
  WinSpoolReset();
}
