#include "platform/clock.h"

#include "platform/signals.h"

#include <poll.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

// The tick count runs from CLOCK_MONOTONIC, anchored once to the time of day
// at start-up: setting the wall clock never makes it jump, and it still
// counts from local midnight and wraps there as the BIOS count did.
class SystemClock final : public Clock {
 public:
  SystemClock() {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    double sinceMidnight = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    startTicks_ = sinceMidnight * kTicksPerSecond;
    startMono_ = Monotonic();
  }

  uint32_t TickCount() override {
    double ticks = startTicks_ + (Monotonic() - startMono_) * kTicksPerSecond;
    // Whole ticks (never negative: both parts only grow) on an integer, so
    // that the program needs nothing from libm.
    return static_cast<uint32_t>(static_cast<uint64_t>(ticks) % kTicksPerDay);
  }

  TimeOfDay Now() override {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm local;
    localtime_r(&ts.tv_sec, &local);
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000)};
  }

  int64_t Milliseconds() override { return static_cast<int64_t>(Monotonic() * 1000.0); }

  void WaitForInputOrTick(const int* fds, int count, int ticks) override {
    const double mono = Monotonic();
    const double now = startTicks_ + (mono - startMono_) * kTicksPerSecond;
    Wait(fds, count, mono + (std::floor(now) + (ticks > 1 ? ticks : 1) - now) / kTicksPerSecond);
  }

  void WaitForInput(const int* fds, int count, int milliseconds) override {
    Wait(fds, count, Monotonic() + (milliseconds > 0 ? milliseconds / 1000.0 : 0.0));
  }

 private:
  static struct timespec Timespec(double seconds) {
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(seconds);
    // Rounded up: a wait never ends before the moment it was for.
    ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9) + 1;
    if (ts.tv_nsec >= 1000000000L) {
      ts.tv_sec += 1;
      ts.tv_nsec -= 1000000000L;
    }
    return ts;
  }

  // Waits until `deadline`, in CLOCK_MONOTONIC seconds. A process stopped
  // (SIGSTOP, a debugger) in ppoll has the call restarted with the time that
  // was left when it stopped, so a relative timeout alone would sleep that
  // long again after it goes on, however late it already is. The timer armed
  // here holds the deadline itself and is due at once if the stop ran past it.
  void Wait(const int* fds, int count, double deadline) {
    const double untilDeadline = std::max(deadline - Monotonic(), 0.0);
    struct timespec timeout = Timespec(untilDeadline);
    struct pollfd pfd[10];
    int n = 0;
    // A signal noted just before this wait began ends it at once.
    const int wake = SignalWakeFd();
    if (wake >= 0) pfd[n++] = {wake, POLLIN, 0};
    // Arming the timer again also clears an expiry left from the last wait.
    const int timer = Timer();
    const struct itimerspec due = {{0, 0}, Timespec(deadline)};
    if (timer >= 0 && timerfd_settime(timer, TFD_TIMER_ABSTIME, &due, nullptr) == 0)
      pfd[n++] = {timer, POLLIN, 0};
    for (int i = 0; i < count && n < 10; ++i) {
      if (fds[i] == -1) continue;
      pfd[n].fd = fds[i] >= 0 ? fds[i] : -2 - fds[i];
      pfd[n].events = fds[i] >= 0 ? POLLIN : POLLOUT;
      pfd[n].revents = 0;
      ++n;
    }
    if (ppoll(pfd, n, &timeout, nullptr) > 0 && wake >= 0 && (pfd[0].revents & POLLIN)) DrainSignalWakes();
  }

  // Made on first use and kept: -1 where the system has none, and the
  // relative timeout then does alone.
  int Timer() {
    if (timer_ == -2) timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    return timer_;
  }

  static double Monotonic() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
  }

  double startTicks_;  // ticks since local midnight when the door started
  double startMono_;   // CLOCK_MONOTONIC seconds at that moment
  int timer_ = -2;     // the waits' deadline timer; -2 until first made
};

SystemClock& System() {
  static SystemClock clock;
  return clock;
}

Clock* installed = nullptr;

}  // namespace

Clock& TheClock() { return installed ? *installed : System(); }

void SetClock(Clock* clock) { installed = clock; }

int64_t WallClockSeconds() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec);
}

std::tm LocalDateTimeNow() {
  const time_t now = time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}
