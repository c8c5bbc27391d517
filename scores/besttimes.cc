#include "scores/besttimes.h"

#include "door/calllog.h"
#include "door/dropfile.h"
#include "door/statusline.h"
#include "platform/filelock.h"
#include "platform/files.h"
#include "platform/savefile.h"
#include "platform/screen.h"
#include "scores/timetext.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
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
  void (*lockWait)(int ms);  // the door's wait between tries for the lock; null for a plain sleep
  std::string lockNotice;    // what the last load or update said of doing without the lock
} state;

enum class FileRead { kMissing, kRead, kFailed };

void ShowFailure(const std::string& what, const std::string& name, int error) {
  if (state.failureShown) return;  // the first failure is the one that explains the rest
  state.failureShown = true;
  StatusMessage("Could not " + what + " " + name + ": " + std::strerror(error));
}

// How long a door waits for a lock another process holds, and how often it
// looks again meanwhile. No door holds it for more than a save takes.
constexpr int kLockPatienceMs = 3000;
constexpr int kLockSliceMs = 100;

// Says on the status line that the list was `done` without the lock, unless
// a failure already stands there.
void SayWithoutLock(const ListLock& lock, const std::string& done) {
  state.lockNotice.clear();
  if (lock.state == ListLockState::kHeld || state.failureShown) return;
  std::string why = lock.state == ListLockState::kBusy ? "held elsewhere" : ListLockTrouble(lock);
  const std::string tail = "; best times " + done + " without the lock";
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

}  // namespace

// The lock that orders the doors' changes to the list, held until it is
// unlocked. A lock another process keeps is waited for a few seconds, through
// the door's wait, and then done without; so is a lock file that cannot be
// one (a link, a FIFO...): the door goes on rather than lose the caller's game.
ListLock LockBestTimes() {
  // While the door waits its status line says why; then it is put back.
  StatusMessageRow before{};
  bool waited = false;
  const ListLock lock = LockFile(kLockFile, kLockPatienceMs, kLockSliceMs, [&](int ms) {
    if (!waited) {
      before = SaveStatusMessage();
      StatusMessage(std::string("Waiting for ") + kLockFile + ": another door is updating the best times");
    }
    waited = true;
    (state.lockWait ? state.lockWait : SleepMilliseconds)(ms);
  });
  if (waited) RestoreStatusMessage(before);
  return lock;
}

void UnlockBestTimes(const ListLock& lock) { UnlockFile(lock); }

std::string ListLockTrouble(const ListLock& lock) {
  if (lock.state == ListLockState::kBusy) return "held by another process";
  return lock.error != 0 ? std::strerror(lock.error) : "not a regular file";
}

void SetListLockWait(void (*wait)(int milliseconds)) { state.lockWait = wait; }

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

void LoadBestTimes() {
  state.failureShown = false;
  const ListLock lock = LockBestTimes();
  // What doors killed in the middle of a save left; only the lock holder
  // tidies, and never a live door's file.
  if (lock.state == ListLockState::kHeld) RemoveAbandonedTemporaries(".", DoorFileNames());
  std::string path, bytes;
  int error = 0;
  switch (ReadDataFile(&path, &bytes, &error)) {
    case FileRead::kRead:
      // A damaged file is left as it is here; the first update keeps a copy.
      ParseBestTimes(bytes, BestTimes);
      break;
    case FileRead::kMissing:
      for (BestTime& entry : BestTimes) entry = kBestTimesPlaceholder;
      SaveBestTimes();
      break;
    case FileRead::kFailed:
      // Unreadable is not absent: the file is not overwritten with placeholders.
      for (BestTime& entry : BestTimes) entry = kBestTimesPlaceholder;
      ShowFailure("read", kBestTimesFile, error);
      break;
  }
  UnlockBestTimes(lock);
  SayWithoutLock(lock, "read");
}

// Without the lock (another process kept it, or there is none to be had) the
// update is made all the same: the files are replaced whole by renames, so
// the worst another door can do meanwhile is replace this one's list with its
// own, not leave a broken file.
int UpdateBestTimes(const std::string& hours, const std::string& minutes, const std::string& seconds,
                    void (*thenWrite)()) {
  state.failureShown = false;
  const std::string time = JoinTime(hours, minutes, seconds);
  const ListLock lock = LockBestTimes();

  // The list as the other nodes have left it, not as it was at start-up.
  BestTime table[kBestTimesCount];
  std::copy(std::begin(BestTimes), std::end(BestTimes), table);
  bool save = true;
  std::string path, bytes;
  int error = 0;
  switch (ReadDataFile(&path, &bytes, &error)) {
    case FileRead::kRead:
      if (!ParseBestTimes(bytes, table)) save = KeepDamagedCopy(path, bytes);
      break;
    case FileRead::kMissing:
      break;  // removed since start-up: what this door last knew is written again
    case FileRead::kFailed:
      ShowFailure("read", kBestTimesFile, error);
      save = false;  // whatever it holds stays
      break;
  }

  const int rank = EnterTime(table, SessionInfo.UserName, time);
  std::copy(std::begin(table), std::end(table), BestTimes);
  const bool saved = save && SaveBestTimes();
  thenWrite();
  UnlockBestTimes(lock);
  if (saved && lock.state == ListLockState::kBusy) {
    CallLogNote(std::string("best times saved without the lock: ") + kLockFile + " held elsewhere");
  }
  SayWithoutLock(lock, "saved");
  return rank;
}

bool SaveBestTimes() { return SaveListFile(kBestTimesFile, FormatBestTimes(BestTimes)); }

void BestTimesReset() {
  for (BestTime& entry : BestTimes) entry = BestTime{};
  state = {};
}
