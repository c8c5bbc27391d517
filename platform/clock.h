#pragma once
// Time for the door: the BIOS-style tick count and the time of day.

#include <cstdint>
#include <ctime>

/// Ticks per second of the PC BIOS clock, and ticks in one day.
constexpr double kTicksPerSecond = 1193180.0 / 65536.0;
constexpr uint32_t kTicksPerDay = 1573040;
/// Tick-seconds (ticks div 18, the door's unit of time) in one day: 87391.
constexpr int kTicksPerTickSecond = 18;
constexpr int64_t kTickSecondsPerDay = kTicksPerDay / kTicksPerTickSecond;

/// Tick-seconds from `start` to `now`, both counted from midnight: a `now`
/// below `start` lies in the next day, the clock having passed midnight.
constexpr int64_t TickSecondsBetween(int64_t start, int64_t now) {
  return (now < start ? now + kTickSecondsPerDay : now) - start;
}

struct TimeOfDay {
  int hour;    // 0-23
  int minute;  // 0-59
  int second;  // 0-59
  int millisecond = 0;  // 0-999, for waits that end on the next whole second
};

/// A descriptor put in the waits' list below as `RoomToWrite(fd)` is waited
/// on for room to write rather than for input; -1 stays "none".
constexpr int RoomToWrite(int fd) { return fd >= 0 ? -2 - fd : -1; }

/// Abstract so tests can drive time by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Ticks since local midnight, 18.2 a second, wrapping at kTicksPerDay.
  virtual uint32_t TickCount() = 0;
  /// Local wall-clock time of day.
  virtual TimeOfDay Now() = 0;
  /// Blocks until one of `fds` is readable (or hung up) or the tick count
  /// has moved on by `ticks` (at least 1), whichever comes first. `count`
  /// may be 0; a signal also ends the wait.
  virtual void WaitForInputOrTick(const int* fds, int count, int ticks = 1) = 0;
  /// Milliseconds on a clock that only moves forward, for waits shorter than
  /// a tick. Taken from the tick count unless a clock knows better.
  virtual int64_t Milliseconds() { return static_cast<int64_t>(TickCount() * 1000.0 / kTicksPerSecond); }
  /// Blocks until one of `fds` is readable (or hung up) or `milliseconds`
  /// have passed. A clock without a finer wait waits whole ticks.
  virtual void WaitForInput(const int* fds, int count, int milliseconds) {
    int ticks = static_cast<int>(milliseconds * kTicksPerSecond / 1000.0) + 1;
    WaitForInputOrTick(fds, count, ticks);
  }
};

/// The installed clock; the system clock until SetClock is called.
Clock& TheClock();
/// Installs `clock` (not owned); nullptr goes back to the system clock.
void SetClock(Clock* clock);

/// The installed clock's tick count in tick-seconds since midnight.
inline int64_t TickSecondsNow() { return TheClock().TickCount() / kTicksPerTickSecond; }

// The calendar, from the system's real-time clock whatever clock is
// installed: for stamps in files that outlive the call.

/// Seconds since 1970-01-01 UTC. Async-signal-safe.
int64_t WallClockSeconds();
/// The local date and time now.
std::tm LocalDateTimeNow();
