// The session as the caller and the sysop live it, driven by the fake clock:
// door open and close, the idle limit, the time limit, the sysop's keys.

#include "door/dropfile.h"
#include "door/keys.h"
#include "door/session.h"
#include "door/statusline.h"
#include "door/tables.h"
#include "door/timecheck.h"
#include "doorio/output.h"
#include "platform/screen.h"
#include "serial/adapters.h"
#include "serial/serial.h"
#include "testsupport/fakes.h"
#include "testsupport/test_door.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kAltR = 19, kAltX = 45, kAltH = 35, kAltC = 46, kAltJ = 36;
constexpr int kAltMinus = 130, kAltEquals = 131;

LocalKey Alt(int scan) { return LocalKey{0, static_cast<uint8_t>(scan), true}; }
LocalKey Char(char c) { return LocalKey{static_cast<uint8_t>(c), 0, false}; }

int chats = 0;
void CountChat() { ++chats; }

class SessionTest : public ::testing::Test {
 protected:
  // Opens the door for a caller with `minutes` left, on the fake line when
  // `remote`, at tick-second `second` of the day.
  void Open(const std::string& minutes, bool remote = true, uint32_t second = 1000) {
    seams.clock.ticks = second * 18;
    chats = 0;
    OpenTestDoor(seams, {.name = "Ada Lovelace", .baud = "38400 Baud", .port = remote ? "1" : "0", .graphics = "1",
                         .minutes = minutes});
    SetSysopChatHook(CountChat);
  }
  void TearDown() override { CloseTestDoor(); }
  uint32_t Second() const { return seams.clock.ticks / 18; }
  // Waits for a key that never comes until the door ends: the tick-seconds
  // from the start of the wait to the idle warning's bell and to the hang-up.
  std::pair<uint32_t, uint32_t> IdleUntilHungUp() {
    const uint32_t start = Second();
    uint32_t bellAt = 0, hangUpAt = 0;
    seams.line.onSend = [&](std::string_view bytes) {
      if (bytes == "\a") bellAt = Second();
      if (bytes.find("Hanging Up...") != std::string_view::npos) hangUpAt = Second();
    };
    EXPECT_EQ(RunToExit([] { DoorGetKey(); }), 0);
    seams.line.onSend = nullptr;
    return {bellAt - start, hangUpAt - start};
  }
  // The status line is read where the sysop sees it, over the caller's rows.
  std::string Row(int row) const { return ConsoleRow(VideoMemory(), row); }

  FakeSeams seams;
};

TEST_F(SessionTest, OpenDrawsTheStatusLineAndCountsDown) {
  Open("180");
  EXPECT_EQ(Row(24).substr(0, 20), " The Zendral v1.00b ");
  EXPECT_EQ(Row(24).substr(65, 15), " (ANSI)  (LNX) ") << Row(24);
  EXPECT_EQ(Row(25).substr(1, 12), "Ada Lovelace");
  EXPECT_EQ(Row(25).substr(41, 19), "38400 Baud (Fake)  ");
  EXPECT_EQ(Row(25).substr(71), " 180 min.") << "the last blank runs past column 80";
  EXPECT_EQ(ShownRow(VideoMemory(), 25)[0].attr, 27);
  EXPECT_EQ(seams.line.sent, "");
  for (int row : {24, 25})
    EXPECT_EQ(ScreenRow(VideoMemory(), row), std::string(80, ' ')) << "the caller's row " << row << " stays clear";

  seams.clock.ticks += 60 * 18;
  DoorPrint("x");
  EXPECT_EQ(Row(25).substr(71), " 179 min.");
}

