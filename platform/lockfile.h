#pragma once
// Locks that order the doors' changes to a shared file: an exclusive flock
// on an open descriptor, tried without waiting, so each caller of these
// decides how long to wait and what to show meanwhile.

/// Opens (making it, with `mode`, when missing) the lock file `path` for
/// locking: a regular file only, never through a link, never waiting on a
/// FIFO. -1 with errno otherwise (EINVAL for what is not a regular file).
int OpenLockFile(const char* path, unsigned mode);
/// One try for the exclusive lock on the open file `fd`: 0 when it is held
/// (it goes with the descriptor's close), else the errno: EWOULDBLOCK while
/// another holds it, EINTR when a signal came.
int TryLockFile(int fd);
/// Sleeps `milliseconds` between tries; a signal does not cut it short.
void SleepMilliseconds(int milliseconds);
