#include "door/watch.h"

#include "door/dropfile.h"
#include "door/session.h"
#include "door/timecheck.h"
#include "platform/exit.h"
#include "platform/signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// A door's socket: "door-PID.sock".
const std::string kSocketPrefix = "door-";
const std::string kSocketSuffix = ".sock";
// More would only be the same user opening terminal after terminal.
constexpr size_t kMaxWatchers = 8;
constexpr size_t kMaxKeys = 256;

struct Watcher {
  int fd;
  uint64_t id;            // never reused, unlike the descriptor
  bool attached;          // a console: frames go out, keys come in
  std::string inbox;      // part of a record not yet whole
  std::string outbox;     // what the socket has not taken yet
  uint64_t sentSerial;    // the frame it has (or is being sent)
  bool wantsOut;          // EPOLLOUT is registered
};

struct QueuedKey {
  LocalKey key;
  uint64_t from;  // the watcher that typed it
};

struct {
  int dirFd = -1;                 // the rendezvous directory
  char name[64] = {};             // the door's socket in it
  char procPath[112] = {};        // name reached through /proc, for the emergency unlink
  int listenFd = -1;
  int epollFd = -1;               // listener, watchers and the inner console's keys
  int innerFd = -1;               // the inner console's descriptor as registered
  std::vector<Watcher> watchers;
  uint64_t nextId = 1;
  std::deque<QueuedKey> keys;     // watchers' keys not yet taken
  uint64_t lastKeyFrom = 0;       // who typed the key last taken; 0 the door's own console
  uint64_t shellFor = 0;          // the watcher running the sysop's shell
  ScreenBuffer frame;             // the screen as last painted with a watcher about
  const ScreenBuffer* lastScreen = nullptr;  // the screen Paint was last given
  uint64_t serial = 0;            // bumped whenever `frame` changes
} watch;

std::string Errno() { return std::strerror(errno); }

bool SocketAddress(int dirFd, const std::string& name, sockaddr_un* address, socklen_t* length) {
  *address = {};
  address->sun_family = AF_UNIX;
  // Through the directory's descriptor, so the path checked is the one used.
  int n = std::snprintf(address->sun_path, sizeof address->sun_path, "/proc/self/fd/%d/%s", dirFd, name.c_str());
  if (n < 0 || static_cast<size_t>(n) >= sizeof address->sun_path) return false;
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n + 1);
  return true;
}

void SetWantsOut(Watcher& w, bool on) {
  if (w.wantsOut == on) return;
  epoll_event ev{};
  ev.events = on ? EPOLLIN | EPOLLOUT : EPOLLIN;
  ev.data.fd = w.fd;
  epoll_ctl(watch.epollFd, EPOLL_CTL_MOD, w.fd, &ev);
  w.wantsOut = on;
}