// The caller's screen has 25 rows; the status line lies over the last two on
// the console only. A yes/no answer on row 23 ends in a line break that must
// scroll nothing, as it scrolls nothing on the caller's terminal.
TEST_F(SessionTest, TheStatusLineLiesOverTheCallersLastRowsWithoutTakingThem) {
  Open("180");
  DoorPrint("top");
  DoorLocate(23, 1);
  DoorPrintLine("Quit Game? [y/N] NO");
  EXPECT_EQ(Row(1).substr(0, 3), "top") << "nothing scrolled";
  EXPECT_EQ(Row(23).substr(0, 19), "Quit Game? [y/N] NO");
  EXPECT_EQ(VideoMemory().cursorRow, 24);
  DoorPrint("caller's row 24");
  EXPECT_EQ(ScreenRow(VideoMemory(), 24).substr(0, 15), "caller's row 24");
  EXPECT_EQ(Row(24).substr(0, 20), " The Zendral v1.00b ") << "the console shows the status line there";

  // With the status line off the console shows the caller's rows 24 and 25.
  OpenTestDoor(seams, {}, [](DoorTables& t) { t.settings[kStatusLineShown] = 0; });
  DoorLocate(24, 1);
  DoorPrint("caller's row 24\r\ncaller's row 25");
  seams.clock.ticks += 60 * 18;
  DoorPrint("");
  EXPECT_EQ(Row(24).substr(0, 15), "caller's row 24");
  EXPECT_EQ(Row(25), "caller's row 25" + std::string(65, ' '));
}

TEST_F(SessionTest, LocalModeShowsLocalModeAndClosesWithAClearScreen) {
  Open("180", false);
  EXPECT_EQ(Row(25).substr(41, 10), "Local Mode");
  DoorPrint("hello");
  EXPECT_EQ(RunToExit([] { DoorClose(); }), 0);
  EXPECT_EQ(Row(1), std::string(80, ' '));
  EXPECT_EQ(Row(25), std::string(80, ' ')) << "the status line goes with the rest";
  EXPECT_EQ(seams.line.closed, 0) << "no port to close";
}

TEST_F(SessionTest, CloseResetsTheCallersColoursAndReleasesTheLine) {
  Open("180");
  EXPECT_EQ(RunToExit([] { DoorClose(); }), 0);
  EXPECT_EQ(seams.line.sent, "\x1b[0m");
  EXPECT_NE(Row(25).find("  Returning to BBS..."), std::string::npos);
  EXPECT_EQ(Row(25).find("Returning"), 30u) << "centred from column 29";
  EXPECT_EQ(seams.line.dtrDrops, 0) << "only a hang-up drops DTR";
}

TEST_F(SessionTest, IdleCallerIsWarnedOnceThenHungUp) {
  Open("180");
  EXPECT_EQ(IdleUntilHungUp(), std::make_pair(91u, 121u));
  const std::string& sent = seams.line.sent;
  EXPECT_EQ(sent.find("\a\r\n\r\n**** Warning - User inactivity timeout in 30 seconds.\x1b[K\r\n"), 0u) << sent;
  EXPECT_EQ(sent.find("Warning - User"), sent.rfind("Warning - User")) << "warned once";
  EXPECT_NE(sent.find("\r\n**** User inactivity timeout, Hanging Up...\x1b[K\r\n"), std::string::npos);
  EXPECT_EQ(seams.line.dtrDrops, 1);
  EXPECT_TRUE(seams.line.dtr) << "DTR back up before the door ends";
  // 121 tick-seconds of waiting, then 54 + 55 ticks of pauses: a wait with
  // nothing to do sleeps to the next tick-second instead of waking every tick.
  EXPECT_LT(seams.clock.waits, 121 + 54 + 55 + 10);
  EXPECT_NE(Row(25).find("Returning to BBS"), std::string::npos);
}

TEST_F(SessionTest, AKeyBetweenWarningAndTimeOutEndsTheWaitAndTheNextOneWarnsAgain) {
  Open("180");
  int bells = 0;
  uint32_t start = Second();
  seams.line.onSend = [&](std::string_view bytes) {
    if (bytes == "\a" && ++bells == 1) seams.line.incoming.push_back('k');
  };
  EXPECT_EQ(DoorGetKey(), "k");
  EXPECT_EQ(Second() - start, 91u);
  start = Second();
  EXPECT_EQ(RunToExit([] { DoorGetKey(); }), 0);
  EXPECT_EQ(bells, 2);
}

