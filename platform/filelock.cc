/*
 * Takes an exclusive flock by trying without blocking, with the caller's wait function passing the
 * time between tries. The returned descriptor carries the lock, so closing it is the unlock.
 */
#include "platform/filelock.h"

#include "platform/descriptors.h"
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <cerrno>

FileLock LockFile(const char* path, int patienceMs, int sliceMs, const std::function<void(int ms)>& wait) {
  const int fd = OpenRegularFile(path, O_RDONLY | O_CREAT | O_NOFOLLOW, 0660);
  if (fd < 0) return {-1, FileLockState::kUnusable, errno == EINVAL ? 0 : errno};
  // A signal costs a slice of the patience too, so that a stream of them
  // cannot keep the process here.
  for (int patience = patienceMs;; patience -= sliceMs) {
    // A patience of 250 in slices of 100 gives four tries (at 250, 150, 50 and -50) and three
    // waits; a slice must be above 0 for the patience to run out.
    const int error = TryLockFile(fd);
    if (error == 0) return {fd, FileLockState::kHeld, 0};
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || patience <= 0) {
      CloseDescriptor(fd);
      return {-1, error == EWOULDBLOCK ? FileLockState::kBusy : FileLockState::kUnusable, error};
    }
    wait(sliceMs);
  }
}

void UnlockFile(const FileLock& lock) { CloseDescriptor(lock.fd); }

int TryLockFile(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

void SleepMilliseconds(int milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // nanosleep leaves the unslept rest in left, so going round again does not start over.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
