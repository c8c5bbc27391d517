#include "scores/besttimes.h"

#include "door/dropfile.h"
#include "door/timecheck.h"
#include "platform/files.h"
#include "platform/savefile.h"
#include "scores/screenfiles.h"
#include "scores/timetext.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr const char* kLockFile = "ZENDRAL.LCK";
constexpr int kLines = 2 * kBestTimesCount;
// Longer lines are not a name anyone typed: the file is damaged.
constexpr size_t kLongestLine = 4096;


struct {
  bool failureShown;  // a failure is on the status line for the load or update under way
} state;

enum class FileRead { kMissing, kRead, kFailed };

void ShowFailure(const std::string& what, const std::string& name, int error) {
  if (state.failureShown) return;  // the first failure is the one that explains the rest
  state.failureShown = true;
  StatusMessage("Could not " + what + " " + name + ": " + std::strerror(error));
}

// The lock that orders the doors' changes to the list, held until the
// returned descriptor is closed; -1 when the lock file cannot be opened, and
// the door goes on without it rather than lose the caller's game.
int LockList() {
  const int fd = open(kLockFile, O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

void UnlockList(int fd) {
  if (fd >= 0) close(fd);
}

// Reads as much of the data file as twenty lines can take.
FileRead ReadDataFile(std::string* path, std::string* bytes, int* error) {
  if (!FindOneFile(kBestTimesFile, path)) return FileRead::kMissing;
  const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return FileRead::kFailed;
  }
  const size_t limit = kLines * (kLongestLine + 2);
  bytes->assign(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    const ssize_t n = read(fd, bytes->data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      close(fd);
      return FileRead::kFailed;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes->resize(got);
  return FileRead::kRead;
}

// "hh:mm:ss" with the hours blank-filled or zero-filled, as the door writes
// them; anything else in a time line is damage.
bool IsTimeText(const std::string& t) {
  auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
  return t.size() == 8 && (t[0] == ' ' || digit(0)) && digit(1) && t[2] == ':' && digit(3) && digit(4) &&
         t[5] == ':' && digit(6) && digit(7);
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

// Replaces `name` (its existing spelling when there is one); the first
// failure goes on the status line.
FileReplacement BeginReplacement(const std::string& name) { return BeginFileReplacement(FileToWrite(name)); }

bool FinishReplacement(FileReplacement& r, const std::string& name) {
  if (FinishFileReplacement(r)) return true;
  ShowFailure("save", name, r.error);
  return false;
}

// Copies the damaged data file at `path`, all of it, to ZENDRAL.BAD before
// it is rewritten. False when the copy could not be made: then the damaged
// file must stay as it is.
bool KeepDamagedCopy(const std::string& path) {
  FileReplacement r = BeginReplacement(kDamagedCopy);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && r.error == 0) r.error = errno;
  char buffer[65536];
  while (fd >= 0 && r.error == 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) r.error = errno;
    if (n <= 0) break;
    AppendToFileReplacement(r, std::string_view(buffer, static_cast<size_t>(n)));
  }
  if (fd >= 0) close(fd);
  if (!FinishReplacement(r, kDamagedCopy)) return false;
  StatusMessage(std::string(kBestTimesFile) + " was damaged; the old file is kept as " + kDamagedCopy);
  return true;
}

}  // namespace

int LockBestTimes() { return LockList(); }

void UnlockBestTimes(int lock) { UnlockList(lock); }

bool ReplaceDoorFile(const std::string& name, std::string_view bytes) {
  FileReplacement r = BeginReplacement(name);
  AppendToFileReplacement(r, bytes);
  return FinishReplacement(r, name);
}

bool ParseBestTimes(const std::string& bytes, BestTime (&table)[kBestTimesCount]) {
  struct Line {
    std::string text;
    bool usable;  // neither overlong nor holding a NUL
  };
  std::vector<Line> lines;
  size_t at = 0;
  while (static_cast<int>(lines.size()) < kLines && at < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();  // the last line may lack its end
    std::string text = bytes.substr(at, end - at);
    const bool usable = text.size() <= kLongestLine && text.find('\0') == std::string::npos;
    lines.push_back(Line{std::move(text), usable});
    // A line ends at its CR, and an LF after it is skipped; an LF alone ends
    // a line too, as an editor on this system would leave it.
    at = end;
    if (at < bytes.size() && bytes[at] == '\r') ++at;
    if (at < bytes.size() && bytes[at] == '\n') ++at;
  }

  bool whole = static_cast<int>(lines.size()) == kLines;
  int kept = 0;
  for (size_t name = 0; name + 1 < lines.size(); name += 2) {
    const Line& time = lines[name + 1];
    if (lines[name].usable && time.usable && IsTimeText(time.text)) {
      table[kept++] = BestTime{lines[name].text, time.text};
    } else {
      whole = false;
    }
  }
  // Placeholders go last, so the entries that did read keep their order above them.
  while (kept < kBestTimesCount) table[kept++] = kBestTimesPlaceholder;
  return whole;
}

std::string FormatBestTimes(const BestTime (&table)[kBestTimesCount]) {
  std::string bytes;
  for (const BestTime& entry : table) bytes += FileLine(entry.Name) + FileLine(entry.Time);
  return bytes;
}

void LoadBestTimes() {
  state.failureShown = false;
  const int lock = LockList();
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
  UnlockList(lock);
}

int UpdateBestTimes(const std::string& hours, const std::string& minutes, const std::string& seconds) {
  state.failureShown = false;
  const std::string time = JoinTime(hours, minutes, seconds);
  const int lock = LockList();

  // The list as the other nodes have left it, not as it was at start-up.
  BestTime table[kBestTimesCount];
  std::copy(std::begin(BestTimes), std::end(BestTimes), table);
  bool save = true;
  std::string path, bytes;
  int error = 0;
  switch (ReadDataFile(&path, &bytes, &error)) {
    case FileRead::kRead:
      if (!ParseBestTimes(bytes, table)) save = KeepDamagedCopy(path);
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
  if (save) SaveBestTimes();
  WriteBestTimesScreens();
  UnlockList(lock);
  return rank;
}

bool SaveBestTimes() { return ReplaceDoorFile(kBestTimesFile, FormatBestTimes(BestTimes)); }

void BestTimesReset() {
  for (BestTime& entry : BestTimes) entry = BestTime{};
  state = {};
}
