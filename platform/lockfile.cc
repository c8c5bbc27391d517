/*
 * Opens a lock file, tries flock once per call and sleeps between tries.
 */
#include "platform/lockfile.h"

#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <ctime>

int OpenLockFile(const char* path, unsigned mode) {
  return OpenRegularFile(path, O_RDONLY | O_CREAT | O_NOFOLLOW, mode);
}

int TryLockFile(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

void SleepMilliseconds(int milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep stores the time remaining in left, so the loop resumes from there.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
