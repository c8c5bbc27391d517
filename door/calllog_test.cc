// The call log: its lines, the end of every kind of call, rotation between
// nodes, and a log that cannot be written.

#include "door/calllog.h"

#include "door/charset.h"
#include "door/dropfile.h"
#include "door/keys.h"
#include "door/session.h"
#include "testsupport/fakes.h"
#include "testsupport/scratch.h"
#include "testsupport/test_door.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What follows "pid N: " on a log line.
std::string Event(const std::string& line) {
  const size_t at = line.find(": ");
  return at == std::string::npos ? line : line.substr(at + 2);
}

TEST(CallLogLineTest, StampPidAndEventOnOneLine) {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 4;
  when.tm_hour = 2;
  when.tm_min = 5;
  when.tm_sec = 9;
  EXPECT_EQ(CallLogLine(when, 4321, "end; idle time-out"), "2026-12-04 02:05:09 pid 4321: end; idle time-out\n");
}

TEST(CallLogLineTest, ControlBytesAndHighBytesAreMadeVisible) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Ada Lovelace", "Ada Lovelace"},
      {"Eve\x1b[2J", "Eve^[[2J"},
      {std::string("A\0B\x01\x1f", 5), "A^@B^A^_"},
      {"\r\nforged line", "^M^Jforged line"},
      {"del\x7f", "del^?"},
      {"Jos\x82 \xff", "Jos\\x82 \\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << c.out;
}

class CallLogTest : public ::testing::Test {
 protected:
  void SetUp() override { CallLogReset(); }
  void TearDown() override {
    CloseTestDoor();
    CallLogReset();
  }
  std::vector<std::string> Log() const { return Lines(ReadAll(dir.At(kCallLogFile))); }

  ScratchDir dir{true};
  FakeSeams seams;
};

TEST_F(CallLogTest, EveryWayACallEndsGivesOneEndLineWithItsReason) {
  constexpr int kAltR = 19, kAltH = 35;
  const auto alt = [](int scan) { return LocalKey{0, static_cast<uint8_t>(scan), true}; };
  const struct {
    const char* reason;
    std::function<void(FakeSeams&)> end;
  } cases[] = {
      {"left", [](FakeSeams&) { DoorClose(); }},
      {"returned to the BBS by the sysop",
       [&](FakeSeams& s) {
         s.console.keys = {alt(kAltR)};
         SysopKeyPoll();
       }},
      {"hang-up (sysop Alt-H)",
       [&](FakeSeams& s) {
         s.console.keys = {alt(kAltH)};
         SysopKeyPoll();
       }},
      {"carrier lost",
       [](FakeSeams& s) {
         s.line.carrierLost = true;
         DoorGetKey();
       }},
      {"idle time-out", [](FakeSeams&) { DoorGetKey(); }},
      {"time limit",
       [](FakeSeams& s) {
         s.clock.ticks += 181 * 60 * 18;
         DoorGetKey();
       }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir.At(kCallLogFile));
    CallLogReset();
    seams.line.carrierLost = false;
    OpenTestDoor(seams, {.name = "Ada\x01Lovelace"});
    CallLogStart("socket");
    EXPECT_EQ(RunToExit([&] { c.end(seams); }), 0) << c.reason;
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 2u) << c.reason;
    EXPECT_EQ(Event(log[0]), "start; caller Ada^ALovelace; line socket; ANSI, CP437; 180 minutes");
    EXPECT_EQ(Event(log[1]), std::string("end; ") + c.reason);
  }
}

