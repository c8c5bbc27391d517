#include "serial/adapters.h"
#include "serial/output_queue.h"
#include "serial/port_line.h"
#include "serial/serial.h"
#include "testsupport/scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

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

// What the stall hook saw; the hook is a plain function, so this is global.
struct {
  Line* line;
  int calls;
  size_t mostQueued;
  double nestedSendSeconds;
} watch;

void WatchHook() {
  ++watch.calls;
  watch.mostQueued = std::max(watch.mostQueued, PortLineQueued(watch.line));
  if (watch.calls == 1) {
    // The session's watch may print (a time warning, say) while the line is
    // stuck; that send must come straight back.
    const double start = Seconds();
    watch.line->Send(std::string(200000, 'w'));
    watch.nestedSendSeconds = Seconds() - start;
    watch.mostQueued = std::max(watch.mostQueued, PortLineQueued(watch.line));
  }
}

class LineStall : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLimit_ = SerialStallLimit();
    SerialSetStallLimit(1);
    SerialSetStallHook(WatchHook);
    watch = {};
  }
  void TearDown() override {
    SerialSetStallHook(nullptr);
    SerialSetStallLimit(savedLimit_);
  }
  int savedLimit_ = 0;
};

TEST_F(LineStall, CallerWhoNeverReadsCostsBoundedTimeAndMemory) {
  DeafCaller caller;
  ASSERT_TRUE(caller.line);
  watch.line = caller.line.get();

  const double start = Seconds();
  caller.line->Send(std::string(4 << 20, 'x'));
  const double took = Seconds() - start;

  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 2.5);
  EXPECT_GE(watch.calls, 5);  // about once a tick
  EXPECT_LT(watch.nestedSendSeconds, 0.2);
  EXPECT_LE(watch.mostQueued, kOutputQueueCapacity);
  EXPECT_GT(watch.mostQueued, 0u);
  EXPECT_TRUE(caller.line->CarrierLost());
  EXPECT_EQ(PortLineQueued(caller.line.get()), 0u);

  const double closing = Seconds();
  caller.line->Close();
  EXPECT_LT(Seconds() - closing, 0.1);  // nothing left to drain on a lost line
}

TEST_F(LineStall, PurgeOutputDropsWhatTheLineHasNotTaken) {
  DeafCaller caller;
  ASSERT_TRUE(caller.line);
  watch.line = caller.line.get();
  for (int i = 0; i < 10000 && PortLineQueued(caller.line.get()) == 0; ++i)
    caller.line->Send(std::string(1024, 'a'));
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
  EXPECT_GT(got.size(), 0u);
  EXPECT_EQ(got.find("MARK"), std::string::npos);
  EXPECT_FALSE(caller.line->CarrierLost());
}

// The goodbye screen is usually still queued when the door ends: Close must
// deliver it to a caller who reads late, not drop it.
TEST(LineClose, DeliversWhatIsQueuedToACallerWhoReadsLate) {
  DeafCaller caller;
  ASSERT_TRUE(caller.line);
  for (int i = 0; i < 10000 && PortLineQueued(caller.line.get()) == 0; ++i)
    caller.line->Send(std::string(1024, 'a'));
  caller.line->Send("BYE");
  ASSERT_GT(PortLineQueued(caller.line.get()), 0u);

  std::string got;
  std::thread reader([&] {
    usleep(100000);
    char buffer[65536];
    const double until = Seconds() + 3;
    while (!got.ends_with("BYE")) {
      if (Seconds() > until) break;
      const ssize_t n = recv(caller.peer, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
      else usleep(1000);
    }
  });
  const double start = Seconds();
  caller.line->Close();
  const double took = Seconds() - start;
  reader.join();
  EXPECT_TRUE(got.ends_with("BYE")) << got.size() << " bytes came";
  EXPECT_LT(took, 1.0);
}

// A caller who is still there but reads nothing must not hold up the end of
// the door for long.
TEST(LineClose, GivesUpOnACallerWhoTakesNothing) {
  DeafCaller caller;
  ASSERT_TRUE(caller.line);
  for (int i = 0; i < 10000 && PortLineQueued(caller.line.get()) == 0; ++i)
    caller.line->Send(std::string(1024, 'a'));
  ASSERT_GT(PortLineQueued(caller.line.get()), 0u);
  const double start = Seconds();
  caller.line->Close();
  const double took = Seconds() - start;
  EXPECT_GE(took, 0.4);
  EXPECT_LT(took, 1.0);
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
