/*
 * Reads and writes on raw descriptors that start again when a signal breaks them off, with the
 * full write built from repeated single ones. A process-wide flag, set here and not cleared,
 * silences the standard error path.
 */
#include "platform/descriptors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool IsTerminal(int fd) { return isatty(fd) != 0; }

ssize_t ReadSome(int fd, void* buffer, size_t size) {
  ssize_t n;
  do {
    n = read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t WriteOnce(int fd, const void* bytes, size_t size) {
  ssize_t n;
  do {
    n = write(fd, bytes, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

void WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = WriteOnce(fd, text.data() + done, text.size() - done);
    // A count of 0 ends it too, as repeating would make no progress; the caller is not told.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void CloseDescriptor(int fd) {
  if (fd >= 0) close(fd);
}

namespace {
bool standardErrorIsTheLine = false;
}

void WriteToStandardError(const std::string& text) {
  // As far as it goes: there is nowhere left to say it otherwise.
  if (!standardErrorIsTheLine) WriteOnce(kStandardError, text.data(), text.size());
}

void KeepStandardErrorFromLine(int fd) {
  struct stat line {}, error {};
  if (fd < 0 || fstat(fd, &line) != 0 || fstat(kStandardError, &error) != 0) return;
  // Inode numbers repeat across devices, so both must agree.
  if (line.st_dev == error.st_dev && line.st_ino == error.st_ino) standardErrorIsTheLine = true;
}
