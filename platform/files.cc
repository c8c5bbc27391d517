#include "platform/files.h"

#include "platform/cp437.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  // stat, not lstat: a link to a drop file is as good as the file.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  size_t p = 0;
  size_t n = 0;
  // Where the last * stood and which name position it was last tried against;
  // backing up to it is enough, as an earlier * can only match less.
  size_t starP = std::string::npos;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool FindOneFile(const std::string& path, std::string* found) {
  if (path.empty()) return false;
  if (IsRegularFile(path)) {
    *found = path;
    return true;
  }

  // Only the last component is matched loosely: the BBS wrote the directory,
  // and it knows how that is spelt.
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  if (pattern.empty()) return false;

  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  int matches = 0;
  std::string match;
  while (matches < 2) {
    const dirent* entry = readdir(d);
    if (!entry) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!WildcardMatch(pattern, name)) continue;
    if (!IsRegularFile(prefix + name)) continue;
    ++matches;
    match = prefix + name;
  }
  closedir(d);
  if (matches != 1) return false;
  *found = match;
  return true;
}

std::string FileToWrite(const std::string& name) {
  std::string found;
  return FindOneFile(name, &found) ? found : name;
}

std::string NotAFileKind(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return "";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "";
}

bool IsRegularFileItself(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// OpenRegularFile, with the file's status as it was opened.
int OpenRegular(int dirFd, const char* path, int flags, unsigned mode, struct stat* st) {
  // Non-blocking only for the open: a FIFO swapped in after the look-up
  // would otherwise hold the door until someone writes to it.
  const int fd = openat(dirFd, path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int OpenRegularFile(const char* path, int flags, unsigned mode) {
  struct stat st;
  return OpenRegular(AT_FDCWD, path, flags, mode, &st);
}

std::string CurrentDirectory() {
  char* here = getcwd(nullptr, 0);
  if (!here) return ".";
  std::string path = here;
  free(here);
  return path;
}

namespace {

bool ReadBytes(int dirFd, const std::string& path, int flags, size_t limit, std::string* bytes) {
  struct stat st;
  const int fd = OpenRegular(dirFd, path.c_str(), flags, 0, &st);
  if (fd < 0) return false;
  // Room for the size the file gives and a byte more, to see its end in the
  // same read; the room doubles (up to the limit) for a file that grows
  // meanwhile or gives no size, as /proc's do. Taking the limit's worth at
  // once would clear that much memory for a file of a few lines.
  std::string data;
  data.resize(std::min(limit, static_cast<size_t>(st.st_size) + 1));
  size_t got = 0;
  int error = 0;
  while (got < limit) {
    if (got == data.size()) data.resize(std::min(limit, 2 * data.size()));
    const ssize_t n = read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (error != 0) {
    errno = error;
    return false;
  }
  data.resize(got);
  *bytes = std::move(data);
  return true;
}

}  // namespace

bool ReadFileBytes(const std::string& path, size_t limit, std::string* bytes) {
  return ReadBytes(AT_FDCWD, path, 0, limit, bytes);
}

bool IsRegularFileIn(int dirFd, const std::string& name) {
  struct stat st;
  return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

bool ReadFileBytesIn(int dirFd, const std::string& name, size_t limit, std::string* bytes) {
  return ReadBytes(dirFd, name, O_NOFOLLOW, limit, bytes);
}

int OpenForAppend(const char* path, unsigned mode) {
  return OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, mode);
}

long long FileSizeOf(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool IsSameFile(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
         opened.st_dev == named.st_dev;
}

int AccessError(const std::string& path, bool write) {
  return faccessat(AT_FDCWD, path.c_str(), write ? W_OK : R_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int DirectoryError(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return faccessat(AT_FDCWD, path.c_str(), R_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int TryMakingFile(const std::string& path) { return TryMakingFileIn(AT_FDCWD, path); }

int TryMakingFileIn(int dirFd, const std::string& name) {
  const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  close(fd);
  unlinkat(dirFd, name.c_str(), 0);
  return 0;
}

int MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return 0;
  const int error = errno;
  struct stat st;
  if (error == EEXIST && stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  return error;
}

namespace {

// The names `d` holds, closing it.
int ListAndClose(DIR* d, std::vector<std::string>* names) {
  errno = 0;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  const int error = errno;
  closedir(d);
  return error;
}

}  // namespace

int ListDirectory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  DIR* d = opendir(path.c_str());
  if (!d) return errno;
  return ListAndClose(d, names);
}

int ListDirectoryIn(int dirFd, std::vector<std::string>* names) {
  names->clear();
  // A copy of its own: the directory's offset is shared with every other
  // reader of `dirFd`, and closing the listing closes the copy.
  const int copy = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errno;
  DIR* d = fdopendir(copy);
  if (!d) {
    const int error = errno;
    close(copy);
    return error;
  }
  rewinddir(d);
  return ListAndClose(d, names);
}

int OpenDirectoryItself(const std::string& path, bool create) {
  if (create && mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  // O_DIRECTORY may say ENOTDIR for a link: it is told apart from a file.
  const int error = errno;
  struct stat st;
  errno = lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? ELOOP : error;
  return -1;
}

int DirectoryHoldersOf(int dirFd, DirectoryHolders* holders) {
  struct stat self, parent;
  if (fstat(dirFd, &self) != 0 || fstatat(dirFd, "..", &parent, 0) != 0) return errno;
  const auto may = [&](mode_t write, mode_t search) {
    return (parent.st_mode & (write | search)) == (write | search);
  };
  holders->owner = self.st_uid;
  holders->parentOwner = parent.st_uid;
  holders->parentOpen = (parent.st_mode & S_ISVTX) == 0 && (may(S_IWGRP, S_IXGRP) || may(S_IWOTH, S_IXOTH));
  return 0;
}

int RenameIn(int dirFd, const std::string& from, const std::string& to) {
  return renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0 ? 0 : errno;
}

int RemoveIn(int dirFd, const std::string& name) { return unlinkat(dirFd, name.c_str(), 0) == 0 ? 0 : errno; }

int64_t ModifiedAt(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int RoomOnFileSystem(const std::string& path, FileSystemRoom* room) {
  struct statvfs fs;
  if (statvfs(path.c_str(), &fs) != 0) return errno;
  // Root may use the blocks and files kept back for it.
  const bool root = geteuid() == 0;
  room->bytesFree = static_cast<unsigned long long>(root ? fs.f_bfree : fs.f_bavail) * fs.f_frsize;
  room->bytesTotal = static_cast<unsigned long long>(fs.f_blocks) * fs.f_frsize;
  room->filesFree = root ? fs.f_ffree : fs.f_favail;
  room->filesTotal = fs.f_files;
  room->readOnly = (fs.f_flag & ST_RDONLY) != 0;
  return 0;
}
