/*
 * Runs Unix-domain stream sockets inside a directory held by descriptor, and the waiting around
 * them. OpenPrivateDir yields the directory descriptor that listening, connecting and removal take
 * along with a name, so they keep to that directory even if its path is renamed. A server listens,
 * accepts non-blocking connections, and moves bytes with SendNow and ReceiveNow as an epoll set
 * reports them ready; a client connects with a blocking socket, which suits SendWhole. No state is
 * kept here: descriptors returned belong to the caller, who closes them.
 */
#include "platform/localsocket.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

// The door's user numbers are the system's.
static_assert(sizeof(UserId) == sizeof(uid_t) && static_cast<uid_t>(-1) > 0);

namespace {

std::string Errno() { return std::strerror(errno); }

// Binding has no variant that takes a directory descriptor, so the path goes through
// /proc/self/fd. That also keeps it short however deep the directory lies: sun_path has 108 bytes
// on Linux, so with descriptor 5 the prefix takes 16 and the name may have 91, leaving one for the
// terminator. A longer name is refused, as a truncated one would name another socket.
bool SocketAddress(int dirFd, const std::string& name, sockaddr_un* address, socklen_t* length) {
  *address = {};
  address->sun_family = AF_UNIX;
  int n = std::snprintf(address->sun_path, sizeof address->sun_path, "/proc/self/fd/%d/%s", dirFd, name.c_str());
  if (n < 0 || static_cast<size_t>(n) >= sizeof address->sun_path) return false;
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n + 1);
  return true;
}

}  // namespace

int OpenPrivateDir(const std::string& path, bool create, std::string* why) {
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = "cannot make " + path + ": " + Errno();
    return -1;
  }
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Building the message may change errno, so it is kept for the caller to tell a missing
    // directory from other failures.
    int error = errno;
    *why = "cannot open " + path + ": " + Errno();
    errno = error;
    return -1;
  }
  struct stat st;
  const uid_t me = geteuid();
  // Checked on the open descriptor, so what is examined is what gets used. Mode 0750 fails, since
  // 0750 & 077 leaves 050. Root may open another user's directory, but it too must be closed to
  // others.
  if (fstat(fd, &st) != 0 || (st.st_uid != me && me != 0) || (st.st_mode & 077) != 0) {
    *why = path + " must belong to this user and be closed to others (mode 0700)";
    close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

// Unlike ListDirectoryIn, this keeps "." and ".." in the list, and a failure looks like an empty
// list.
std::vector<std::string> NamesInDir(int dirFd) {
  std::vector<std::string> names;
  int copy = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!d) {
    if (copy >= 0) close(copy);
    return names;
  }
  rewinddir(d);  // the offset is shared with dirFd's other readers
  while (dirent* entry = readdir(d)) names.push_back(entry->d_name);
  closedir(d);
  return names;
}

bool DirOwner(int dirFd, UserId* owner) {
  struct stat st;
  if (fstat(dirFd, &st) != 0) return false;
  *owner = st.st_uid;
  return true;
}

namespace {

// The passwd entry of `user`, in `buffer`; null when there is none.
passwd* UserEntry(uid_t user, passwd* entry, std::vector<char>* buffer) {
  // The entry's strings point into this buffer, so the caller must keep both while using the
  // result. An entry too big for it comes back as null.
  buffer->resize(16384);
  passwd* found = nullptr;
  return getpwuid_r(user, entry, buffer->data(), buffer->size(), &found) == 0 ? found : nullptr;
}

}  // namespace

bool UserMayWriteDir(const std::string& path, UserId user) {
  struct stat st;
  // Where the answer cannot be found out, the directory counts as writable by the user.
  if (stat(path.c_str(), &st) != 0) return true;
  const mode_t wx = S_IWOTH | S_IXOTH;
  if (user == 0) return true;
  // The owner is judged by the owner bits alone, as the kernel does: mode 0577 denies its owner
  // although everyone else may write.
  if (st.st_uid == user) return (st.st_mode & (S_IWUSR | S_IXUSR)) == (S_IWUSR | S_IXUSR);
  if ((st.st_mode & wx) == wx) return true;
  if ((st.st_mode & (S_IWGRP | S_IXGRP)) != (S_IWGRP | S_IXGRP)) return false;
  passwd entry;
  std::vector<char> buffer;
  const passwd* pw = UserEntry(user, &entry, &buffer);
  if (!pw) return false;  // no entry, no groups beyond the directory's owner's
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  // With too little room this returns -1 and sets count to the number needed: a user in 80 groups
  // fails at 64, then fits after the resize.
  if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) return true;
  }
  return std::find(groups.begin(), groups.begin() + count, st.st_gid) != groups.begin() + count;
}

std::string NameOfUser(UserId user) {
  passwd entry;
  std::vector<char> buffer;
  const passwd* pw = UserEntry(user, &entry, &buffer);
  return pw ? pw->pw_name : std::to_string(user);
}

// The path holds this process's descriptor number, so it works only here and while dirFd stays
// open. It is empty when the name does not fit.
std::string LocalSocketPath(int dirFd, const std::string& name) {
  sockaddr_un address;
  socklen_t length;
  return SocketAddress(dirFd, name, &address, &length) ? address.sun_path : "";
}