// Sends what the outbox holds without blocking; false when the watcher is gone.
bool Flush(Watcher& w) {
  while (!w.outbox.empty()) {
    ssize_t n = send(w.fd, w.outbox.data(), w.outbox.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      w.outbox.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  SetWantsOut(w, !w.outbox.empty());
  return true;
}

void Queue(Watcher& w, uint8_t kind, const void* data, uint32_t length) {
  w.outbox += static_cast<char>(kind);
  w.outbox.append(reinterpret_cast<const char*>(&length), sizeof length);
  w.outbox.append(static_cast<const char*>(data), length);
}

// A watcher still taking the last frame gets none now: once it has drained,
// it gets the screen as it is then. So a watcher that stops reading costs the
// door one frame of memory and nothing else.
bool SendFrameIfDue(Watcher& w) {
  if (!w.attached || !w.outbox.empty() || w.sentSerial == watch.serial) return true;
  Queue(w, kWatchFrame, &watch.frame, sizeof watch.frame);
  w.sentSerial = watch.serial;
  return Flush(w);
}

void Drop(size_t i) {
  Watcher& w = watch.watchers[i];
  epoll_ctl(watch.epollFd, EPOLL_CTL_DEL, w.fd, nullptr);
  close(w.fd);
  watch.watchers.erase(watch.watchers.begin() + static_cast<long>(i));
}

void TakeFrame(const ScreenBuffer& screen) {
  if (std::memcmp(&screen, &watch.frame, sizeof screen) == 0 && watch.serial != 0) return;
  std::memcpy(&watch.frame, &screen, sizeof screen);
  ++watch.serial;
}

// Acts on whole records; false when the watcher is done with (asked, or bad).
bool Handle(Watcher& w) {
  size_t used = 0;
  bool keep = true;
  for (; keep && w.inbox.size() - used >= 4; used += 4) {
    const auto* r = reinterpret_cast<const uint8_t*>(w.inbox.data() + used);
    switch (r[0]) {
      case kWatchAsk: {
        std::string line = WatchStatusLine() + "\n";
        ssize_t ignored = send(w.fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        (void)ignored;
        keep = false;
        break;
      }
      case kWatchAttach:
        if (!w.attached) {
          w.attached = true;
          TakeFrame(watch.lastScreen ? *watch.lastScreen : VideoMemory());
          w.sentSerial = watch.serial - 1;
          keep = SendFrameIfDue(w);
        }
        break;
      case kWatchKey:
        // Keys beyond what any sysop types ahead are lost, as a full
        // keyboard buffer loses them.
        if (w.attached && w.id != watch.shellFor && watch.keys.size() < kMaxKeys)
          watch.keys.push_back({LocalKey{r[1], r[2], r[3] != 0}, w.id});
        break;
      case kWatchShellDone:
        if (w.id == watch.shellFor) watch.shellFor = 0;
        break;
      default: keep = false;
    }
  }
  w.inbox.erase(0, used);
  return keep;
}

// Reads what the watcher sent; false when it has gone.
bool Receive(Watcher& w) {
  char buffer[512];
  for (;;) {
    ssize_t n = recv(w.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      w.inbox.append(buffer, static_cast<size_t>(n));
      if (!Handle(w)) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

void Accept() {
  for (;;) {
    int fd = accept4(watch.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!PeerMayWatch(fd) || watch.watchers.size() >= kMaxWatchers) {
      close(fd);
      continue;
    }
    // A few frames in flight at most: a watcher behind gets the screen as it
    // is when it catches up, not a backlog of what it missed.
    int buffer = 2 * sizeof(ScreenBuffer);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(watch.epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
      close(fd);
      continue;
    }
    watch.watchers.push_back(Watcher{fd, watch.nextId++, false, {}, {}, 0, false});
    // Its first record is most likely there already.
    if (!Receive(watch.watchers.back())) Drop(watch.watchers.size() - 1);
  }
}

size_t IndexOf(int fd) {
  for (size_t i = 0; i < watch.watchers.size(); ++i)
    if (watch.watchers[i].fd == fd) return i;
  return watch.watchers.size();
}

// Takes in what the watchers' sockets and the listener have for the door.
void Pump() {
  if (watch.epollFd < 0) return;
  epoll_event events[16];
  int n = epoll_wait(watch.epollFd, events, 16, 0);
  for (int e = 0; e < n; ++e) {
    const int fd = events[e].data.fd;
    if (fd == watch.listenFd) {
      Accept();
      continue;
    }
    size_t i = IndexOf(fd);
    if (i == watch.watchers.size()) continue;  // the inner console's keys
    Watcher& w = watch.watchers[i];
    bool keep = true;
    if (events[e].events & EPOLLOUT) keep = Flush(w) && SendFrameIfDue(w);
    if (keep && events[e].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) keep = Receive(w);
    if (!keep) Drop(i);
  }
}

Watcher* Find(uint64_t id) {
  for (Watcher& w : watch.watchers)
    if (w.id == id) return &w;
  return nullptr;
}

class WatchedConsoleImpl final : public Console {
 public:
  explicit WatchedConsoleImpl(std::unique_ptr<Console> inner)
      : owned_(std::move(inner)), inner_(owned_ ? owned_.get() : &HeadlessConsole()) {}

  bool Present() override {
    if (inner_->Present()) return true;
    for (const Watcher& w : watch.watchers)
      if (w.attached) return true;
    return false;
  }

  void Paint(const ScreenBuffer& screen) override {
    inner_->Paint(screen);
    watch.lastScreen = &screen;
    if (watch.watchers.empty()) return;
    TakeFrame(screen);
    for (size_t i = watch.watchers.size(); i-- > 0;)
      if (!SendFrameIfDue(watch.watchers[i])) Drop(i);
  }

  // One descriptor for everything: the door's waits poll it as they polled
  // the console's own.
  int InputFd() override {
    if (watch.epollFd < 0) return inner_->InputFd();
    int fd = inner_->InputFd();
    if (fd != watch.innerFd) {
      if (watch.innerFd >= 0) epoll_ctl(watch.epollFd, EPOLL_CTL_DEL, watch.innerFd, nullptr);
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.fd = fd;
      watch.innerFd = fd >= 0 && epoll_ctl(watch.epollFd, EPOLL_CTL_ADD, fd, &ev) == 0 ? fd : -1;
    }
    return watch.epollFd;
  }

  bool PeekKey(LocalKey* key) override {
    Pump();
    if (inner_->PeekKey(key)) return true;
    if (watch.keys.empty()) return false;
    *key = watch.keys.front().key;
    return true;
  }

  bool TakeKey(LocalKey* key) override {
    Pump();
    if (inner_->TakeKey(key)) {
      watch.lastKeyFrom = 0;
      return true;
    }
    if (watch.keys.empty()) return false;
    *key = watch.keys.front().key;
    watch.lastKeyFrom = watch.keys.front().from;
    watch.keys.pop_front();
    return true;
  }

  bool KeyPending() override { return inner_->KeyPending(); }
  int OutputFd() override { return inner_->OutputFd(); }

  // The shell goes to whoever asked for it: a watcher's runs on its own
  // terminal, and the door's console stays as it is.
  void Suspend() override {
    watch.shellFor = Find(watch.lastKeyFrom) ? watch.lastKeyFrom : 0;
    lent_ = watch.shellFor == 0;
    if (lent_) inner_->Suspend();
  }

  bool ShellElsewhere(const std::string& notice) override {
    Watcher* w = Find(watch.shellFor);
    if (!w) return false;
    Queue(*w, kWatchShell, notice.data(), static_cast<uint32_t>(notice.size()));
    // The door waits for that watcher alone, as it waits for its own shell;
    // the shell is over when the watcher says so or goes away.
    while (watch.shellFor) {
      const uint64_t id = watch.shellFor;
      size_t i = IndexOf(w->fd);
      if (!Flush(*w)) {
        Drop(i);
        break;
      }
      pollfd p{w->fd, static_cast<short>(POLLIN | (w->outbox.empty() ? 0 : POLLOUT)), 0};
      if (poll(&p, 1, -1) < 0) {
        if (errno == EINTR && PendingSignal() == 0) continue;
        break;
      }
      if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && !Receive(*w)) {
        Drop(i);
        break;
      }
      w = Find(id);
      if (!w) break;
    }
    watch.shellFor = 0;
    return true;
  }

  void Resume() override {
    if (lent_) inner_->Resume();
    lent_ = false;
    watch.shellFor = 0;
    watch.serial += 2;  // everyone gets the screen anew
  }

  int ShellFd() override { return inner_->ShellFd(); }
  void Restore() override { inner_->Restore(); }

 private:
  std::unique_ptr<Console> owned_;
  Console* inner_;
  bool lent_ = false;  // the door's own console is suspended for the shell
};

}  // namespace

int OpenWatchDir(const std::string& dir, bool create, std::string* why) {
  const std::string path = dir + "/" + kWatchDir;
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = "cannot make " + path + ": " + Errno();
    return -1;
  }
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    *why = "cannot open " + path + ": " + Errno();
    errno = error;
    return -1;
  }
  struct stat st;
  const uid_t me = geteuid();
  if (fstat(fd, &st) != 0 || (st.st_uid != me && me != 0) || (st.st_mode & 077) != 0) {
    *why = path + " must belong to this user and be closed to others (mode 0700)";
    close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

int ConnectWatchSocket(int dirFd, const std::string& name) {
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

std::string WatchSocketName(const std::string& pid) { return kSocketPrefix + pid + kSocketSuffix; }

std::string WatchSocketPid(const std::string& name) {
  return name.substr(kSocketPrefix.size(), name.size() - kSocketPrefix.size() - kSocketSuffix.size());
}

std::vector<std::string> WatchSocketNames(int dirFd) {
  std::vector<std::string> names;
  int copy = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!d) {
    if (copy >= 0) close(copy);
    return names;
  }
  rewinddir(d);  // the offset is shared with dirFd's other readers
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name.starts_with(kSocketPrefix) && name.ends_with(kSocketSuffix)) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::atol(WatchSocketPid(a).c_str()) < std::atol(WatchSocketPid(b).c_str());
  });
  return names;
}

int RemoveStaleSockets(int dirFd) {
  int removed = 0;
  for (const std::string& name : WatchSocketNames(dirFd)) {
    // A door whose process is there is not disturbed: a connection would
    // wake it. Only a name whose process is gone is tried, and removed when
    // nobody answers (its number may have gone to another door meanwhile).
    const long pid = std::atol(WatchSocketPid(name).c_str());
    if (pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    int fd = ConnectWatchSocket(dirFd, name);
    if (fd >= 0) {
      close(fd);
    } else if (errno == ECONNREFUSED && unlinkat(dirFd, name.c_str(), 0) == 0) {
      ++removed;
    }
  }
  return removed;
}

namespace {

// The user at the other end of the connected socket `fd`.
bool PeerUser(int fd, uid_t* uid) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  *uid = peer.uid;
  return true;
}

}  // namespace

bool PeerMayWatch(int fd) {
  uid_t peer;
  return PeerUser(fd, &peer) && (peer == geteuid() || peer == 0);
}

bool DoorMayBeWatched(int fd, int dirFd) {
  uid_t peer;
  if (!PeerUser(fd, &peer)) return false;
  if (peer == geteuid()) return true;
  struct stat st;
  return geteuid() == 0 && fstat(dirFd, &st) == 0 && peer == st.st_uid;
}

bool ListenForWatchers(int dirFd, const std::string& name, std::string* why) {
  sockaddr_un address;
  socklen_t length;
  if (name.size() >= sizeof watch.name || !SocketAddress(dirFd, name, &address, &length)) {
    *why = "the socket's name is too long";
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *why = "cannot make a socket: " + Errno();
    return false;
  }
  unlinkat(dirFd, name.c_str(), 0);
  mode_t before = umask(077);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  umask(before);
  if (bound != 0 || listen(fd, 8) != 0) {
    *why = "cannot listen on " + name + ": " + Errno();
    close(fd);
    return false;
  }
  watch.epollFd = epoll_create1(EPOLL_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  if (watch.epollFd < 0 || epoll_ctl(watch.epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
    *why = "cannot wait on the socket: " + Errno();
    if (watch.epollFd >= 0) close(watch.epollFd);
    watch.epollFd = -1;
    close(fd);
    unlinkat(dirFd, name.c_str(), 0);
    return false;
  }
  watch.dirFd = dirFd;
  watch.listenFd = fd;
  std::snprintf(watch.name, sizeof watch.name, "%s", name.c_str());
  std::snprintf(watch.procPath, sizeof watch.procPath, "%s", address.sun_path);
  return true;
}

void CloseWatchPoint() {
  while (!watch.watchers.empty()) Drop(watch.watchers.size() - 1);
  if (watch.listenFd >= 0) {
    unlinkat(watch.dirFd, watch.name, 0);
    close(watch.listenFd);
  }
  if (watch.epollFd >= 0) close(watch.epollFd);
  if (watch.dirFd >= 0) close(watch.dirFd);
  watch.listenFd = watch.epollFd = watch.dirFd = watch.innerFd = -1;
  watch.name[0] = watch.procPath[0] = '\0';
  watch.keys.clear();
  watch.lastKeyFrom = watch.shellFor = 0;
  watch.lastScreen = nullptr;
  watch.serial = 0;
}

void WatchEmergencyCleanup() {
  if (watch.procPath[0]) unlink(watch.procPath);
}

bool OpenWatchPoint(bool quiet) {
  std::string why;
  int dirFd = OpenWatchDir(".", true, &why);
  const bool notWritable = dirFd < 0 && (errno == EACCES || errno == EROFS);
  if (dirFd >= 0) {
    RemoveStaleSockets(dirFd);
    if (ListenForWatchers(dirFd, WatchSocketName(std::to_string(getpid())), &why)) {
      AtProgramExit(CloseWatchPoint);
      return true;
    }
    close(dirFd);
  }
  if (quiet && notWritable) return false;
  std::string line = "zendral: this door cannot be watched: " + why + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  return false;
}

std::unique_ptr<Console> WatchedConsole(std::unique_ptr<Console> inner) {
  return std::make_unique<WatchedConsoleImpl>(std::move(inner));
}

std::string WatchStatusLine() {
  char line[160];
  std::snprintf(line, sizeof line, "%-8d %-28.28s %4d min  %s", static_cast<int>(getpid()),
                SessionInfo.UserName.c_str(), static_cast<int>(MinutesLeftUnchecked()), DoorActivity());
  return line;
}
