#include "serial/adapters.h"
#include "serial/output_queue.h"
#include "serial/port_line.h"
#include "serial/serial.h"
#include "testsupport/fine_clock.h"
#include "testsupport/scratch.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

double Seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A caller whose end of a socket pair is never read.
struct DeafCaller {
  int door = -1;
  int peer = -1;
  std::unique_ptr<Line> line;
  DeafCaller() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    door = fds[0];
    peer = fds[1];
    std::string why;
    line = OpenSocketLine(door, false, &why);
  }
  ~DeafCaller() {
    if (line) line->Close();
    close(door);
    close(peer);
  }
};

// Sends and flushes until the caller's socket is full and the transmit buffer
// holds the rest.
void FillSocket(Line* line) {
  for (int i = 0; i < 10000 && PortLineQueued(line) == 0; ++i) {
    line->Send(std::string(1024, 'a'));
    line->Flush();
  }
}

// The line's waits for a caller who reads nothing are the clock's: a test
// clock that keeps milliseconds runs them at once, and says how long they were.
class OnFineClock : public ::testing::Test {
 protected:
  void SetUp() override { SetClock(&clock); }
  void TearDown() override { SetClock(nullptr); }
  FineClock clock;
};

// What the stall hook saw; the hook is a plain function, so this is global.
struct {
  Line* line;
  int calls;
  size_t mostQueued;
  int64_t nestedSendMs;
} watch;

void WatchHook() {
  ++watch.calls;
  watch.mostQueued = std::max(watch.mostQueued, PortLineQueued(watch.line));
  if (watch.calls == 1) {
    // The session's watch may print (a time warning, say) while the line is
    // stuck; that send must come straight back.
    const int64_t start = TheClock().Milliseconds();
    watch.line->Send(std::string(200000, 'w'));
    watch.nestedSendMs = TheClock().Milliseconds() - start;
    watch.mostQueued = std::max(watch.mostQueued, PortLineQueued(watch.line));
  }
}

class LineStall : public OnFineClock {
 protected:
  void SetUp() override {
    OnFineClock::SetUp();
    savedLimit_ = SerialStallLimit();
    SerialSetStallLimit(1);
    SerialSetStallHook(WatchHook);
    watch = {};
  }
  void TearDown() override {
    SerialSetStallHook(nullptr);
    SerialSetStallLimit(savedLimit_);
    OnFineClock::TearDown();
  }
  int savedLimit_ = 0;
};

TEST_F(LineStall, CallerWhoNeverReadsCostsBoundedTimeAndMemory) {
  DeafCaller caller;
  ASSERT_TRUE(caller.line);
  watch.line = caller.line.get();

  const int64_t start = clock.ms;
  caller.line->Send(std::string(4 << 20, 'x'));
  const int64_t took = clock.ms - start;

  EXPECT_GE(took, 1000) << "the stall limit";
  EXPECT_LT(took, 1100) << "and a tick more at most";
  EXPECT_GE(watch.calls, 5);  // about once a tick
  EXPECT_EQ(watch.nestedSendMs, 0) << "a send from the stall hook never waits";
  EXPECT_LE(watch.mostQueued, kOutputQueueCapacity);
  EXPECT_GT(watch.mostQueued, 0u);
  EXPECT_TRUE(caller.line->CarrierLost());
  EXPECT_EQ(PortLineQueued(caller.line.get()), 0u);

  const int64_t closing = clock.ms;
  caller.line->Close();
  EXPECT_EQ(clock.ms, closing);  // nothing left to drain on a lost line
}