int ListenLocalSocket(int dirFd, const std::string& name, std::string* why) {
  sockaddr_un address;
  socklen_t length;
  if (!SocketAddress(dirFd, name, &address, &length)) {
    *why = "the socket's name is too long";
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *why = "cannot make a socket: " + Errno();
    return -1;
  }
  // bind refuses a name that exists, even one left by a dead process. This removes a live
  // listener's name just as readily, so NobodyListens has to be asked beforehand.
  unlinkat(dirFd, name.c_str(), 0);
  // bind creates the socket file with the umask applied, so it is closed to others from the start,
  // with no gap before a chmod. The umask belongs to the whole process: files other threads make
  // meanwhile get it too.
  mode_t before = umask(077);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  umask(before);
  if (bound != 0 || listen(fd, 8) != 0) {
    *why = "cannot listen on " + name + ": " + Errno();
    close(fd);
    return -1;
  }
  return fd;
}

int AcceptLocalSocket(int listenFd) { return accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }

int ConnectLocalSocket(int dirFd, const std::string& name) {
  sockaddr_un address;
  socklen_t length;
  if (!SocketAddress(dirFd, name, &address, &length)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
  int error = errno;
  close(fd);
  errno = error;
  return -1;
}

bool NobodyListens(int dirFd, const std::string& name) {
  int fd = ConnectLocalSocket(dirFd, name);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  // Refusal means the socket file is there with no listener behind it. A missing name or a denied
  // connection gives false as well, so false does not prove that someone listens.
  return errno == ECONNREFUSED;
}

bool RemoveLocalSocket(int dirFd, const std::string& name) { return unlinkat(dirFd, name.c_str(), 0) == 0; }

// Takes a plain C string and allocates nothing, so a signal handler can call it with a path
// prepared earlier.
void RemoveLocalSocketAt(const char* path) {
  if (path[0]) unlink(path);
}

void LimitSendBuffer(int fd, int bytes) { setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes); }

// Returns the count sent, which may be less than size, 0 when there is no room now, or -1 when the
// connection is done for. MSG_NOSIGNAL turns a vanished peer into an error instead of a fatal
// SIGPIPE.
long SendNow(int fd, const void* data, size_t size) {
  for (;;) {
    ssize_t n = send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  }
}

long ReceiveNow(int fd, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = recv(fd, buffer, size, MSG_DONTWAIT);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    // recv gives 0 when the peer has closed, which becomes -1 here, leaving 0 to mean nothing has
    // arrived yet.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  }
}

bool SendWhole(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  for (size_t done = 0; done < size;) {
    ssize_t n = send(fd, bytes + done, size - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // On a non-blocking socket a full buffer also ends here, possibly with part of the data
    // already sent.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool PeerUser(int fd, UserId* user) {
  ucred peer{};
  socklen_t length = sizeof peer;
  // The kernel recorded these credentials when the connection was made, so the peer cannot choose
  // them.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  *user = peer.uid;
  return true;
}

int OpenWaitSet() { return epoll_create1(EPOLL_CLOEXEC); }

bool AddToWaitSet(int set, int fd) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  return epoll_ctl(set, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void WaitForRoomToo(int set, int fd, bool room) {
  epoll_event ev{};
  // Room is watched only while output is waiting: a socket with buffer space is always writable,
  // and would keep the set ready without pause.
  ev.events = room ? EPOLLIN | EPOLLOUT : EPOLLIN;
  ev.data.fd = fd;
  epoll_ctl(set, EPOLL_CTL_MOD, fd, &ev);
}

void RemoveFromWaitSet(int set, int fd) { epoll_ctl(set, EPOLL_CTL_DEL, fd, nullptr); }

int ReadyNow(int set, ReadyMember* ready, int max) {
  epoll_event events[16];
  // A zero timeout makes this a look, not a wait. Members beyond the 16 taken at once are still
  // reported by a later call, as the set is level-triggered.
  int n = epoll_wait(set, events, std::min(max, 16), 0);
  for (int i = 0; i < n; ++i)
    ready[i] = {events[i].data.fd, (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0,
                (events[i].events & EPOLLOUT) != 0};
  return n < 0 ? 0 : n;
}

WaitEnd WaitForDescriptors(Awaited* list, int count, int milliseconds) {
  pollfd p[8];
  if (count > 8) count = 8;
  for (int i = 0; i < count; ++i)
    p[i] = {list[i].fd, static_cast<short>((list[i].forInput ? POLLIN : 0) | (list[i].forRoom ? POLLOUT : 0)), 0};
  int ready = poll(p, static_cast<nfds_t>(count), milliseconds);
  for (int i = 0; i < count; ++i) {
    // A hang-up or error counts as input, so the caller reads and learns of the end from that.
    // After a timeout or failure the flags are cleared.
    list[i].input = ready > 0 && (p[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    list[i].room = ready > 0 && (p[i].revents & POLLOUT) != 0;
  }
  if (ready > 0) return WaitEnd::kReady;
  if (ready == 0) return WaitEnd::kTimedOut;
  // A signal is told apart from failure, so the caller can act on it and wait again.
  return errno == EINTR ? WaitEnd::kSignal : WaitEnd::kFailed;
}