// The start line says what the caller got: graphics, the character set
// settled at door open (AVATAR always CP437), and the minutes.
TEST_F(CallLogTest, TheStartLineNamesGraphicsCharsetAndMinutes) {
  const struct {
    TestCaller caller;
    CharsetChoice charset;
    const char* line;
    const char* event;
  } cases[] = {
      {{.minutes = "45"}, kCharsetCp437, "socket", "start; caller Ada Lovelace; line socket; ANSI, CP437; 45 minutes"},
      {{.minutes = "1"}, kCharsetUtf8, "stdio", "start; caller Ada Lovelace; line stdio; ANSI, UTF-8; 1 minute"},
      {{.graphics = "2", .minutes = "2"}, kCharsetUtf8, "socket",
       "start; caller Ada Lovelace; line socket; AVATAR, CP437; 2 minutes"},
      {{.graphics = "0"}, kCharsetUtf8, "inetd", "start; caller Ada Lovelace; line inetd; plain, UTF-8; 180 minutes"},
      {{.graphics = "0"}, kCharsetAuto, "inetd", "start; caller Ada Lovelace; line inetd; plain, CP437; 180 minutes"},
      {{.port = "0"}, kCharsetUtf8, "local", "start; caller Ada Lovelace; line local; ANSI; 180 minutes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    std::filesystem::remove(dir.At(kCallLogFile));
    OpenTestDoor(seams, c.caller, [&](DoorTables&) { DoorSetCharset(c.charset); });
    CallLogStart(c.line);
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(Event(log[0]), c.event);
  }
}

// As the program starts a call: the log begins before the door opens and
// asks the caller's terminal. The start line waits for the answer, but a
// call that ends or crashes first still logs it, with the character set
// not settled.
TEST_F(CallLogTest, TheStartLineWaitsForTheCharsetYetNeverGoesMissing) {
  const char* const kStart = "start; caller Ada Lovelace; line socket; ANSI, ";
  const struct {
    const char* what;
    std::function<void()> then;
    std::vector<std::string> events;
  } cases[] = {
      {"the charset settled",
       [] {
         SettleCallerCharset(1);
         CallLogCharsetSettled();
         CallLogEnd();
       },
       {std::string(kStart) + "UTF-8; 180 minutes", "end; left"}},
      {"the call ended first", [] { DoorClose(); },
       {std::string(kStart) + "charset not settled; 180 minutes", "end; left"}},
      {"a crash first", [] { CallLogCrash(); },
       {std::string(kStart) + "charset not settled; 180 minutes", "end; crash (fatal signal)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.At(kCallLogFile));
    OpenTestDoor(seams);
    DoorSetCharset(kCharsetUtf8);  // as main does before the door opens: nothing settled yet
    CallLogStart("socket");
    EXPECT_FALSE(std::filesystem::exists(dir.At(kCallLogFile)));
    RunToExit(c.then);
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), c.events.size());
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(Event(log[i]), c.events[i]);
  }
}

TEST_F(CallLogTest, WinsAreLoggedWithTheirRankAndNothingBeforeTheStart) {
  OpenTestDoor(seams);
  CallLogWin(" 0:01:00", 1);
  NoteCallEnd(CallEnd::kIdle);
  CallLogEnd();
  EXPECT_FALSE(std::filesystem::exists(dir.At(kCallLogFile))) << "no call started";

  CallLogStart("local");
  CallLogWin(" 0:04:05", 3);
  CallLogWin("12:00:00", 0);
  NoteCallEnd(CallEnd::kSignal, SIGTERM);
  NoteCallEnd(CallEnd::kCarrierLost);  // the first reason stands
  CallLogEnd();
  CallLogEnd();
  CallLogCrash();  // the end is already out
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(Event(log[1]), "won in  0:04:05; rank 3");
  EXPECT_EQ(Event(log[2]), "won in 12:00:00; no rank");
  EXPECT_EQ(Event(log[3]), "end; signal SIGTERM");
}

TEST_F(CallLogTest, ACrashLineCarriesTheTimeOfDay) {
  OpenTestDoor(seams);
  CallLogStart("local");
  const time_t now = time(nullptr);
  CallLogCrash();
  std::tm local{};
  localtime_r(&now, &local);
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(Event(log[1]), "end; crash (fatal signal)");
  // The stamp worked out in the handler is the one localtime gives, to the
  // minute (the second may have turned meanwhile).
  EXPECT_EQ(log[1].substr(0, 16), CallLogLine(local, 1, "").substr(0, 16));
}

TEST_F(CallLogTest, PastTheLimitTheLogIsRenamedAndANewOneBegun) {
  const std::string old(150, 'x');
  dir.Write(kCallLogFile, old + "\n");
  EXPECT_TRUE(AppendCallLog("under the limit\n", 200));
  EXPECT_EQ(ReadAll(dir.At(kCallLogFile)), old + "\nunder the limit\n");
  EXPECT_TRUE(AppendCallLog("past it\n", 160));
  EXPECT_EQ(ReadAll(dir.At(kOldCallLogFile)), old + "\nunder the limit\n");
  EXPECT_EQ(ReadAll(dir.At(kCallLogFile)), "past it\n");
  // A second rotation replaces the older log.
  EXPECT_TRUE(AppendCallLog("again\n", 5));
  EXPECT_EQ(ReadAll(dir.At(kOldCallLogFile)), "past it\n");
}

// Nodes that find the log full at the same moment rotate it once: the full
// log becomes the old one whole, and every node's line is in the new one.
TEST_F(CallLogTest, NodesRacingToRotateKeepBothLogsWhole) {
  const std::string full(4096, 'f');
  constexpr int kNodes = 8;
  for (int round = 0; round < 5; ++round) {
    std::filesystem::remove(dir.At(kOldCallLogFile));
    dir.Write(kCallLogFile, full + "\n");
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> nodes;
    for (int n = 0; n < kNodes; ++n) {
      const pid_t pid = fork();
      if (pid == 0) {
        close(gate[1]);
        char go;
        const bool opened = read(gate[0], &go, 1) == 0;
        _exit(opened && AppendCallLog("node " + std::to_string(n) + "\n", 4096) ? 0 : 1);
      }
      nodes.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);  // all nodes start at once
    for (pid_t pid : nodes) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(ReadAll(dir.At(kOldCallLogFile)), full + "\n") << "round " << round;
    const std::vector<std::string> log = Lines(ReadAll(dir.At(kCallLogFile)));
    EXPECT_EQ(log.size(), static_cast<size_t>(kNodes)) << "round " << round;
  }
}

// Whatever a local user leaves under the log's name, the door neither writes
// through it to a file elsewhere nor waits on it: a link, a FIFO nobody
// reads, and a full log that someone else keeps locked (anyone who may read
// the log can). The nodes' own lock kept by something else costs one wait of
// a second at most; the log then grows past its limit. Each runs in a child
// that is killed if it hangs.
TEST_F(CallLogTest, NothingUnderTheLogsNameHoldsTheDoorOrTurnsItsWritesElsewhere) {
  const std::string outside = dir.At("outside.txt");
  const std::string full = std::string(100, 'x') + "\n";
  enum Outcome { kNotWritten, kRotated, kPastItsLimit };
  const struct {
    const char* what;
    std::function<void()> plant;
    const char* held;  // the file kept locked meanwhile
    Outcome outcome;
  } cases[] = {
      {"a link to a file elsewhere",
       [&] {
         dir.Write("outside.txt", "theirs\n");
         std::filesystem::create_symlink(outside, dir.At(kCallLogFile));
       },
       nullptr, kNotWritten},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(dir.At(kCallLogFile).c_str(), 0666), 0); }, nullptr, kNotWritten},
      {"a full log locked by a reader", [&] { dir.Write(kCallLogFile, full); }, kCallLogFile, kRotated},
      {"a full log, its rotation's lock kept", [&] { dir.Write(kCallLogFile, full); }, kCallLogLockFile,
       kPastItsLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.At(kCallLogFile));
    std::filesystem::remove(dir.At(kOldCallLogFile));
    c.plant();
    const int holder = c.held ? open(dir.At(c.held).c_str(), O_RDONLY | O_CREAT, 0600) : -1;
    if (c.held) {
      ASSERT_EQ(flock(holder, LOCK_SH), 0);
    }
    const bool written = c.outcome != kNotWritten;
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(5);
      const auto start = std::chrono::steady_clock::now();
      const bool first = AppendCallLog("one\n", 50);
      const auto waited = std::chrono::steady_clock::now() - start;
      const bool second = AppendCallLog("two\n", 50);
      const bool again = std::chrono::steady_clock::now() - start - waited < std::chrono::milliseconds(100);
      const auto most = c.outcome == kRotated ? std::chrono::milliseconds(100) : std::chrono::milliseconds(2000);
      _exit(first == written && second == written && waited < most && again ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    if (holder >= 0) close(holder);
    if (c.outcome == kRotated) {
      EXPECT_EQ(ReadAll(dir.At(kOldCallLogFile)), full);
      EXPECT_EQ(ReadAll(dir.At(kCallLogFile)), "one\ntwo\n");
    } else if (c.outcome == kPastItsLimit) {
      EXPECT_EQ(ReadAll(dir.At(kCallLogFile)), full + "one\ntwo\n");
      EXPECT_FALSE(std::filesystem::exists(dir.At(kOldCallLogFile)));
    }
  }
  EXPECT_EQ(ReadAll(outside), "theirs\n");
}

