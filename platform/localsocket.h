#pragma once
// Local sockets between processes of one machine: a directory private to
// this user where they are found, listening and connecting there, sending
// and receiving without blocking, who is at the other end, and waiting on
// several descriptors at once.

#include "platform/userid.h"

#include <cstddef>
#include <string>
#include <vector>

// The private directory.

/// Opens the directory `path`, making it (mode 0700) when `create`. A link
/// is never followed (the open fails: -1, `why`, errno ELOOP); a directory
/// that is not the effective user's (root may open anyone's) or that others
/// may enter is refused (-1, `why`, errno EPERM); -1 with `why` and errno
/// when it cannot be made or opened.
int OpenPrivateDir(const std::string& path, bool create, std::string* why);
/// Every name in the directory, "." and ".." too, in the directory's order.
/// The directory is read from its start whoever read it before.
std::vector<std::string> NamesInDir(int dirFd);
/// The user who owns the directory; false when that cannot be told.
bool DirOwner(int dirFd, UserId* owner);
/// True when `user` may make and remove names in the directory `path` (its
/// owner, a member of its group or anyone, by the write and search bits), or
/// when that cannot be told.
bool UserMayWriteDir(const std::string& path, UserId user);
/// The name of `user`, or its number when it has none.
std::string NameOfUser(UserId user);

// Sockets in it, named through the directory's descriptor, so the directory
// checked is the one used.

/// The path that reaches `name` in `dirFd` from this process, through its
/// own descriptor in /proc;
/// "" when it is too long for a socket's address.
std::string LocalSocketPath(int dirFd, const std::string& name);
/// Listens on a new socket `name` in `dirFd` (whatever had the name is
/// removed first; the socket is open to this user only), its connections
/// taken without blocking. -1 with `why` otherwise.
int ListenLocalSocket(int dirFd, const std::string& name, std::string* why);
/// A connection waiting on `listenFd`, set not to block; -1 when none is.
int AcceptLocalSocket(int listenFd);
/// Connects to socket `name` in `dirFd`, blocking; -1 with errno when that
/// fails.
int ConnectLocalSocket(int dirFd, const std::string& name);
/// True when socket `name` in `dirFd` is there but refuses a connection:
/// nobody listens on it any more.
bool NobodyListens(int dirFd, const std::string& name);
/// Removes socket `name` from `dirFd`; true when it was there.
bool RemoveLocalSocket(int dirFd, const std::string& name);
/// Removes the socket at `path` (LocalSocketPath's). Async-signal-safe.
void RemoveLocalSocketAt(const char* path);

/// Lets at most about `bytes` wait in `fd`'s way out.
void LimitSendBuffer(int fd, int bytes);
/// Sends what it can of `size` bytes now: the count (> 0), 0 when there is
/// no room now, -1 when the other end has gone or the socket failed. Never
/// raises SIGPIPE.
long SendNow(int fd, const void* data, size_t size);
/// Receives what has come, up to `size` bytes: the count (> 0), 0 when
/// nothing has, -1 when the other end has closed or the socket failed.
long ReceiveNow(int fd, void* buffer, size_t size);
/// Sends all `size` bytes, waiting for room; false when the other end has
/// gone. Never raises SIGPIPE.
bool SendWhole(int fd, const void* data, size_t size);

// Who is who.

/// The user the process at the other end of the connected `fd` runs as;
/// false when that cannot be told.
bool PeerUser(int fd, UserId* user);

// Waiting.

/// Descriptors waited on together (an epoll set): the set is itself one
/// descriptor, readable while any of its members is ready, so one poll of it
/// waits for them all. -1 with errno when it cannot be made.
int OpenWaitSet();
/// Adds `fd`, waited on for input; false (errno says why) when it cannot be.
bool AddToWaitSet(int set, int fd);
/// `fd` waited on for room to write as well as for input, or for input only.
void WaitForRoomToo(int set, int fd, bool room);
void RemoveFromWaitSet(int set, int fd);
/// A member found ready: input (or a hang-up or a failure) to read, room to
/// write.
struct ReadyMember {
  int fd;
  bool input;
  bool room;
};
/// The members ready now, at most `max` of them, without waiting.
int ReadyNow(int set, ReadyMember* ready, int max);

/// A descriptor in a wait: for input or for room to write, and what it was
/// found to have (input also stands for a hang-up or a failure).
struct Awaited {
  int fd;  // -1: left out
  bool forInput;
  bool forRoom;
  bool input = false;
  bool room = false;
};
enum class WaitEnd { kReady, kTimedOut, kSignal, kFailed };
/// Blocks until one of `list` is ready, `milliseconds` pass (-1: no limit)
/// or a signal arrives.
WaitEnd WaitForDescriptors(Awaited* list, int count, int milliseconds);

