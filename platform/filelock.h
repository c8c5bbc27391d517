#pragma once
// Exclusive locks that processes sharing a directory take on a lock file
// (flock): tried at once, and waited for a bounded time while another
// process holds one; or one try on a file already open, for callers that
// decide themselves how long to wait.

#include <functional>

/// What came of asking for a lock.
enum class FileLockState {
  kHeld,      // this process holds it
  kBusy,      // another process kept it past the wait allowed
  kUnusable,  // the lock file cannot be opened or is not a regular file
};
struct FileLock {
  int fd;               // what holds the lock, -1 when it is not held
  FileLockState state;
  int error;            // the errno behind kUnusable; 0 for a lock file that is not a regular file
};

/// Opens the lock file `path` (made when missing, never through a link, only
/// a regular file) and locks it exclusively. While another process holds it,
/// `wait(sliceMs)` runs between tries until `patienceMs` are used up, and the
/// lock is then kBusy. Unlocked by UnlockFile (or the process's end).
FileLock LockFile(const char* path, int patienceMs, int sliceMs, const std::function<void(int ms)>& wait);
void UnlockFile(const FileLock& lock);
/// One try for the exclusive lock on the open file `fd`, without waiting: 0
/// when it is held (it goes with the descriptor's close), else the errno:
/// EWOULDBLOCK while another process holds it, EINTR when a signal came.
int TryLockFile(int fd);
/// Sleeps `milliseconds` in all, whatever signals come meanwhile.
void SleepMilliseconds(int milliseconds);