// The log and the lock its rotation takes are the door's user's and group's
// alone; a log already there keeps its permissions and is written on.
TEST_F(CallLogTest, TheLogIsMadeForTheDoorsUserAndGroupAlone) {
  const mode_t before = umask(0);
  dir.Write(kCallLogFile, std::string(100, 'x') + "\n");
  chmod(dir.At(kCallLogFile).c_str(), 0644);
  EXPECT_TRUE(AppendCallLog("kept\n", 1000));
  EXPECT_TRUE(AppendCallLog("new\n", 50));
  umask(before);
  struct stat st {};
  ASSERT_EQ(stat(dir.At(kOldCallLogFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(ReadAll(dir.At(kOldCallLogFile)), std::string(100, 'x') + "\nkept\n");
  for (const char* name : {kCallLogFile, kCallLogLockFile}) {
    ASSERT_EQ(stat(dir.At(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0660u) << name;
  }
}

TEST_F(CallLogTest, ALogThatCannotBeWrittenNeverStopsTheCall) {
  std::filesystem::create_directory(dir.At(kCallLogFile));
  EXPECT_FALSE(AppendCallLog("lost\n"));
  OpenTestDoor(seams);
  CallLogStart("socket");
  CallLogWin(" 0:01:00", 1);
  EXPECT_EQ(RunToExit([] { DoorClose(); }), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.At(kCallLogFile)));
}

}  // namespace
