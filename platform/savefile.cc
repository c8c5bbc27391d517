#include "platform/savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string TemporaryNameFor(const std::string& target) {
  return target + "." + std::to_string(getpid()) + ".TMP";
}

FileReplacement BeginFileReplacement(const std::string& target) {
  FileReplacement r{target, TemporaryNameFor(target), -1, 0};
  r.fd = open(r.temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (r.fd < 0) {
    r.error = errno;
    return r;
  }
  // The new file takes the old one's permissions, as an edit in place would.
  struct stat old;
  if (stat(r.target.c_str(), &old) == 0) fchmod(r.fd, old.st_mode & 07777);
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
    if (r.error == 0 && std::rename(r.temp.c_str(), r.target.c_str()) != 0) r.error = errno;
    if (r.error != 0) unlink(r.temp.c_str());
  }
  if (r.error != 0) return false;
  const size_t slash = r.target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : r.target.substr(0, slash + 1);
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);  // the rename itself on the disk; a directory that cannot sync still holds it
    close(dirFd);
  }
  return true;
}

bool SaveFile(const std::string& path, std::string_view bytes, std::string* why) {
  FileReplacement r = BeginFileReplacement(path);
  AppendToFileReplacement(r, bytes);
  if (FinishFileReplacement(r)) return true;
  *why = std::strerror(r.error);
  return false;
}
