#pragma once
// A hand-driven clock that keeps milliseconds, for tests of waits finer than
// a tick: its ticks and time of day follow the milliseconds, and a wait moves
// time on by exactly what it asked for.

#include "platform/clock.h"

#include <cmath>
#include <functional>

class FineClock final : public Clock {
 public:
  int64_t ms = 0;                // milliseconds since the test began
  // The time of day at ms 0, in seconds since midnight. Midnight is where a
  // fresh FakeClock's tick count stands, so a door opened on one can go on
  // with this clock without a jump in its session time. Tests stay clear of
  // the next midnight: the tick count does not wrap.
  int startSecond = 0;
  int waits = 0;                 // waits of either kind
  std::function<void()> onWait;  // after each wait: a test's chance to type at a set time

  uint32_t TickCount() override { return TicksAt(ms); }
  TimeOfDay Now() override {
    int64_t day = (startSecond * int64_t{1000} + ms) % (int64_t{86400} * 1000);
    return TimeOfDay{static_cast<int>(day / 3600000), static_cast<int>(day / 60000 % 60),
                     static_cast<int>(day / 1000 % 60), static_cast<int>(day % 1000)};
  }
  int64_t Milliseconds() override { return ms; }
  // To the moment the tick count has moved on by `ticks`.
  void WaitForInputOrTick(const int*, int, int ticks) override {
    uint32_t target = TickCount() + static_cast<uint32_t>(ticks > 1 ? ticks : 1);
    ms = static_cast<int64_t>((target - startSecond * kTicksPerSecond) * 1000.0 / kTicksPerSecond);
    while (TicksAt(ms) < target) ++ms;
    Waited();
  }
  void WaitForInput(const int*, int, int milliseconds) override {
    if (milliseconds > 0) ms += milliseconds;
    Waited();
  }

 private:
  uint32_t TicksAt(int64_t at) const {
    return static_cast<uint32_t>(std::floor(startSecond * kTicksPerSecond + at * kTicksPerSecond / 1000.0));
  }
  void Waited() {
    ++waits;
    if (onWait) onWait();
  }
};
