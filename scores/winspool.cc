#include "scores/winspool.h"

#include "platform/descriptors.h"
#include "platform/files.h"
#include "platform/localsocket.h"
#include "platform/process.h"
#include "platform/savefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kMagic = "ZENDRAL WIN";
constexpr const char* kSuffix = ".WIN";
// A name line at its longest, as the list takes it.
constexpr size_t kLongestName = 4096;
constexpr size_t kLongestTime = 64;
// More than a spool file can hold: whatever is longer is not one.
constexpr size_t kReadLimit = 16 + kLongestName + 2 + kLongestTime + 2;
constexpr UserId kRoot = kRootUser;

struct {
  std::string refusal;  // why the folder was refused when last looked at, "" when it was not
  std::string said;     // the last refusal said on standard error
} state;

// Cuts first, then swaps each break for one blank, so the result keeps within `longest` and holds
// nothing ParseSpoolFile would refuse as a break.
std::string AsListLine(const std::string& text, size_t longest) {
  std::string line = text.substr(0, longest);
  for (char& c : line) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return line;
}

bool IsSpoolFileName(const std::string& name) {
  // The length test comes first: it refuses a bare ".WIN" and keeps size() - 4 from wrapping below
  // zero.
  return name.size() > 4 && name[0] != '.' && name.compare(name.size() - 4, 4, kSuffix) == 0;
}

// A time as a door writes one, "hh:mm:ss": the hours blank- or zero-padded,
// the minutes and seconds below 60. Read by number, anything else would be a
// time nobody played ("-1:-1:-1" above every real game).
bool IsDoorTime(const std::string& t) {
  const auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
  const auto sixty = [&](size_t i) { return digit(i) && t[i] <= '5' && digit(i + 1); };
  return t.size() == 8 && (t[0] == ' ' || digit(0)) && digit(1) && t[2] == ':' && sixty(3) && t[5] == ':' &&
         sixty(6);
}

// Why a door run as root leaves the folder `fd` alone, or "" when it may use it.
std::string RootsRefusal(int fd) {
  const std::string folder = kWinSpoolDir;
  DirectoryHolders h;
  if (const int error = DirectoryHoldersOf(fd, &h); error != 0) {
    return "who may change " + folder + " cannot be told (" + std::strerror(error) +
           "), and a door run as root does not use a folder another user could replace";
  }
  const std::string tail = ", and a door run as root does not use a folder another user could replace: ";
  if (h.owner != kRoot) {
    const std::string user = NameOfUser(h.owner);
    return folder + " belongs to " + user + tail + "run the door as " + user +
           ", or look at the folder and give it to root (chown -R root " + folder + ")";
  }
  if (h.parentOwner != kRoot) {
    const std::string user = NameOfUser(h.parentOwner);
    return folder + " is in a directory of " + user + ", who may put another folder in its place" + tail +
           "run the door as " + user + ", or give the directory to root";
  }
  if (h.parentOpen) {
    return folder + " is in a directory that lets other users rename what is in it (it has no sticky bit)" + tail +
           "close the directory to them, or chmod +t it";
  }
  return "";
}

// The folder opened for this process's use, made first when `create`: its
// descriptor, or -1 with errno (ENOENT: there is none). One refused gives
// ELOOP (a link) or EPERM, with the reason kept.
int OpenSpool(bool create) {
  const int fd = OpenDirectoryItself(kWinSpoolDir, create);
  if (fd < 0) {
    const int error = errno;
    state.refusal = error == ELOOP ? std::string(kWinSpoolDir) +
                                         " is a symbolic link, which the door never follows: remove it (the door "
                                         "makes the folder again)"
                                   : "";
    errno = error;
    return -1;
  }
  state.refusal = EffectiveUser() == kRoot ? RootsRefusal(fd) : "";
  if (state.refusal.empty()) return fd;
  CloseDescriptor(fd);
  errno = EPERM;
  return -1;
}

// Runs `use` on the folder's descriptor: its result, or `none` with errno
// when the folder cannot be used.
template <typename Result, typename Use>
Result WithSpool(bool create, Result none, Use use) {
  const int fd = OpenSpool(create);
  if (fd < 0) return none;
  const Result result = use(fd);
  const int error = errno;
  CloseDescriptor(fd);
  errno = error;
  return result;
}

