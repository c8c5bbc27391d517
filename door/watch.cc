#include "door/watch.h"

#include "door/dropfile.h"
#include "door/session.h"
#include "door/timecheck.h"
#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/exit.h"
#include "platform/localsocket.h"
#include "platform/process.h"
#include "platform/signals.h"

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
// A watcher says what it wants as it connects; one that has not by then is
// dropped, so that idle connections never keep the door from answering.
constexpr int64_t kGreetingMs = 2000;
// Root may watch any door, and watches the doors of the rendezvous's owner.
constexpr UserId kRoot = kRootUser;

struct Watcher {
  int fd;
  uint64_t id;            // never reused, unlike the descriptor
  bool attached;          // a console: frames go out, keys come in
  std::string inbox;      // part of a record not yet whole
  std::string outbox;     // what the socket has not taken yet
  uint64_t sentSerial;    // the frame it has (or is being sent)
  bool wantsOut;          // EPOLLOUT is registered
  int64_t acceptedMs;     // when it connected, on the clock's milliseconds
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
  int waitSet = -1;               // listener, watchers and the inner console's keys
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

void SetWantsOut(Watcher& w, bool on) {
  if (w.wantsOut == on) return;
  WaitForRoomToo(watch.waitSet, w.fd, on);
  w.wantsOut = on;
}

// Sends what the outbox holds without blocking; false when the watcher is gone.
bool Flush(Watcher& w) {
  while (!w.outbox.empty()) {
    long n = SendNow(w.fd, w.outbox.data(), w.outbox.size());
    if (n < 0) return false;
    if (n == 0) break;
    w.outbox.erase(0, static_cast<size_t>(n));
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
  RemoveFromWaitSet(watch.waitSet, w.fd);
  CloseDescriptor(w.fd);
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
        SendNow(w.fd, line.data(), line.size());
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
    long n = ReceiveNow(w.fd, buffer, sizeof buffer);
    if (n <= 0) return n == 0;
    w.inbox.append(buffer, static_cast<size_t>(n));
    if (!Handle(w)) return false;
  }
}

// Drops the connections that have not said what they want within the time
// allowed and, when `room` is wanted and every slot is taken, the oldest of
// those that have not said it yet: a watcher says it as it connects.
void DropSilent(bool room) {
  const int64_t now = TheClock().Milliseconds();
  for (size_t i = watch.watchers.size(); i-- > 0;)
    if (!watch.watchers[i].attached && now - watch.watchers[i].acceptedMs >= kGreetingMs) Drop(i);
  if (!room || watch.watchers.size() < kMaxWatchers) return;
  for (size_t i = 0; i < watch.watchers.size(); ++i)
    if (!watch.watchers[i].attached) {
      Drop(i);
      return;
    }
}

void Accept() {
  for (;;) {
    int fd = AcceptLocalSocket(watch.listenFd);
    if (fd < 0) return;
    if (!PeerMayWatch(fd)) {
      CloseDescriptor(fd);
      continue;
    }
    DropSilent(true);
    if (watch.watchers.size() >= kMaxWatchers) {
      CloseDescriptor(fd);
      continue;
    }
    // A few frames in flight at most: a watcher behind gets the screen as it
    // is when it catches up, not a backlog of what it missed.
    LimitSendBuffer(fd, 2 * sizeof(ScreenBuffer));
    if (!AddToWaitSet(watch.waitSet, fd)) {
      CloseDescriptor(fd);
      continue;
    }
    watch.watchers.push_back(Watcher{fd, watch.nextId++, false, {}, {}, 0, false, TheClock().Milliseconds()});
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
  if (watch.waitSet < 0) return;
  ReadyMember ready[16];
  int n = ReadyNow(watch.waitSet, ready, 16);
  for (int e = 0; e < n; ++e) {
    const int fd = ready[e].fd;
    if (fd == watch.listenFd) {
      Accept();
      continue;
    }
    size_t i = IndexOf(fd);
    if (i == watch.watchers.size()) continue;  // the inner console's keys
    Watcher& w = watch.watchers[i];
    bool keep = true;
    if (ready[e].room) keep = Flush(w) && SendFrameIfDue(w);
    if (keep && ready[e].input) keep = Receive(w);
    if (!keep) Drop(i);
  }
  DropSilent(false);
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
    if (watch.waitSet < 0) return inner_->InputFd();
    int fd = inner_->InputFd();
    if (fd != watch.innerFd) {
      if (watch.innerFd >= 0) RemoveFromWaitSet(watch.waitSet, watch.innerFd);
      watch.innerFd = fd >= 0 && AddToWaitSet(watch.waitSet, fd) ? fd : -1;
    }
    return watch.waitSet;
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
      Awaited socket{w->fd, true, !w->outbox.empty()};
      const WaitEnd end = WaitForDescriptors(&socket, 1, -1);
      if (end == WaitEnd::kSignal && PendingSignal() == 0) continue;
      if (end != WaitEnd::kReady) break;
      if (socket.input && !Receive(*w)) {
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
  return OpenPrivateDir(dir + "/" + kWatchDir, create, why);
}

int ConnectWatchSocket(int dirFd, const std::string& name) { return ConnectLocalSocket(dirFd, name); }

std::string WatchSocketName(const std::string& pid) { return kSocketPrefix + pid + kSocketSuffix; }

std::string WatchSocketPid(const std::string& name) {
  return name.substr(kSocketPrefix.size(), name.size() - kSocketPrefix.size() - kSocketSuffix.size());
}

std::vector<std::string> WatchSocketNames(int dirFd) {
  std::vector<std::string> names;
  for (std::string& name : NamesInDir(dirFd))
    if (name.starts_with(kSocketPrefix) && name.ends_with(kSocketSuffix)) names.push_back(std::move(name));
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
    if (ProcessRuns(std::atol(WatchSocketPid(name).c_str()))) continue;
    if (NobodyListens(dirFd, name) && RemoveLocalSocket(dirFd, name)) ++removed;
  }
  return removed;
}

bool PeerMayWatch(int fd) {
  UserId peer;
  return PeerUser(fd, &peer) && (peer == EffectiveUser() || peer == kRoot);
}

bool DoorMayBeWatched(int fd, int dirFd) {
  UserId peer;
  if (!PeerUser(fd, &peer)) return false;
  if (peer == EffectiveUser()) return true;
  UserId owner;
  return EffectiveUser() == kRoot && DirOwner(dirFd, &owner) && peer == owner;
}

bool ListenForWatchers(int dirFd, const std::string& name, std::string* why) {
  if (name.size() >= sizeof watch.name) {
    *why = "the socket's name is too long";
    return false;
  }
  int fd = ListenLocalSocket(dirFd, name, why);
  if (fd < 0) return false;
  const std::string path = LocalSocketPath(dirFd, name);
  watch.waitSet = OpenWaitSet();
  if (watch.waitSet < 0 || !AddToWaitSet(watch.waitSet, fd)) {
    *why = "cannot wait on the socket: " + Errno();
    CloseDescriptor(watch.waitSet);
    watch.waitSet = -1;
    CloseDescriptor(fd);
    RemoveLocalSocket(dirFd, name);
    return false;
  }
  watch.dirFd = dirFd;
  watch.listenFd = fd;
  std::snprintf(watch.name, sizeof watch.name, "%s", name.c_str());
  std::snprintf(watch.procPath, sizeof watch.procPath, "%s", path.c_str());
  return true;
}

void CloseWatchPoint() {
  while (!watch.watchers.empty()) Drop(watch.watchers.size() - 1);
  if (watch.listenFd >= 0) {
    RemoveLocalSocket(watch.dirFd, watch.name);
    CloseDescriptor(watch.listenFd);
  }
  CloseDescriptor(watch.waitSet);
  CloseDescriptor(watch.dirFd);
  watch.listenFd = watch.waitSet = watch.dirFd = watch.innerFd = -1;
  watch.name[0] = watch.procPath[0] = '\0';
  watch.keys.clear();
  watch.lastKeyFrom = watch.shellFor = 0;
  watch.lastScreen = nullptr;
  watch.serial = 0;
}

void WatchEmergencyCleanup() { RemoveLocalSocketAt(watch.procPath); }

bool OpenWatchPoint(bool quiet) {
  std::string why;
  int dirFd = OpenWatchDir(".", true, &why);
  const bool notWritable = dirFd < 0 && (errno == EACCES || errno == EROFS);
  // Root's door listens only where no other user can stand in for it: a
  // rendezvous someone else made, in a directory they can change, is theirs
  // to fill with sockets of their own.
  UserId owner = kRoot;
  if (dirFd >= 0 && EffectiveUser() == kRoot && DirOwner(dirFd, &owner) && owner != kRoot &&
      UserMayWriteDir(".", owner)) {
    why = std::string(kWatchDir) + " belongs to " + NameOfUser(owner) +
          ", who may change this directory; a door run as root does not listen there";
    CloseDescriptor(dirFd);
    dirFd = -1;
  }
  if (dirFd >= 0) {
    RemoveStaleSockets(dirFd);
    if (ListenForWatchers(dirFd, WatchSocketName(std::to_string(ProcessId())), &why)) {
      AtProgramExit(CloseWatchPoint);
      return true;
    }
    CloseDescriptor(dirFd);
  }
  if (quiet && notWritable) return false;
  WriteToStandardError("zendral: this door cannot be watched: " + why + "\n");
  return false;
}

std::unique_ptr<Console> WatchedConsole(std::unique_ptr<Console> inner) {
  return std::make_unique<WatchedConsoleImpl>(std::move(inner));
}

std::string WatchStatusLine() {
  char line[160];
  std::snprintf(line, sizeof line, "%-8d %-28.28s %4d min  %s", static_cast<int>(ProcessId()),
                SessionInfo.UserName.c_str(), static_cast<int>(MinutesLeftUnchecked()), DoorActivity());
  return line;
}