TEST_F(SessionTest, IdleTimeAcrossMidnightIsMeasuredWithTheDayAdded) {
  Open("180", true, 87391 - 50);
  uint32_t bellTicks = 0;
  seams.line.onSend = [&](std::string_view bytes) {
    if (bytes == "\a") bellTicks = seams.clock.ticks;
  };
  EXPECT_EQ(RunToExit([] { DoorGetKey(); }), 0);
  // 91 tick-seconds after the start: 50 before midnight, 41 after.
  EXPECT_EQ(bellTicks / 18, 41u);
  EXPECT_NE(seams.line.sent.find("Hanging Up"), std::string::npos);
  EXPECT_EQ(seams.line.sent.find("Time Limit"), std::string::npos) << "the session clock did not jump";
}

// A waiting door sleeps from one thing due to the next: the status line's
// minute, the idle warning and time-out, the low-time warning, the limit,
// midnight. Each wake is at the start of the tick-second it is due in (the
// other tests hold what it then does), and there are no others.
TEST_F(SessionTest, AWaitingDoorWakesOnlyWhenSomethingIsDue) {
  struct Case {
    const char* what;
    const char* minutes;
    int statusShown;
    uint32_t second;                // tick-second of the day the wait begins
    std::vector<int64_t> wakes;     // tick-seconds into the wait
    const char* end;                // what ends it
    bool headless = false;          // no console, no watcher
  } cases[] = {
      {"minutes, idle warning, idle limit", "180", 1, 1000, {60, 91, 120, 121}, "Hanging Up"},
      {"no status line: only the idle limit", "180", 0, 1000, {91, 121}, "Hanging Up"},
      {"a status line nobody sees", "180", 1, 1000, {91, 121}, "Hanging Up", true},
      {"a minute turning, then the limit", "2", 1, 1000, {60, 91, 119}, "Time Limit"},
      {"the low-time warning", "3", 0, 1000, {60, 91, 121}, "Hanging Up"},
      {"midnight", "180", 1, 87391 - 30, {30, 60, 91, 120, 121}, "Hanging Up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.minutes, true, c.second);
    DoorSettings[kStatusLineShown] = c.statusShown;
    if (c.headless) SetConsole(nullptr);
    std::vector<int64_t> wakes;
    bool ended = false;
    seams.clock.onWait = [&] {
      if (!ended) wakes.push_back(TickSecondsBetween(c.second, Second()));
    };
    seams.line.onSend = [&](std::string_view bytes) {
      if (bytes.find(c.end) != std::string_view::npos) ended = true;
    };
    EXPECT_EQ(RunToExit([] { DoorGetKey(); }), 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(wakes, c.wakes);
    SetConsole(&seams.console);
    seams.clock.onWait = nullptr;
    seams.line.onSend = nullptr;
  }
}

// A door stopped while it waits (SIGSTOP, a debugger) finds the clock far on
// when its wait ends: it acts at once on what is due by then, and gives no
// idle warning that could only name seconds already gone.
TEST_F(SessionTest, AWaitThatEndsLateActsAtOnceOnWhatIsDueThen) {
  struct Case {
    const char* what;
    const char* minutes;
    uint32_t wokeAt;      // tick-seconds into the wait when the first wait ends
    const char* warning;  // the idle warning's count, or null for none
    const char* end;
    int waits;            // waits up to the end
  } cases[] = {
      {"past the idle limit", "180", 150, nullptr, "Hanging Up", 1},
      {"at the idle limit", "180", 120, "1 second.", "Hanging Up", 2},
      {"past the time limit", "2", 150, nullptr, "Time Limit", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.minutes);
    seams.clock.waits = 0;
    const uint32_t start = seams.clock.ticks;
    int waitsToEnd = 0;
    seams.clock.onWait = [&] {
      if (seams.clock.waits == 1) seams.clock.ticks = start + c.wokeAt * 18;
    };
    seams.line.onSend = [&](std::string_view bytes) {
      if (waitsToEnd == 0 && bytes.find(c.end) != std::string_view::npos) waitsToEnd = seams.clock.waits;
    };
    EXPECT_EQ(RunToExit([] { DoorGetKey(); }), 0);
    EXPECT_EQ(waitsToEnd, c.waits);
    const std::string warning = std::string("timeout in ") + (c.warning ? c.warning : "");
    EXPECT_EQ(seams.line.sent.find(warning) != std::string::npos, c.warning != nullptr) << seams.line.sent;
    seams.clock.onWait = nullptr;
    seams.line.onSend = nullptr;
    CloseTestDoor();
  }
}

// A pause ends by the clock, not by counting its own wakes.
TEST_F(SessionTest, APauseStoppedPartWayEndsOnceItsTimeHasPassed) {
  Open("180");
  seams.clock.waits = 0;
  seams.clock.onWait = [&] {
    if (seams.clock.waits == 1) seams.clock.ticks += 100;
  };
  WaitTicks(54);
  EXPECT_EQ(seams.clock.waits, 1);
}

TEST_F(SessionTest, AWaitNeverSleepsOnInputTheLineAlreadyHolds) {
  // The carrier check reads the caller's bytes into the line's queue: a key
  // that arrived as the door began to wait is taken without sleeping first.
  Open("180");
  DoorSettings[kWatchCarrier] = 1;
  seams.line.incoming.push_back(' ');
  const int waits = seams.clock.waits;
  ReleaseTimeSlice(60);
  EXPECT_EQ(seams.clock.waits, waits);
  EXPECT_EQ(DoorGetKey(), " ");
  EXPECT_EQ(seams.clock.waits, waits);
}

// A caller's line that never runs dry: bytes that make no key (reports and
// keys the door has no use for, a sequence too long to be a cursor key),
// a tick passing for every 64 of them, as at a line's speed. Past `dryAt`
// ticks it has no more, so that a door that would read it without end still
// comes back to the test, late.
class FloodLine final : public Line {
 public:
  FloodLine(FakeClock& clock, uint32_t dryAt) : clock_(clock), dryAt_(dryAt) {}
  bool carrierLost = false;
  std::function<void()> onTick;                  // after each tick the bytes take
  std::function<void()> onCarrierLook;           // as the door looks at the carrier
  std::function<void(std::string_view)> onSend;  // sees every send

  void Send(std::string_view bytes) override {
    if (onSend) onSend(bytes);
  }
  bool CharWaiting() override { return clock_.ticks < dryAt_; }
  int ReadChar() override {
    static const std::string kFlood = "\x1b[I\x1b[O\x1b[15~\x1b[M !!\x1b[<0;10;5M\x1b[200~\x1b[1;" +
                                      std::string(40, '5') + "A";
    if (!CharWaiting()) return -1;
    const unsigned char c = kFlood[read_++ % kFlood.size()];
    if (read_ % 64 == 0) {
      ++clock_.ticks;
      if (onTick) onTick();
    }
    return c;
  }
  void Unread(std::string_view) override {}
  bool CarrierLost() override {
    if (onCarrierLook) onCarrierLook();
    return carrierLost;
  }
  void SetDtr(bool) override {}
  void SetCarrierWatch(int) override {}
  void PurgeInput() override {}
  void PurgeOutput() override {}
  void Flush() override {}
  int InputFd() override { return -1; }
  void Close() override {}
  const char* Tag() override { return " (Flood)"; }

 private:
  FakeClock& clock_;
  uint32_t dryAt_;
  uint64_t read_ = 0;
};

// A key wait reads at most a type-ahead's worth of the caller's bytes at a
// look, so a flood that makes no key still leaves it its turn: the idle
// limit, the time limit, a lost carrier and the sysop's keys all end the
// call when they would on a quiet line.
TEST_F(SessionTest, AFloodThatMakesNoKeyKeepsNothingFromTheWait) {
  const struct {
    const char* what;
    const char* minutes;
    bool carrierGoes, sysopHangsUp;  // ten tick-seconds into the wait
    uint32_t warnedAt;               // the idle warning's bell, 0 for none looked for
    uint32_t due, pause;             // the end's tick-second into the wait, and the pauses after
  } cases[] = {
      {"the idle limit", "180", false, false, 91, 121, 7},  // 54 and 55 ticks
      {"the time limit", "1", false, false, 0, 59, 4},      // the hang-up's 55 ticks
      {"a lost carrier", "180", true, false, 0, 10, 2},     // the message's 18 ticks
      {"Alt-H", "180", false, true, 0, 10, 4},              // the hang-up's 55 ticks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.minutes);
    const uint32_t start = Second();
    FloodLine flood(seams.clock, (start + 600) * 18);
    SerialAttach(&flood);
    uint32_t bellAt = 0;
    flood.onSend = [&](std::string_view bytes) {
      if (bytes == "\a" && bellAt == 0) bellAt = Second() - start;
    };
    // The sysop's key comes as the door looks at the carrier, just before
    // it looks at the sysop's keys (one that came while it reads the line is
    // any local key to the wait's next look, an Alt key's meaning lost).
    bool keyDue = false, tenSeconds = false;
    flood.onTick = [&] {
      if (tenSeconds || Second() - start < 10) return;
      tenSeconds = true;
      flood.carrierLost = c.carrierGoes;
      keyDue = c.sysopHangsUp;
    };
    flood.onCarrierLook = [&] {
      if (keyDue) seams.console.keys.push_back(Alt(kAltH));
      keyDue = false;
    };
    EXPECT_EQ(RunToExit([] { DoorGetKey(); }), 0);
    EXPECT_GE(Second() - start, c.due);
    EXPECT_LE(Second() - start, c.due + c.pause);
    if (c.warnedAt != 0) {
      EXPECT_EQ(bellAt, c.warnedAt);
    }
  }
}

// Output waits for the door's next wait and no longer: every kind of wait
// puts what was sent on the line before it sleeps.
TEST_F(SessionTest, EveryKindOfWaitSendsWhatWasQueuedBeforeItSleeps) {
  Open("180");
  const struct {
    const char* what;
    void (*wait)();
  } cases[] = {
      {"ticks", [] { WaitTicks(3); }},
      {"a sleep", [] { SleepUntil(TheClock().Milliseconds() + 300); }},
      {"a time slice", [] { ReleaseTimeSlice(1); }},
      {"a key", [] { DoorGetKey(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int waits = 0, sleptOnOutput = 0;
    seams.clock.onWait = [&] {
      ++waits;
      if (seams.line.unflushed > 0) ++sleptOnOutput;
      seams.line.incoming.push_back('k');
    };
    DoorSendRemote("\x1b[20;17H");
    DoorSendRemote("00");
    c.wait();
    EXPECT_GT(waits, 0);
    EXPECT_EQ(sleptOnOutput, 0);
    seams.line.incoming.clear();
  }
  seams.clock.onWait = nullptr;
}

std::vector<int64_t> hookRuns;
int64_t RunAndAskAgainIn300Ms() {
  hookRuns.push_back(TheClock().Milliseconds());
  return hookRuns.back() + 300;
}

TEST_F(SessionTest, AWaitHookRunsByItsDeadlineAndTheIdleLimitStandsAsItWas) {
  Open("180");
  hookRuns.clear();
  SetWaitHook(RunAndAskAgainIn300Ms);
  EXPECT_EQ(IdleUntilHungUp(), std::make_pair(91u, 121u));
  ASSERT_GE(hookRuns.size(), 121u * 3);
  int64_t longest = 0;
  for (size_t i = 1; i < hookRuns.size(); ++i) longest = std::max(longest, hookRuns[i] - hookRuns[i - 1]);
  EXPECT_LE(longest, 300 + 55) << "the fake clock's waits end on whole ticks";
  // The hook's wakes and the tick-second ones, no more: nothing spins.
  EXPECT_LT(seams.clock.waits, 121 * 5 + 54 + 55 + 10);
}

// A limit shorter than the usual warning's 30 seconds warns at once and
// names the seconds there really are.
TEST_F(SessionTest, AShortIdleLimitsWarningNamesTheSecondsLeft) {
  struct Case {
    int limit;
    const char* warning;
  };
  for (const Case& c : {Case{31, "in 30 seconds."}, Case{20, "in 20 seconds."}, Case{1, "in 1 second."}}) {
    seams.clock.ticks = 1000 * 18;
    OpenTestDoor(seams, {}, [&](DoorTables& t) { t.settings[kIdleTimeout] = static_cast<int16_t>(c.limit); });
    std::pair<uint32_t, uint32_t> times = IdleUntilHungUp();
    EXPECT_EQ(times.second, static_cast<uint32_t>(c.limit + 1)) << c.limit;
    const std::string& sent = seams.line.sent;
    EXPECT_NE(sent.find(std::string("User inactivity timeout ") + c.warning + "\x1b[K\r\n"), std::string::npos)
        << c.limit << ": " << sent;
    CloseTestDoor();
  }
}

TEST_F(SessionTest, LowTimeWarningOnceAndAgainAfterAGivenMinute) {
  Open("3");
  auto warnings = [&] {
    size_t n = 0;
    for (size_t at = 0; (at = seams.line.sent.find("Less than 2 minutes", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  // 180 tick-seconds; the first display shows the full 3 minutes.
  seams.clock.ticks += 58 * 18;  // 121 left (the start is one second back)
  DoorPrint("");
  EXPECT_EQ(warnings(), 0u);
  seams.clock.ticks += 2 * 18;  // 119 left
  DoorPrint("");
  EXPECT_EQ(warnings(), 1u);
  EXPECT_EQ(seams.line.sent.find("\a\r\n\r\n**** Warning: Less than 2 minutes remaining this call.\x1b[K\r\n\r\n"),
            0u);
  seams.clock.ticks += 18;
  DoorPrint("");
  EXPECT_EQ(warnings(), 1u) << "once";
  GiveMinute();  // 178 left: armed again
  DoorPrint("");
  EXPECT_EQ(warnings(), 1u);
  seams.clock.ticks += 60 * 18;  // 118 left
  DoorPrint("");
  EXPECT_EQ(warnings(), 2u);
}

TEST_F(SessionTest, TimeLimitMarksTheStatusLineTellsTheCallerAndHangsUp) {
  Open("1");
  seams.clock.ticks += 60 * 18;
  EXPECT_EQ(RunToExit([] { DoorPrint("late"); }), 0);
  EXPECT_NE(seams.line.sent.find("\a\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\x1b[K\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(Row(24).substr(69, 10), "Exceeded  ");
  EXPECT_EQ(seams.line.dtrDrops, 1);
}

// The call ends at the first tick of the tick-second the limit runs out in,
// and not a tick before. A call of one minute opened at tick-second 1000 is
// charged that opening second whole, so its last tick-second is 1058.
TEST_F(SessionTest, TimeLimitEndsOnTheTickItRunsOut) {
  Open("1");
  seams.clock.ticks = 1059 * 18 - 1;
  EXPECT_EQ(RunToExit([] { DoorPrint("in time"); }), -1) << "the last tick of the last second";
  EXPECT_EQ(seams.line.sent.find("Time Limit Exceeded"), std::string::npos);
  seams.clock.ticks += 1;
  EXPECT_EQ(RunToExit([] { DoorPrint("late"); }), 0) << "the first tick past the limit";
  EXPECT_NE(seams.line.sent.find("Time Limit Exceeded"), std::string::npos);
}

// A call that begins in the first second after midnight is held to its limit too.
TEST_F(SessionTest, TimeLimitHoldsForACallBegunJustAfterMidnight) {
  Open("1", true, 0);
  seams.clock.ticks += 60 * 18;
  EXPECT_EQ(RunToExit([] { DoorPrint("late"); }), 0);
  EXPECT_NE(seams.line.sent.find("Time Limit Exceeded"), std::string::npos);
}

TEST_F(SessionTest, NoMinutesEndsTheCallAtOnce) {
  for (const char* minutes : {"0", "", "none"}) {
    EXPECT_EQ(RunToExit([&] { Open(minutes); }), 0) << '"' << minutes << '"';
    EXPECT_NE(seams.line.sent.find("Time Limit Exceeded"), std::string::npos);
    seams.line.sent.clear();
  }
}

TEST_F(SessionTest, TakenMinuteWithLittleLeftEndsAtTheNextCheck) {
  Open("1");
  seams.clock.ticks += 30 * 18;  // 29 left
  DoorPrint("");
  seams.console.keys.push_back(Alt(kAltMinus));
  EXPECT_EQ(RunToExit([] { DoorGetKey(); }), 0);
  EXPECT_NE(seams.line.sent.find("Time Limit Exceeded"), std::string::npos);
}

TEST_F(SessionTest, SysopKeysFollowTheirSettings) {
  struct Case {
    const char* what;
    LocalKey key;
    int setting, value;  // a DoorSettings entry to change first (0: none)
    bool ends;
    int dtrDrops;
  } cases[] = {
      {"Alt-R ends", Alt(kAltR), 0, 0, true, 0},
      {"Alt-X ends", Alt(kAltX), 0, 0, true, 0},
      {"Alt-R off", Alt(kAltR), kExitKeysOn, 0, false, 0},
      {"Alt-X off", Alt(kAltX), kExitKeysOn, 0, false, 0},
      {"Alt-H hangs up", Alt(kAltH), kExitKeysOn, 0, true, 1},
      {"other Alt key dropped", Alt(30), 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    Open("180");
    if (c.setting) DoorSettings[c.setting] = static_cast<int16_t>(c.value);
    seams.console.keys = {c.key, Char('z')};
    int code = RunToExit([&] { EXPECT_EQ(DoorGetKey(), "z") << c.what; });
    EXPECT_EQ(code, c.ends ? 0 : -1) << c.what;
    EXPECT_EQ(seams.line.dtrDrops, c.dtrDrops) << c.what;
    if (c.dtrDrops) {
      EXPECT_NE(Row(25).find("Returning"), std::string::npos);
    }
    seams.line.dtrDrops = 0;
  }
}

TEST_F(SessionTest, MinuteKeysOnlyWhileAllowedAndTheClockRuns) {
  struct Case {
    int key, minuteKeysOn, clockRunning;
    int minutesAfter;
  } cases[] = {
      {kAltMinus, 1, 1, 179},
      // A second into the session: the minute given must not look like midnight.
      {kAltEquals, 1, 1, 181},
      {kAltMinus, 0, 1, 180},
      {kAltEquals, 1, 0, 180},
  };
  for (const Case& c : cases) {
    Open("180");
    DoorSettings[kMinuteKeysOn] = static_cast<int16_t>(c.minuteKeysOn);
    DoorSettings[kClockRunning] = static_cast<int16_t>(c.clockRunning);
    seams.console.keys = {Alt(c.key), Char('z')};
    EXPECT_EQ(DoorGetKey(), "z");
    EXPECT_EQ(MinutesLeft(), c.minutesAfter) << c.key << " " << c.minuteKeysOn << " " << c.clockRunning;
  }
}

TEST_F(SessionTest, ChatStartsOnAltCUnlessOneRuns) {
  Open("180");
  seams.console.keys = {Alt(kAltC), Char('z')};
  EXPECT_EQ(DoorGetKey(), "z");
  EXPECT_EQ(chats, 1);
  DoorSettings[kChatRunning] = 1;
  seams.console.keys = {Alt(kAltC), Char('z')};
  EXPECT_EQ(DoorGetKey(), "z");
  EXPECT_EQ(chats, 1);
}

TEST_F(SessionTest, LocalKeyWinsOverTheCallersByte) {
  Open("180");
  seams.line.incoming = {'c'};
  seams.console.keys = {Char('s'), LocalKey{0, 72, false}};
  EXPECT_EQ(DoorGetKey(), "s");
  EXPECT_EQ(DoorGetKey(), std::string("\0\x48", 2)) << "cursor up as 0 and its scan code";
  EXPECT_EQ(DoorGetKey(), "c");
}

TEST_F(SessionTest, CarrierLossEndsWithAStatusMessageAndNothingSent) {
  Open("180");
  seams.line.carrierLost = true;
  EXPECT_EQ(RunToExit([] { DoorGetKey(); }), 0);
  EXPECT_EQ(seams.line.sent, "\x1b[0m") << "only the close's reset, which the line drops";
  EXPECT_EQ(seams.line.dtrDrops, 0);
}

// A modem only hangs up on a DTR drop it has time to see: the line stays low
// for the hang-up's ticks, on the door's own clock, and comes back up after.
TEST_F(SessionTest, HangUpHoldsDtrLowForItsTicks) {
  Open("180");
  const int ticks = DoorSettings[kHangUpDtrTicks];
  ASSERT_GT(ticks, 0);
  seams.console.keys = {Alt(kAltH)};
  EXPECT_EQ(RunToExit([] { SysopKeyPoll(); }), 0);
  const auto& changes = seams.line.dtrChanges;
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_FALSE(changes[0].on);
  EXPECT_TRUE(changes[1].on);
  EXPECT_EQ(changes[1].tick - changes[0].tick, static_cast<uint32_t>(ticks));
}

TEST_F(SessionTest, HangUpKeyWinsOverACarrierLossSeenInTheSamePass) {
  Open("180");
  seams.line.carrierLost = true;
  seams.console.keys = {Alt(kAltH)};
  EXPECT_EQ(RunToExit([] { SysopKeyPoll(); }), 0);
  EXPECT_EQ(seams.line.dtrDrops, 1);
}

TEST_F(SessionTest, ChatTimeIsGivenBackWholeMinutes) {
  Open("10");
  seams.clock.ticks += 90 * 18;  // 8.5 minutes left: shown as 9
  PauseClock();
  DoorPrint("");
  EXPECT_EQ(Row(25).substr(71), " Paused  ");
  seams.clock.ticks += 300 * 18;
  ResumeClock();
  EXPECT_EQ(MinutesLeft(), 9);
  EXPECT_EQ(Row(25).substr(71), " 9 min.  ");
}

// Session time that runs on by 15 s at every look at the clock, while the
// milliseconds (by which a stalled line is given up) keep to real time.
class RushingClock final : public Clock {
 public:
  uint32_t ticks = 0;
  uint32_t TickCount() override { return ticks += 15 * 18; }
  TimeOfDay Now() override { return TimeOfDay{12, 0, 0}; }
  void WaitForInputOrTick(const int*, int, int) override {}
  int64_t Milliseconds() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

// A caller who stops reading holds a send up; the time limit still ends the
// call while it waits, long before the line itself would be given up.
TEST_F(SessionTest, TimeLimitEndsACallWhoseSendWaitsOnAStalledLine) {
  Open("1");
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::string why;
  std::unique_ptr<Line> line = OpenSocketLine(fds[0], false, &why);
  ASSERT_TRUE(line) << why;
  SerialAttach(line.get());
  SerialSetStallLimit(5);
  RushingClock clock;
  clock.ticks = seams.clock.ticks;
  SetClock(&clock);
  EXPECT_EQ(RunToExit([] { DoorSendRemote(std::string(4 << 20, 'x')); }), 0);
  EXPECT_EQ(Row(24).substr(69, 10), "Exceeded  ");
  SetClock(&seams.clock);
  line->Close();
  close(fds[0]);
  close(fds[1]);
}

TEST_F(SessionTest, StatusWriteNeverMovesTheTerminalCursorNorReachesTheCaller) {
  Open("180");
  DoorLocate(25, 1);
  DoorPrint("caller's own row 25");
  DoorLocate(5, 7);
  seams.line.sent.clear();
  StatusMessage("  Returning to BBS...");
  EXPECT_EQ(Row(25).find("  Returning to BBS..."), 28u);
  EXPECT_EQ(ScreenRow(VideoMemory(), 25).substr(0, 19), "caller's own row 25") << "the caller's cells stay";
  EXPECT_EQ(VideoMemory().cursorRow, 5);
  EXPECT_EQ(VideoMemory().cursorColumn, 7);
  EXPECT_EQ(seams.line.sent, "");
  StatusWrite("abc", 25, 79, 27);
  EXPECT_EQ(Row(25).substr(78), "ab");
}

TEST(StatusTitleTest, TagsByGraphicsTextAndHost) {
  struct Case {
    const char* graphics;
    int host;
    std::string graphicsTag, hostTag;  // columns 66-72 and 74-79
  } cases[] = {
      {"0", kHostLinux, "(ASCII)", " (LNX)"},   {"1", kHostWindows, " (ANSI)", " (WIN)"},
      {"2", kHostDos, "  (AVT)", " (DOS)"},     {"3", kHostOs2, "  (AVT)", "(OS/2)"},
      {"", kHostDesqview, "       ", "  (DV)"}, {"10", kHostLinux, "       ", " (LNX)"},
      {"AVATAR", 4, "  (AVT)", " (DOS)"},
  };
  for (const Case& c : cases) {
    std::string title = StatusTitle(c.graphics, c.host);
    EXPECT_EQ(title.size(), 80u);
    EXPECT_EQ(title.substr(65, 15), c.graphicsTag + " " + c.hostTag + " ") << '"' << c.graphics << '"';
  }
}

}  // namespace