// The same for an operation that gives 0 or an errno, as the opening does.
template <typename Use>
int InSpool(bool create, Use use) {
  const int fd = OpenSpool(create);
  if (fd < 0) return errno;
  const int error = use(fd);
  CloseDescriptor(fd);
  return error;
}

}  // namespace

std::string SpoolFileBytes(const std::string& name, const std::string& time) {
  return std::string(kMagic) + "\r\n" + AsListLine(name, kLongestName) + "\r\n" + AsListLine(time, kLongestTime) +
         "\r\n";
}

bool ParseSpoolFile(const std::string& bytes, std::string* name, std::string* time) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) return false;  // cut short
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  if (lines.size() != 3 || lines[0] != kMagic) return false;
  const std::string& n = lines[1];
  const std::string& t = lines[2];
  const std::string breaks("\r\n\0", 3);
  if (n.size() > kLongestName || n.find_first_of(breaks) != std::string::npos) return false;
  if (!IsDoorTime(t)) return false;
  *name = n;
  *time = t;
  return true;
}

std::string NewSpoolFileName() { return OrderedUniqueName(kSuffix); }

int DeliverWin(const SpooledWin& win) {
  return InSpool(true, [&](int fd) { return SaveFileIn(fd, win.file, SpoolFileBytes(win.name, win.time)); });
}

WinSpool ReadWinSpool() {
  WinSpool spool;
  const int fd = OpenSpool(false);
  if (fd < 0) return spool;
  std::vector<std::string> names;
  if (ListDirectoryIn(fd, &names) != 0) names.clear();
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.size() > 4 && name.ends_with(kBadWinSuffix)) {
      spool.setAside.push_back(name);
      continue;
    }
    if (!IsSpoolFileName(name)) continue;  // temporary files and anything else
    std::string bytes;
    SpooledWin win{name, "", ""};
    if (!ReadFileBytesIn(fd, name, kReadLimit + 1, &bytes)) {
      if (errno == ENOENT) continue;  // filed by another door meanwhile
      spool.bad.push_back(name);      // a link among them too: the door writes none
    } else if (bytes.size() > kReadLimit || !ParseSpoolFile(bytes, &win.name, &win.time)) {
      spool.bad.push_back(name);
    } else {
      spool.wins.push_back(win);
    }
  }
  CloseDescriptor(fd);
  return spool;
}

int SetWinAside(const std::string& file) {
  return InSpool(false, [&](int fd) { return RenameIn(fd, file, file + kBadWinSuffix); });
}

void RemoveSpoolFiles(const std::vector<std::string>& files) {
  WithSpool(false, 0, [&](int fd) {
    for (const std::string& file : files) RemoveIn(fd, file);
    return 0;
  });
}

bool SpoolFileIsThere(const std::string& file) {
  return WithSpool(false, false, [&](int fd) { return IsRegularFileIn(fd, file); });
}

bool ReadSpoolFile(const std::string& file, size_t limit, std::string* bytes) {
  return WithSpool(false, false, [&](int fd) { return ReadFileBytesIn(fd, file, limit, bytes); });
}

int SaveSpoolFile(const std::string& file, const std::string& bytes, bool makeFolder) {
  return InSpool(makeFolder, [&](int fd) { return SaveFileIn(fd, file, bytes); });
}

void RemoveAbandonedSpoolTemporaries(const std::vector<std::string>& names) {
  WithSpool(false, 0, [&](int fd) { return RemoveAbandonedTemporariesIn(fd, names); });
}

int TryWritingWinSpool() {
  return WithSpool(false, 0, [](int fd) { return TryMakingFileIn(fd, TemporaryNameFor("probe")); });
}

const std::string& WinSpoolRefusal() { return state.refusal; }

void SayWinSpoolRefusal() {
  if (state.refusal.empty()) WithSpool(false, 0, [](int) { return 0; });
  if (state.refusal.empty() || state.refusal == state.said) return;
  state.said = state.refusal;
  WriteToStandardError("zendral: in " + CurrentDirectory() + ", " + state.refusal + "\n");
}

void WinSpoolReset() { state = {}; }
