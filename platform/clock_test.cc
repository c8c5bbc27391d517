// The system clock's wait: input ends it, and so do room to write on a
// descriptor given as RoomToWrite and a signal; a process stopped in it past
// its deadline goes on at once. Tick-seconds counted across midnight.

#include "platform/clock.h"

#include "platform/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// How long the system clock's wait on `fds` lasts, up to 300 ms.
std::chrono::milliseconds Waited(const int* fds, int count) {
  const auto start = std::chrono::steady_clock::now();
  TheClock().WaitForInput(fds, count, 300);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST(ClockTest, TheWaitEndsOnInputOrOnRoomToWrite) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  const int input[] = {pair[0], -1};
  EXPECT_GE(Waited(input, 2), 250ms) << "nothing to read";
  const int room[] = {RoomToWrite(pair[0]), RoomToWrite(-1)};
  EXPECT_LT(Waited(room, 2), 100ms) << "an empty socket has room";

  char block[4096] = {};
  while (write(pair[0], block, sizeof block) > 0) {
  }
  EXPECT_GE(Waited(room, 1), 250ms) << "a full socket has none";
  const int other[] = {RoomToWrite(pair[0]), pair[1]};
  EXPECT_LT(Waited(other, 2), 100ms) << "input on the other end ends it";
  close(pair[0]);
  close(pair[1]);
}

// A signal that came after the door last looked, just before it began to
// wait, still ends the wait at once, however long the wait was to be. In a
// child process: the handlers stay installed.
TEST(ClockTest, ASignalJustBeforeTheWaitEndsIt) {
  EXPECT_EXIT(
      {
        InstallSignalHandlers(nullptr);
        raise(SIGTERM);
        auto start = std::chrono::steady_clock::now();
        TheClock().WaitForInput(nullptr, 0, 10000);
        const bool prompt = std::chrono::steady_clock::now() - start < 2s;
        // The wake is used up: the next wait sleeps again.
        start = std::chrono::steady_clock::now();
        TheClock().WaitForInput(nullptr, 0, 200);
        const bool sleeps = std::chrono::steady_clock::now() - start >= 150ms;
        _exit(prompt && sleeps && PendingSignal() == SIGTERM ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// True once process `pid` sleeps (its state in /proc is S), within 2 s.
bool Sleeping(pid_t pid) {
  for (int tries = 0; tries < 2000; ++tries) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    if (paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'S') return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Stopped (SIGSTOP, a debugger) in a wait and continued after its deadline,
// a process ends the wait at once, not after the time it had left when it
// stopped.
TEST(ClockTest, AWaitStoppedPastItsDeadlineEndsAsSoonAsItGoesOn) {
  struct Case {
    const char* what;
    void (*wait)();
  } cases[] = {
      {"milliseconds", [] { TheClock().WaitForInput(nullptr, 0, 600); }},
      {"ticks", [] { TheClock().WaitForInputOrTick(nullptr, 0, 11); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TheClock().Milliseconds();  // the clock made before the child needs it
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      c.wait();
      _exit(0);
    }
    ASSERT_TRUE(Sleeping(child)) << "the child never waited";
    kill(child, SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    std::this_thread::sleep_until(started + 900ms);
    kill(child, SIGCONT);
    const auto continued = std::chrono::steady_clock::now();
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_LT(std::chrono::steady_clock::now() - continued, 300ms);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST(ClockTest, TickSecondsBetweenCountsOnAcrossMidnight) {
  static_assert(kTickSecondsPerDay == 87391);
  struct Case {
    int64_t start, now, between;
  } cases[] = {
      {1000, 1000, 0},
      {1000, 1120, 120},
      {87390, 87390, 0},
      {87390, 0, 1},      // the last tick-second of a day, then midnight
      {87300, 29, 120},
      {-1, 0, 1},         // a session begun in midnight's own second
      {-61, 5, 66},       // a start moved back by a minute taken
  };
  for (const Case& c : cases)
    EXPECT_EQ(TickSecondsBetween(c.start, c.now), c.between) << c.start << " to " << c.now;
}

}  // namespace