TEST_F(LineStall, PurgeOutputDropsWhatTheLineHasNotTaken) {
  DeafCaller caller;
  ASSERT_TRUE(caller.line);
  watch.line = caller.line.get();
  // What the line takes at once is not dropped for waiting in the buffer.
  caller.line->Send("SEEN");
  caller.line->PurgeOutput();
  FillSocket(caller.line.get());
  ASSERT_GT(PortLineQueued(caller.line.get()), 0u);
  caller.line->Send("MARK");
  // A telnet line counts on every byte being doubled.
  EXPECT_EQ(caller.line->OutputRoom(), (kOutputQueueCapacity - PortLineQueued(caller.line.get())) / 2);
  caller.line->PurgeOutput();
  EXPECT_EQ(PortLineQueued(caller.line.get()), 0u);
  EXPECT_EQ(caller.line->OutputRoom(), kOutputQueueCapacity / 2);
  EXPECT_EQ(watch.calls, 0);

  std::string got;
  char buffer[65536];
  for (;;) {
    caller.line->Flush();
    const ssize_t n = recv(caller.peer, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_TRUE(got.starts_with("SEENaaa"));
  EXPECT_EQ(got.find("MARK"), std::string::npos);
  EXPECT_FALSE(caller.line->CarrierLost());
}

using LineClose = OnFineClock;

// The goodbye screen is usually still queued when the door ends: Close must
// deliver it to a caller who reads late, not drop it.
TEST_F(LineClose, DeliversWhatIsQueuedToACallerWhoReadsLate) {
  DeafCaller caller;
  ASSERT_TRUE(caller.line);
  FillSocket(caller.line.get());
  caller.line->Send("BYE");
  ASSERT_GT(PortLineQueued(caller.line.get()), 0u);

  // The caller starts reading 100 ms into the close, and then takes
  // whatever has come each time the door waits.
  const int64_t start = clock.ms;
  std::string got;
  clock.onWait = [&] {
    if (clock.ms - start < 100) return;
    char buffer[65536];
    for (ssize_t n; (n = recv(caller.peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      got.append(buffer, static_cast<size_t>(n));
  };
  caller.line->Close();
  const int64_t took = clock.ms - start;
  char buffer[65536];
  for (ssize_t n; (n = recv(caller.peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
    got.append(buffer, static_cast<size_t>(n));
  EXPECT_TRUE(got.ends_with("BYE")) << got.size() << " bytes came";
  EXPECT_GE(took, 100) << "the close waited for the caller";
  EXPECT_LT(took, 1000);
}

// Telnet sends go out with every IAC doubled and in order, whether they go
// straight to the socket or wait in the transmit buffer behind earlier ones,
// even when the caller has read the socket empty meanwhile; and a send larger
// than the buffer goes out whole while the caller reads as the door waits.
using LineOutput = OnFineClock;

TEST_F(LineOutput, TelnetSendsDoubleEveryIacInOrder) {
  DeafCaller caller;
  ASSERT_TRUE(caller.line);
  std::string got;
  char buffer[65536];
  const auto read = [&] {
    for (ssize_t n; (n = recv(caller.peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      got.append(buffer, static_cast<size_t>(n));
  };
  clock.onWait = read;
  std::string want;
  const auto send = [&](const std::string& bytes) {
    caller.line->Send(bytes);
    for (char c : bytes) want += c == '\xff' ? "\xff\xff" : std::string(1, c);
  };
  for (int i = 0; i < 100000 && PortLineQueued(caller.line.get()) == 0; ++i) {
    send("\x1b[1;33m\xdb\xff" + std::to_string(i));
    caller.line->Flush();
  }
  ASSERT_GT(PortLineQueued(caller.line.get()), 0u);
  read();
  send("\xff");
  send("a\xff\xff" "b");
  EXPECT_EQ(clock.waits, 0);
  send(std::string(2 * kOutputQueueCapacity, '\xff'));
  EXPECT_GT(clock.waits, 0);
  send("\xff" "end");
  caller.line->Close();
  read();
  EXPECT_TRUE(got == want) << got.size() << " bytes came of " << want.size();
}

// The pieces of a busy door's screen update (a clock redrawn field by field)
// wait in the transmit buffer, looks at the line for keys and carrier
// included, and leave in one write when the door flushes before it waits.
TEST_F(LineOutput, PiecesSentWhileBusyLeaveInOneWrite) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);  // a packet for each write
  std::string why;
  std::unique_ptr<Line> line = OpenSocketLine(fds[0], false, &why);
  ASSERT_TRUE(line) << why;
  const char* const pieces[] = {"\x1b[20;17H", "00", "\x1b[20;20H", "15", "\x1b[20;70H", "\xff" "7"};
  for (int second = 0; second < 3; ++second) {
    for (const char* piece : pieces) {
      line->Send(piece);
      EXPECT_FALSE(line->CharWaiting());
      EXPECT_FALSE(line->CarrierLost());
    }
    struct pollfd p = {fds[1], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing written before the flush";
    line->Flush();
    char buffer[256];
    const ssize_t n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0))),
              "\x1b[20;17H00\x1b[20;20H15\x1b[20;70H\xff\xff" "7");
    EXPECT_LT(recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT), 0) << "all in one write";
  }
  line->Close();
  close(fds[0]);
  close(fds[1]);
}

// A caller who is still there but reads nothing must not hold up the end of
// the door for long.
TEST_F(LineClose, GivesUpOnACallerWhoTakesNothing) {
  DeafCaller caller;
  ASSERT_TRUE(caller.line);
  FillSocket(caller.line.get());
  ASSERT_GT(PortLineQueued(caller.line.get()), 0u);
  const int64_t start = clock.ms;
  caller.line->Close();
  const int64_t took = clock.ms - start;
  EXPECT_GE(took, 500) << "half a second without progress";
  EXPECT_LT(took, 600) << "and a tick more at most";
}

// The caller's end of a line of each kind: what the caller writes, where the
// door's answers come back (telnet only), and the caller's hang-up.
struct CallerEnd {
  const char* kind;
  std::unique_ptr<Line> line;
  int writeFd = -1;    // the caller's keys go in here
  int answerFd = -1;   // the door's bytes come out here; -1 when not read
  std::vector<int> fds;  // everything to close at the end
  std::function<void()> hangUp;
  ~CallerEnd() {
    if (line) line->Close();
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
};

void OpenCallerEnd(const char* kind, CallerEnd& c) {
  c.kind = kind;
  std::string why;
  const std::string k = kind;
  if (k == "telnet socket") {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    c.fds = {fds[0], fds[1]};
    c.writeFd = c.answerFd = fds[1];
    c.line = OpenSocketLine(fds[0], false, &why);
    // An orderly close: the caller still reads what the door answers.
    c.hangUp = [fd = fds[1]] { shutdown(fd, SHUT_WR); };
  } else if (k == "stdio pipe") {
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const int out = open("/dev/null", O_WRONLY);
    c.fds = {in[0], out, in[1]};
    c.writeFd = in[1];
    c.line = OpenStdioLineOn(in[0], out, &why);
    c.hangUp = [&c] { close(c.fds[2]); c.fds[2] = -1; };
  } else {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    c.fds = {slave, master};
    c.writeFd = master;
    c.line = OpenDeviceLineFd(slave, &why);
    c.hangUp = [&c] { close(c.fds[1]); c.fds[1] = -1; };
  }
  ASSERT_TRUE(c.line) << why;
}

const char* const kLineKinds[] = {"telnet socket", "stdio pipe", "device pty"};

// Keys typed ahead (a line pasted into the chat, say) wait whole and in order
// for the door, on every kind of line.
TEST(LineInput, TypedAheadKeysWaitWholeAndInOrder) {
  std::string typed;
  for (int i = 0; i < 200; ++i) typed += static_cast<char>('!' + i % 90);
  for (const char* kind : kLineKinds) {
    SCOPED_TRACE(kind);
    CallerEnd caller;
    OpenCallerEnd(kind, caller);
    if (!caller.line) continue;
    ASSERT_EQ(write(caller.writeFd, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    struct pollfd p = {caller.line->InputFd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    usleep(20000);  // all of it there before the door looks
    std::string got;
    for (int c; (c = caller.line->ReadChar()) >= 0;) got += static_cast<char>(c);
    EXPECT_EQ(got, typed);
    EXPECT_FALSE(caller.line->CarrierLost());
  }
}

// Bytes read and put back come first, in front of what the line still held,
// and the two together keep within the type-ahead: the newest are lost.
TEST(LineInput, BytesPutBackComeFirstWithinTheTypeAhead) {
  CallerEnd caller;
  OpenCallerEnd("stdio pipe", caller);
  ASSERT_TRUE(caller.line);
  std::string typed;
  for (int i = 0; i < 200; ++i) typed += static_cast<char>('a' + i % 26);
  ASSERT_EQ(write(caller.writeFd, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  struct pollfd p = {caller.line->InputFd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  ASSERT_EQ(caller.line->ReadChar(), 'a');
  ASSERT_EQ(caller.line->ReadChar(), 'b');
  const std::string back = std::string(100, '#') + "ab";
  caller.line->Unread(back);
  std::string got;
  for (int c; (c = caller.line->ReadChar()) >= 0;) got += static_cast<char>(c);
  EXPECT_EQ(got, back + typed.substr(2, kTypeAheadBytes - back.size()));
}

// A caller who sends megabytes of keys and hangs up: the door, taking a key
// at a time and looking at the line before each, as it does, finds the
// caller gone as soon as the keys stop, with no more than its type-ahead
// left to read. What came beyond that is dropped, and telnet commands in it
// are still answered.
TEST(LineInput, FloodThenHangUpIsSeenAtOnceWithTheRestDropped) {
  constexpr size_t kFlood = 4 << 20;
  constexpr size_t kTypeAhead = 256;
  void (*savedPipe)(int) = signal(SIGPIPE, SIG_IGN);
  for (const char* kind : kLineKinds) {
    SCOPED_TRACE(kind);
    CallerEnd caller;
    OpenCallerEnd(kind, caller);
    if (!caller.line) continue;
    const bool telnet = caller.answerFd >= 0;
    std::string flood(kFlood, 'x');
    if (telnet) flood += "\xff\xfd\x01";  // IAC DO ECHO
    fcntl(caller.writeFd, F_SETFL, fcntl(caller.writeFd, F_GETFL) | O_NONBLOCK);

    std::atomic<bool> giveUp = false;
    std::atomic<double> doneAt = 0;
    std::thread writer([&] {
      size_t at = 0;
      while (at < flood.size() && !giveUp) {
        struct pollfd p = {caller.writeFd, POLLOUT, 0};
        poll(&p, 1, 50);
        const ssize_t n = write(caller.writeFd, flood.data() + at, std::min<size_t>(65536, flood.size() - at));
        if (n > 0) at += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN) break;
      }
      doneAt = Seconds();
      caller.hangUp();
    });

    const double until = Seconds() + 10;
    size_t keys = 0;
    bool lost = false;
    while (!(lost = caller.line->CarrierLost()) && Seconds() < until) {
      if (caller.line->ReadChar() >= 0) {
        ++keys;
        usleep(20);  // the door does something with each key
      } else {
        struct pollfd p = {caller.line->InputFd(), POLLIN, 0};
        poll(&p, 1, 10);
      }
    }
    const double lostAt = Seconds();
    giveUp = true;
    writer.join();
    EXPECT_TRUE(lost) << keys << " keys read in 10 s, and the line still there";
    if (!lost) continue;
    EXPECT_LT(lostAt - doneAt, 1.0);
    size_t left = 0;
    while (caller.line->ReadChar() >= 0) ++left;
    EXPECT_LE(left, kTypeAhead);
    EXPECT_LT(keys + left, kFlood / 4) << "most of the flood is dropped";
    if (telnet) {
      std::string answer(64, '\0');
      const ssize_t n = recv(caller.answerFd, answer.data(), answer.size(), MSG_DONTWAIT);
      EXPECT_EQ(answer.substr(0, std::max<ssize_t>(n, 0)), "\xff\xfb\x01") << "IAC WILL ECHO";
    }
  }
  signal(SIGPIPE, savedPipe);
}

TEST(LineOpen, RefusesWhatIsNotTheRightKindOfLineInOneLine) {
  ScratchDir scratch;
  scratch.Write("plain.txt", "not a line");
  const int file = open(scratch.At("plain.txt").c_str(), O_RDWR);
  ASSERT_GE(file, 0);
  const int closedFd = dup(file);
  close(closedFd);

  const struct {
    const char* what;
    std::function<std::unique_ptr<Line>(std::string*)> open;
  } cases[] = {
      {"device path missing", [](std::string* why) { return OpenDeviceLine("/nonexistent/ttyS9", why); }},
      {"device path not a tty", [](std::string* why) { return OpenDeviceLine("/dev/null", why); }},
      {"device fd closed", [&](std::string* why) { return OpenDeviceLineFd(closedFd, why); }},
      {"device fd a file", [&](std::string* why) { return OpenDeviceLineFd(file, why); }},
      {"socket fd closed", [&](std::string* why) { return OpenSocketLine(closedFd, false, why); }},
      {"socket fd a file", [&](std::string* why) { return OpenSocketLine(file, true, why); }},
      {"stdio fd closed", [&](std::string* why) { return OpenStdioLineOn(closedFd, file, why); }},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(c.open(&why), nullptr) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_EQ(why.find('\n'), std::string::npos) << c.what;
  }
  EXPECT_GE(fcntl(file, F_GETFD), 0) << "a descriptor the door was handed stays open";
  close(file);
}

}  // namespace
