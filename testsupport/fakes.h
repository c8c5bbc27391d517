#pragma once
// Stand-ins for the platform seams, for tests: a caller's line that records
// what was sent, a clock driven by hand, a console with scripted keys and an
// exit that unwinds instead of ending the process.

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "serial/line.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class FakeLine final : public Line {
 public:
  std::string sent;          // every byte sent, in order
  std::deque<int> incoming;  // bytes the caller will type
  bool carrierLost = false;
  bool dtr = true;
  int dtrDrops = 0;          // times DTR went low
  struct DtrChange {
    bool on;
    uint32_t tick;  // the installed clock's tick count when it changed
  };
  std::vector<DtrChange> dtrChanges;
  int purgedOutput = 0;
  int closed = 0;
  size_t room = 0;           // what OutputRoom reports: 0 asks for the smallest pieces
  size_t unflushed = 0;      // bytes sent since the last flush
  std::function<void(std::string_view)> onSend;  // sees every send as it happens

  void Send(std::string_view bytes) override {
    sent.append(bytes);
    unflushed += bytes.size();
    if (onSend) onSend(bytes);
  }
  bool CharWaiting() override { return !incoming.empty(); }
  int ReadChar() override;
  void Unread(std::string_view bytes) override;
  bool CarrierLost() override { return carrierLost; }
  void SetDtr(bool on) override;
  void SetCarrierWatch(int) override {}
  void PurgeInput() override { incoming.clear(); }
  void PurgeOutput() override {
    ++purgedOutput;
    unflushed = 0;
  }
  void Flush() override { unflushed = 0; }
  size_t OutputRoom() override { return room; }
  int InputFd() override { return -1; }
  void Close() override { ++closed; }
  const char* Tag() override { return " (Fake)"; }
};

class FakeClock final : public Clock {
 public:
  uint32_t ticks = 0;        // the tick count now
  TimeOfDay time{12, 0, 0};  // the time of day now
  int waits = 0;             // calls of WaitForInputOrTick
  // Ticks a wait lasts at most; 0 for as long as it asks. A test whose
  // caller or sysop types between the door's passes sets it: someone at the
  // keyboard wakes a wait as surely as its deadline does.
  uint32_t longestWait = 0;
  std::function<void()> onWait;  // after each wait

  uint32_t TickCount() override { return ticks; }
  TimeOfDay Now() override { return time; }
  /// Time moves on by the ticks asked for (at most `longestWait`): nothing
  /// else would wake a test's wait.
  void WaitForInputOrTick(const int*, int, int ticks) override;
};

class FakeConsole final : public Console {
 public:
  std::deque<LocalKey> keys;  // keys the sysop will press
  int paints = 0;
  int suspends = 0;

  bool Present() override { return true; }
  void Paint(const ScreenBuffer&) override { ++paints; }
  int InputFd() override { return -1; }
  bool PeekKey(LocalKey* key) override;
  bool TakeKey(LocalKey* key) override;
  void Suspend() override { ++suspends; }
  void Resume() override {}
  void Restore() override {}
};

/// What FakeExit throws in place of ending the process.
struct ExitCalled {
  int code;
};

// Runs `step` until the door ends; returns the exit code, or -1 if it returned.
template <typename F>
int RunToExit(F step) {
  try {
    step();
  } catch (const ExitCalled& e) {
    return e.code;
  }
  return -1;
}

class FakeExit final : public ProgramExit {
 public:
  [[noreturn]] void Exit(int code) override { throw ExitCalled{code}; }
};

/// Installs fresh fakes for the life of a test and puts the real seams back after.
struct FakeSeams {
  FakeLine line;
  FakeClock clock;
  FakeConsole console;
  FakeExit exit;
  FakeSeams();
  ~FakeSeams();
};

/// The text rows 1..n of a screen buffer as plain strings (trailing blanks kept).
std::string ScreenRow(const ScreenBuffer& screen, int row);
/// The same row as the console shows it: the status line where it covers the row.
std::string ConsoleRow(const ScreenBuffer& screen, int row);
