#include "platform/savefile.h"

#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

namespace {

// Tries at a name another process keeps putting back before the save fails.
constexpr int kNameTries = 3;

// The directory part of `path`, for the sync after a rename.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// The rename itself on the disk; a directory that cannot sync still holds it.
void SyncDirectoryOf(int dirFd, const std::string& path) {
  if (dirFd != AT_FDCWD) {
    fsync(dirFd);
    return;
  }
  const int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// Runs `make` (which returns 0 or an errno) until it does not meet a name
// already taken; what stands there is removed before each new try. unlink
// removes a link, never what it points at, and cannot remove a directory.
template <typename Make>
int MakeUnderFreshName(int dirFd, const std::string& name, Make make) {
  int error = EEXIST;
  for (int tries = 0; tries < kNameTries && error == EEXIST; ++tries) {
    error = make();
    if (error == EEXIST && unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) return errno;
  }
  return error;
}

// The process id in `entry` when it is "<one of names>.<pid>.TMP", else 0.
pid_t TemporaryOwner(const std::string& entry, const std::vector<std::string>& names) {
  if (entry.size() <= 4 || !WildcardMatch("*.TMP", entry)) return 0;
  const size_t end = entry.size() - 4;
  const size_t dot = entry.rfind('.', end - 1);
  if (dot == std::string::npos || dot + 1 == end || end - dot - 1 > 9) return 0;
  pid_t pid = 0;
  for (size_t i = dot + 1; i < end; ++i) {
    if (entry[i] < '0' || entry[i] > '9') return 0;
    pid = pid * 10 + (entry[i] - '0');
  }
  const std::string base = entry.substr(0, dot);
  for (const std::string& name : names) {
    if (WildcardMatch(name, base)) return pid;  // the door's names hold no wildcards
  }
  return 0;
}

}  // namespace

std::string TemporaryNameFor(const std::string& target) {
  return target + "." + std::to_string(getpid()) + ".TMP";
}

namespace {

// A file being replaced, its new contents written piece by piece.
struct FileReplacement {
  int dirFd;           // the directory the names are in (AT_FDCWD: they are paths)
  std::string target;  // the file that will be replaced
  std::string temp;    // where the new contents go first
  int fd;              // the temporary file, -1 once closed or when it could not be made
  int error;           // the first errno met, 0 while all is well
};

FileReplacement BeginFileReplacement(int dirFd, const std::string& target) {
  FileReplacement r{dirFd, target, TemporaryNameFor(target), -1, 0};
  r.error = MakeUnderFreshName(dirFd, r.temp, [&] {
    r.fd = openat(dirFd, r.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return r.fd < 0 ? errno : 0;
  });
  if (r.error != 0) {
    r.fd = -1;
    return r;
  }
  // The new file takes the old one's permissions, as an edit in place would;
  // a link's target is not the old file.
  struct stat old;
  if (fstatat(dirFd, r.target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
    fchmod(r.fd, old.st_mode & 07777);
  return r;
}

void AppendToFileReplacement(FileReplacement& r, std::string_view bytes) {
  while (r.error == 0 && !bytes.empty()) {
    const ssize_t n = write(r.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.error = errno;
    } else {
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
}

// On the disk first, then renamed over the old file, so that a crash or a
// full disk leaves either the old file or the new one, never a piece.
bool FinishFileReplacement(FileReplacement& r) {
  if (r.fd >= 0) {
    if (r.error == 0 && fsync(r.fd) != 0) r.error = errno;
    if (close(r.fd) != 0 && r.error == 0) r.error = errno;
    r.fd = -1;
    if (r.error == 0 && renameat(r.dirFd, r.temp.c_str(), r.dirFd, r.target.c_str()) != 0) r.error = errno;
    if (r.error != 0) unlinkat(r.dirFd, r.temp.c_str(), 0);
  }
  if (r.error != 0) return false;
  SyncDirectoryOf(r.dirFd, r.target);
  return true;
}

// `bytes` as `path` (in `dirFd`), whole or not at all: 0 or the errno that stopped it.
int Save(int dirFd, const std::string& path, std::string_view bytes) {
  FileReplacement r = BeginFileReplacement(dirFd, path);
  AppendToFileReplacement(r, bytes);
  return FinishFileReplacement(r) ? 0 : r.error;
}

}  // namespace

int SaveDoorFile(const std::string& name, std::string_view bytes) {
  return Save(AT_FDCWD, FileToWrite(name), bytes);
}

std::string OrderedUniqueName(const std::string& suffix) {
  static unsigned counter = 0;
  static long long last = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Never behind this process's last name, should the clock step back.
  last = std::max(last, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  char name[64];
  std::snprintf(name, sizeof name, "%019lld-%010ld-%06u", last, static_cast<long>(getpid()), ++counter % 1000000);
  return name + suffix;
}

int SaveFileAt(const std::string& path, std::string_view bytes) { return Save(AT_FDCWD, path, bytes); }

int SaveFileIn(int dirFd, const std::string& name, std::string_view bytes) { return Save(dirFd, name, bytes); }

int LinkFileInPlace(const std::string& existing, const std::string& target) {
  const std::string temp = TemporaryNameFor(target);
  int error =
      MakeUnderFreshName(AT_FDCWD, temp, [&] { return link(existing.c_str(), temp.c_str()) == 0 ? 0 : errno; });
  if (error == 0 && std::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    unlink(temp.c_str());
  }
  if (error == 0) SyncDirectoryOf(AT_FDCWD, target);
  return error;
}

int RemoveAbandonedTemporariesIn(int dirFd, const std::vector<std::string>& names) {
  std::vector<std::string> entries;
  ListDirectoryIn(dirFd, &entries);
  int removed = 0;
  for (const std::string& entry : entries) {
    const pid_t pid = TemporaryOwner(entry, names);
    // Only a process that is certainly gone: EPERM is another user's, alive.
    if (pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (unlinkat(dirFd, entry.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

int RemoveAbandonedTemporaries(const std::string& dir, const std::vector<std::string>& names) {
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  const int removed = RemoveAbandonedTemporariesIn(dirFd, names);
  close(dirFd);
  return removed;
}
