// The door's side of watching, on real Unix sockets in a scratch directory:
// the rendezvous checks, stale sockets, who may connect, frames to a watcher
// that stops reading, a watcher's keys and its shell.

#include "door/watch.h"

#include "door/dropfile.h"
#include "door/session.h"
#include "platform/screen.h"
#include "testsupport/scratch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uid_t kNobody = 65534;

sockaddr_un Address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  return a;
}

// A socket bound at `path`, listening or (closed at once) left stale.
int BindAt(const std::string& path, bool listening) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = Address(path);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
  if (listening) {
    listen(fd, 4);
    return fd;
  }
  close(fd);
  return -1;
}

void SendRecord(int fd, uint8_t kind, LocalKey key = {}) {
  const uint8_t r[4] = {kind, key.ch, key.scan, static_cast<uint8_t>(key.alt)};
  ASSERT_EQ(send(fd, r, 4, MSG_NOSIGNAL), 4);
}

// Everything the door has sent so far, read until it has been quiet a moment.
std::string Drain(int fd, int quietMs = 50) {
  std::string data;
  char buffer[65536];
  for (pollfd p{fd, POLLIN, 0}; poll(&p, 1, quietMs) > 0;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

struct Message {
  char kind;
  std::string body;
};

// Whole messages, and whether the bytes were exactly whole messages.
std::vector<Message> Messages(const std::string& data, bool* whole) {
  std::vector<Message> out;
  size_t at = 0;
  while (data.size() - at >= 5) {
    uint32_t length;
    std::memcpy(&length, data.data() + at + 1, 4);
    if (data.size() - at - 5 < length) break;
    out.push_back({data[at], data.substr(at + 5, length)});
    at += 5 + length;
  }
  *whole = at == data.size();
  return out;
}

TEST(WatchDir, IsMadeOwnerOnlyAndRefusedWhenLinkedOrOpenToOthers) {
  ScratchDir scratch;
  const std::string dir = scratch.path().string();
  std::string why;
  int fd = OpenWatchDir(dir, false, &why);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(errno, ENOENT);
  fd = OpenWatchDir(dir, true, &why);
  ASSERT_GE(fd, 0) << why;
  close(fd);
  struct stat st;
  ASSERT_EQ(stat(scratch.At(kWatchDir).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  chmod(scratch.At(kWatchDir).c_str(), 0750);
  EXPECT_EQ(OpenWatchDir(dir, true, &why), -1);
  EXPECT_NE(why.find("mode 0700"), std::string::npos) << why;

  // A link to an owner-only directory is still a link.
  ScratchDir other;
  std::filesystem::remove(scratch.At(kWatchDir));
  mkdir(other.At("real").c_str(), 0700);
  symlink(other.At("real").c_str(), scratch.At(kWatchDir).c_str());
  EXPECT_EQ(OpenWatchDir(dir, true, &why), -1);

  if (geteuid() == 0) {
    // Root may open the rendezvous of a door that runs as another user.
    std::filesystem::remove(scratch.At(kWatchDir));
    mkdir(scratch.At(kWatchDir).c_str(), 0700);
    ASSERT_EQ(chown(scratch.At(kWatchDir).c_str(), kNobody, kNobody), 0);
    fd = OpenWatchDir(dir, false, &why);
    EXPECT_GE(fd, 0) << why;
    if (fd >= 0) close(fd);
  }
}

TEST(WatchDir, StaleSocketsGoListeningOnesAndOtherFilesStay) {
  ScratchDir scratch;
  std::string why;
  int dirFd = OpenWatchDir(scratch.path().string(), true, &why);
  ASSERT_GE(dirFd, 0) << why;
  const std::string d = scratch.At(kWatchDir) + "/";
  // Process ids no process has: above the kernel's highest.
  BindAt(d + "door-99999991.sock", false);
  BindAt(d + "door-99999992.sock", false);
  int live = BindAt(d + "door-99999993.sock", true);  // a door that is there after all
  BindAt(d + "door-" + std::to_string(getpid()) + ".sock", false);  // left alone: its process is there
  scratch.Write(std::string(kWatchDir) + "/notes.txt", "kept");

  EXPECT_EQ(RemoveStaleSockets(dirFd), 2);
  EXPECT_FALSE(std::filesystem::exists(d + "door-99999991.sock"));
  EXPECT_FALSE(std::filesystem::exists(d + "door-99999992.sock"));
  EXPECT_TRUE(std::filesystem::exists(d + "door-99999993.sock"));
  EXPECT_TRUE(std::filesystem::exists(d + "door-" + std::to_string(getpid()) + ".sock"));
  EXPECT_TRUE(std::filesystem::exists(d + "notes.txt"));
  close(live);
  close(dirFd);
}

// Root's door does not listen in a rendezvous another user made where that
// user may change the door directory; where the user may not, it does.
TEST(WatchDir, RootsDoorRefusesARendezvousAnotherUserCouldReplace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  ScratchDir scratch(true);
  mkdir(scratch.At(kWatchDir).c_str(), 0700);
  ASSERT_EQ(chown(scratch.At(kWatchDir).c_str(), kNobody, kNobody), 0);
  const struct {
    const char* what;
    uid_t dirOwner;
    mode_t dirMode;
    bool listens;
  } cases[] = {
      {"nobody's directory", kNobody, 0755, false},
      {"root's, open to all", 0, 01777, false},
      {"root's alone", 0, 0755, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chown(scratch.path().c_str(), c.dirOwner, 0), 0);
    ASSERT_EQ(chmod(scratch.path().c_str(), c.dirMode), 0);
    testing::internal::CaptureStderr();
    const bool listens = OpenWatchPoint();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(listens, c.listens) << said;
    if (!c.listens) {
      EXPECT_NE(said.find("cannot be watched: .zendral belongs to nobody"), std::string::npos) << said;
      const int dirFd = open(scratch.At(kWatchDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      EXPECT_TRUE(WatchSocketNames(dirFd).empty());
      close(dirFd);
    }
    CloseWatchPoint();
  }
  chown(scratch.path().c_str(), 0, 0);
}

// A door listening in a scratch directory, its console headless but for the
// watchers.
class WatchedDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    dirFd_ = OpenWatchDir(scratch_.path().string(), true, &why);
    ASSERT_GE(dirFd_, 0) << why;
    ASSERT_TRUE(ListenForWatchers(dirFd_, "door-1.sock", &why)) << why;
    console_ = WatchedConsole(nullptr);
    SessionInfo.UserName = "Ada Lovelace";
    SetDoorActivity("game");
  }
  void TearDown() override {
    for (int fd : clients_) close(fd);
    console_.reset();
    CloseWatchPoint();
    EXPECT_FALSE(std::filesystem::exists(SocketPath()));
  }
  std::string SocketPath() const { return scratch_.At(kWatchDir) + "/door-1.sock"; }
  int Connect() {
    int fd = ConnectWatchSocket(dirFd_, "door-1.sock");
    EXPECT_GE(fd, 0) << std::strerror(errno);
    clients_.push_back(fd);
    return fd;
  }
  // The door's waits: it looks at its keys, which is when watchers are served.
  void Pump() {
    LocalKey key;
    console_->PeekKey(&key);
  }
  int Attach() {
    int fd = Connect();
    SendRecord(fd, kWatchAttach);
    Pump();
    Pump();
    return fd;
  }

  ScratchDir scratch_;
  int dirFd_ = -1;
  std::unique_ptr<Console> console_;
  std::vector<int> clients_;
};

TEST_F(WatchedDoor, AnswersAStatusAskWithOneLineAndHangsUp) {
  int fd = Connect();
  SendRecord(fd, kWatchAsk);
  Pump();
  std::string line = Drain(fd);
  EXPECT_NE(line.find(std::to_string(getpid()) + " "), std::string::npos) << line;
  EXPECT_NE(line.find("Ada Lovelace"), std::string::npos) << line;
  EXPECT_NE(line.find(" min  game\n"), std::string::npos) << line;
  EXPECT_EQ(recv(fd, nullptr, 0, MSG_DONTWAIT), 0);  // closed by the door
}

// Connections that never say what they want leave room for one that does.
TEST_F(WatchedDoor, IdleConnectionsNeverKeepAWatcherFromItsAnswer) {
  for (int i = 0; i < 12; ++i) {
    Connect();
    Pump();
  }
  int fd = Connect();
  SendRecord(fd, kWatchAsk);
  Pump();
  EXPECT_NE(Drain(fd).find("Ada Lovelace"), std::string::npos);
}

TEST_F(WatchedDoor, AnotherUserIsTurnedAwayUnanswered) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // Opened to everyone so that nobody can reach the socket at all: the
  // credentials are then all that stands in the way.
  chmod(scratch_.path().c_str(), 0755);
  chmod(scratch_.At(kWatchDir).c_str(), 0755);
  chmod(SocketPath().c_str(), 0777);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  if (child == 0) {
    char got = 'x';
    if (setresgid(kNobody, kNobody, kNobody) == 0 && setresuid(kNobody, kNobody, kNobody) == 0) {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a = Address(SocketPath());
      const uint8_t ask[4] = {kWatchAsk, 0, 0, 0};
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && send(fd, ask, 4, MSG_NOSIGNAL) == 4) {
        pollfd p{fd, POLLIN, 0};
        char byte;
        // Hung up on (closed, or reset with the ask unread), or answered.
        got = poll(&p, 1, 5000) > 0 && recv(fd, &byte, 1, 0) <= 0 ? 'e' : 'a';
      }
    }
    ssize_t ignored = write(report[1], &got, 1);
    (void)ignored;
    _exit(0);
  }
  close(report[1]);
  char got = 0;
  for (pollfd p{report[0], POLLIN, 0}; poll(&p, 1, 10) == 0;) Pump();
  ASSERT_EQ(read(report[0], &got, 1), 1);
  close(report[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(got, 'e');

  int fd = Connect();  // the door's own user still gets in
  SendRecord(fd, kWatchAsk);
  Pump();
  EXPECT_NE(Drain(fd).find("Ada Lovelace"), std::string::npos);
}

// Root watches the doors the BBS's user runs, found in that user's
// rendezvous, and no door of anyone else's planted there.
TEST(WatchPeer, RootTrustsOnlyTheDoorOfTheRendezvousOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a door as another user";
  ScratchDir scratch;
  chmod(scratch.path().c_str(), 0711);  // nobody may pass through to its own directory
  const std::string owned = scratch.At("owned");
  ASSERT_EQ(mkdir(owned.c_str(), 0700), 0);
  ASSERT_EQ(chown(owned.c_str(), kNobody, kNobody), 0);
  const std::string path = owned + "/door-1.sock";
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  pid_t child = fork();
  if (child == 0) {  // a door run by nobody, listening until the test lets go
    close(ready[0]);
    close(hold[1]);
    char ok = 0;
    if (setresgid(kNobody, kNobody, kNobody) == 0 && setresuid(kNobody, kNobody, kNobody) == 0) {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a = Address(path);
      ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0;
    }
    ssize_t ignored = write(ready[1], &ok, 1);
    ignored = read(hold[0], &ok, 1);
    (void)ignored;
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  char ok = 0;
  bool listening = read(ready[0], &ok, 1) == 1 && ok;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = Address(path);
  bool connected = listening && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  int ownedFd = open(owned.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int rootsFd = open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool trustedInOwned = connected && DoorMayBeWatched(fd, ownedFd);
  const bool trustedInRoots = connected && DoorMayBeWatched(fd, rootsFd);
  for (int d : {ownedFd, rootsFd, fd, hold[1], ready[0]}) close(d);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(connected) << "the door run by nobody never listened";
  EXPECT_TRUE(trustedInOwned) << "nobody's door in nobody's rendezvous";
  EXPECT_FALSE(trustedInRoots) << "nobody's door in root's rendezvous";
}

TEST_F(WatchedDoor, AWatcherThatStopsReadingCostsAFewFramesThenGetsTheScreenAsItIs) {
  EXPECT_FALSE(console_->Present());
  int fd = Attach();
  EXPECT_TRUE(console_->Present());
  ScreenBuffer screen;
  ClearScreenBuffer(screen, 7);
  for (int i = 0; i < 500; ++i) {
    screen.cell[0][0].ch = static_cast<uint8_t>('A' + i % 26);
    screen.cursorColumn = 1 + i % 80;
    console_->Paint(screen);  // must return at once, the watcher reading nothing
  }
  bool whole = false;
  std::vector<Message> got = Messages(Drain(fd), &whole);
  EXPECT_LT(got.size(), 10u);
  // Read again: the door, told the socket has room, sends the last screen.
  Pump();
  std::string rest = Drain(fd);
  std::vector<Message> more = Messages(rest, &whole);
  ASSERT_FALSE(more.empty());
  EXPECT_TRUE(whole);
  ASSERT_EQ(more.back().kind, kWatchFrame);
  ASSERT_EQ(more.back().body.size(), sizeof(ScreenBuffer));
  EXPECT_EQ(std::memcmp(more.back().body.data(), &screen, sizeof screen), 0);

  // Nothing new painted, nothing sent.
  console_->Paint(screen);
  Pump();
  EXPECT_EQ(Drain(fd, 20), "");
}

TEST_F(WatchedDoor, KeysFromEveryWatcherCountAndOneThatLeavesIsForgotten) {
  int first = Attach(), second = Attach();
  Drain(first);
  Drain(second);
  SendRecord(first, kWatchKey, LocalKey{0, 131, true});
  SendRecord(second, kWatchKey, LocalKey{'x', 0, false});
  std::vector<LocalKey> keys;
  LocalKey key;
  for (LocalKey peeked; console_->PeekKey(&peeked); keys.push_back(key)) {
    ASSERT_TRUE(console_->TakeKey(&key));
    EXPECT_EQ(key, peeked);
  }
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(std::find(keys.begin(), keys.end(), LocalKey{0, 131, true}), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), LocalKey{'x', 0, false}), keys.end());

  // Keys sent before a watcher goes still count; the watcher does not.
  SendRecord(second, kWatchKey, LocalKey{'y', 0, false});
  close(second);
  clients_.pop_back();
  ASSERT_TRUE(console_->TakeKey(&key));
  EXPECT_EQ(key.ch, 'y');
  close(first);
  clients_.clear();
  Pump();
  EXPECT_FALSE(console_->Present());
}

TEST_F(WatchedDoor, TheShellKeyFromAWatcherRunsTheShellThereUntilItSaysDone) {
  int fd = Attach();
  Drain(fd);
  SendRecord(fd, kWatchKey, LocalKey{0, 36, true});
  LocalKey key;
  ASSERT_TRUE(console_->TakeKey(&key));
  console_->Suspend();
  SendRecord(fd, kWatchShellDone);  // the watcher's shell, over before the door looks
  EXPECT_TRUE(console_->ShellElsewhere("Type EXIT"));
  console_->Resume();
  bool whole = false;
  std::vector<Message> got = Messages(Drain(fd), &whole);
  ASSERT_GE(got.size(), 1u);
  EXPECT_EQ(got[0].kind, kWatchShell);
  EXPECT_EQ(got[0].body, "Type EXIT");

  // A watcher that goes away ends the wait for its shell too.
  SendRecord(fd, kWatchKey, LocalKey{0, 36, true});
  ASSERT_TRUE(console_->TakeKey(&key));
  console_->Suspend();
  shutdown(fd, SHUT_RDWR);
  EXPECT_TRUE(console_->ShellElsewhere("Type EXIT"));
  console_->Resume();
  EXPECT_FALSE(console_->Present());

  // The door's own key: the shell is the door's to run.
  console_->Suspend();
  EXPECT_FALSE(console_->ShellElsewhere("Type EXIT"));
  console_->Resume();
}

}  // namespace
