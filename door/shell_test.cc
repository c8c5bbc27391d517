// The sysop's shell with real child processes: small scripts stand in for the
// command interpreter and report what they were given.

#include "door/shell.h"

#include "door/dropfile.h"
#include "door/keys.h"
#include "door/session.h"
#include "door/timecheck.h"
#include "doorio/output.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "serial/serial.h"
#include "testsupport/fakes.h"
#include "testsupport/test_door.h"
#include "testsupport/scratch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

constexpr int kAltJ = 36, kAltX = 45;

LocalKey Alt(int scan) { return LocalKey{0, static_cast<uint8_t>(scan), true}; }
LocalKey Char(char c) { return LocalKey{static_cast<uint8_t>(c), 0, false}; }

// Sets or removes an environment variable for the length of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Door time runs 300 times as fast as real time, so a shell that sleeps one
// second keeps the caller waiting five minutes. Waits take no real time and
// are seen by `onWait`.
class FastClock final : public Clock {
 public:
  uint32_t TickCount() override {
    double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return base + skipped_ + static_cast<uint32_t>(real * 300 * kTicksPerSecond);
  }
  TimeOfDay Now() override { return {12, 0, 0}; }
  void WaitForInputOrTick(const int*, int, int ticks) override {
    skipped_ += ticks > 1 ? ticks : 1;
    if (onWait) onWait(skipped_);
  }
  uint32_t base = 1000 * 18;
  std::function<void(uint32_t skipped)> onWait;

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  uint32_t skipped_ = 0;
};

// The sysop's keyboard, with one end of a socket pair standing in for the
// terminal the shell is given; it notes the order of suspends and resumes.
class ShellConsole final : public Console {
 public:
  std::deque<LocalKey> keys;
  std::string events;  // "S" per suspend, "R" per resume
  int terminal = -1;

  bool Present() override { return true; }
  void Paint(const ScreenBuffer&) override {}
  int InputFd() override { return -1; }
  bool PeekKey(LocalKey* key) override {
    if (keys.empty()) return false;
    *key = keys.front();
    return true;
  }
  bool TakeKey(LocalKey* key) override {
    if (!PeekKey(key)) return false;
    keys.pop_front();
    return true;
  }
  void Suspend() override { events += "S"; }
  void Resume() override { events += "R"; }
  int ShellFd() override { return terminal; }
  void Restore() override {}
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { NewTerminal(); }
  void TearDown() override {
    CloseTerminal();
    SetTimeCheckHook(nullptr);
    SerialSetStallHook(nullptr);
    SetProgramRunner(nullptr);
  }
  void Open() {
    seams.clock.ticks = 1000 * 18;
    OpenTestDoor(seams, {.name = "Ada Lovelace", .baud = "38400 Baud", .port = "1", .graphics = "1", .minutes = "180"});
    SetConsole(&console);
    SetSysopShellHook(SysopShell);
    seams.line.sent.clear();
  }
  // A fresh terminal for the shell: the console holds one end, and the sysop
  // at the other has typed `commands` and nothing more, so that an
  // interactive shell reads them and ends.
  void NewTerminal(const std::string& commands = "") {
    CloseTerminal();
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    console.terminal = ends[0];
    sysop = ends[1];
    ASSERT_EQ(write(sysop, commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
    shutdown(sysop, SHUT_WR);
  }
  void CloseTerminal() {
    if (console.terminal >= 0) close(console.terminal);
    if (sysop >= 0) close(sysop);
    console.terminal = sysop = -1;
  }
  // What the terminal has shown so far.
  std::string Shown() {
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = recv(sysop, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) text.append(buffer, n);
    return text;
  }
  // Writes an executable script `name` with the body `commands`.
  std::string Script(const std::string& name, const std::string& commands) {
    scratch.Write(name, "#!/bin/sh\n" + commands + "\n");
    chmod(scratch.At(name).c_str(), 0700);
    return scratch.At(name);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(scratch.At(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(scratch.At(name)); }
  std::string Row(int row) const { return ScreenRow(VideoMemory(), row); }

  ScratchDir scratch;
  FastClock fastClock;  // installed by the tests that need the shell's time to pass
  FakeSeams seams;
  ShellConsole console;
  int sysop = -1;  // the sysop's end of the terminal
};

TEST_F(ShellTest, TheCallerWaitsWhileTheSysopUsesTheShell) {
  SetClock(&fastClock);
  Open();
  DoorPrint("\x1b[6;20H\x1b[1;32mA game under way\x1b[9;4H");
  const ScreenBuffer before = VideoMemory();
  ScopedEnv comspec("COMSPEC", Script("shell", "sleep 1; echo out; echo err >&2; : > " + scratch.At("ran")).c_str());
  // The caller types only after 20 idle seconds following the shell.
  console.keys = {Alt(kAltJ)};
  fastClock.onWait = [&](uint32_t skipped) {
    if (skipped >= 20 * 18 && console.keys.empty()) console.keys = {Char('z'), Alt(kAltX)};
  };

  EXPECT_EQ(DoorGetKey(), "z");
  EXPECT_TRUE(Exists("ran"));
  EXPECT_EQ(console.events, "SR") << "the terminal lent to the shell and taken back";
  EXPECT_EQ(Shown(), "\r\nSysop DOS Shell Function:\r\n\r\nType EXIT to return to door\r\nout\nerr\n")
      << "the sysop's terminal is the shell's, with the way back above its prompt";
  const std::string& sent = seams.line.sent;
  size_t gone = sent.find("\r\n\r\nThe Sysop has shelled to DOS...\x1b[K\r\n");
  size_t back = sent.find("\r\n\r\nThe Sysop has Returned from DOS, Thanks for Waiting!\x1b[K\r\n\r\n");
  EXPECT_NE(gone, std::string::npos) << sent;
  EXPECT_NE(back, std::string::npos) << sent;
  EXPECT_LT(gone, back);
  EXPECT_EQ(sent.find("inactivity"), std::string::npos) << "five minutes in the shell are not idle time";
  int left = MinutesLeft();
  EXPECT_LE(left, 175) << "the shell's time counts against the caller";
  EXPECT_GE(left, 170) << "and no more than that";

  // The caller's screen is given back, and the local one is the same again.
  EXPECT_NE(sent.find("\x1b[6;20H\x1b[1;32mA game under way", back), std::string::npos) << sent;
  EXPECT_EQ(std::memcmp(VideoMemory().cell, before.cell, sizeof before.cell), 0);
  EXPECT_EQ(VideoMemory().cursorRow, 9);
  EXPECT_EQ(VideoMemory().cursorColumn, 4);
  EXPECT_EQ(ConsoleRow(VideoMemory(), 24).substr(0, 20), " The Zendral v1.00b ") << "the status line painted again";

  EXPECT_THROW(SysopKeyPoll(), ExitCalled) << "sysop keys are taken again";
}

int interrupts = 0;
void CountInterrupt(int) { ++interrupts; }

TEST_F(ShellTest, TheShellGetsNoneOfTheDoorsDescriptorsNorItsSignalState) {
  Open();
  // A descriptor of the door's that does not close on exec, as the caller's
  // line might; the door ignores SIGPIPE and counts SIGINT; SIGUSR1 is blocked.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(dup2(pipeFds[0], 50), 50);
  struct sigaction count = {}, ignore = {}, oldInt, oldPipe;
  count.sa_handler = CountInterrupt;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &count, &oldInt);
  sigaction(SIGPIPE, &ignore, &oldPipe);
  sigset_t usr1, oldMask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, &oldMask);
  interrupts = 0;

  // The sysop's Ctrl-C in the shell reaches the door too.
  {
    ScopedEnv comspec("COMSPEC",
                      Script("shell", "ls /proc/$$/fd > " + scratch.At("fds") + "; kill -INT $PPID").c_str());
    SysopShell();
  }
  // sh clears its signal mask as it starts; grep, started through env, shows
  // the mask and the ignored signals the door handed on.
  scratch.Write("observer", "#!/usr/bin/env -S grep -h ^Sig[BI] /proc/self/status\n");
  chmod(scratch.At("observer").c_str(), 0700);
  {
    ScopedEnv comspec("COMSPEC", scratch.At("observer").c_str());
    SysopShell();
  }

  struct sigaction afterInt;
  sigaction(SIGINT, nullptr, &afterInt);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  close(50);
  close(pipeFds[0]);
  close(pipeFds[1]);

  EXPECT_EQ(interrupts, 0) << "the door let the Ctrl-C go by";
  EXPECT_EQ(afterInt.sa_handler, CountInterrupt) << "and has its own handling back";
  // The script itself is held open by sh on a descriptor of its own choosing (10 or above).
  std::istringstream fds(Read("fds"));
  int listed = 0;
  for (int fd; fds >> fd; ++listed) EXPECT_TRUE(fd <= 2 || (fd >= 10 && fd != 50)) << "descriptor " << fd << " leaked";
  EXPECT_GE(listed, 3);
  std::string shown = Shown();
  auto mask = [&](const std::string& field) {
    size_t at = shown.find(field);
    return at == std::string::npos ? ~0ULL : std::stoull(shown.substr(at + field.size()), nullptr, 16);
  };
  unsigned long long blocked = mask("SigBlk:"), ignored = mask("SigIgn:");
  auto bit = [](int sig) { return 1ULL << (sig - 1); };
  EXPECT_EQ(blocked, 0u) << shown;
  EXPECT_EQ(ignored & (bit(SIGINT) | bit(SIGQUIT) | bit(SIGPIPE)), 0u) << std::hex << ignored;
}

TEST_F(ShellTest, TheInterpreterComesFromComspecThenShellThenBinSh) {
  const std::string a = Script("a", ": > " + scratch.At("ran-a"));
  const std::string b = Script("b", ": > " + scratch.At("ran-b"));
  struct Case {
    const char* comspec;
    const char* shell;
    const char* ran;  // the file the interpreter that ran leaves behind
  } cases[] = {
      {a.c_str(), b.c_str(), "ran-a"},
      {"", b.c_str(), "ran-b"},
      {nullptr, b.c_str(), "ran-b"},
      // /bin/sh reads its commands from the sysop's terminal.
      {nullptr, "", "ran-sh"},
  };
  for (const Case& c : cases) {
    for (const char* file : {"ran-a", "ran-b", "ran-sh"}) std::filesystem::remove(scratch.At(file));
    NewTerminal(": > " + scratch.At("ran-sh") + "\n");
    Open();
    ScopedEnv comspec("COMSPEC", c.comspec), shell("SHELL", c.shell);
    SysopShell();
    for (const char* file : {"ran-a", "ran-b", "ran-sh"})
      EXPECT_EQ(Exists(file), std::string(file) == c.ran) << file << " after COMSPEC=" << (c.comspec ? c.comspec : "(unset)");
  }
}

// What a runner that starts nothing was asked, and what the door had done by then.
struct {
  ShellConsole* console;
  int sysop;
  std::string program;
  int terminal;
  std::string eventsThen;  // the console's suspends and resumes when the shell started
  std::string shownThen;   // what the sysop's terminal had shown by then
} ran;

std::string NoteRun(const std::string& program, int terminal) {
  ran.program = program;
  ran.terminal = terminal;
  ran.eventsThen = ran.console->events;
  char buffer[512];
  for (ssize_t n; (n = recv(ran.sysop, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) ran.shownThen.append(buffer, n);
  return "";
}

TEST_F(ShellTest, TheShellStartsOnTheConsolesTerminalOnceTheConsoleIsLentAndTheWayBackShown) {
  Open();
  ran = {&console, sysop, "", -1, "", ""};
  SetProgramRunner(NoteRun);
  ScopedEnv comspec("COMSPEC", "/opt/dos/command.com");
  SysopShell();
  EXPECT_EQ(ran.program, "/opt/dos/command.com");
  EXPECT_EQ(ran.terminal, console.terminal);
  EXPECT_EQ(ran.eventsThen, "S") << "the console let go of the terminal first";
  EXPECT_EQ(ran.shownThen, "\r\nSysop DOS Shell Function:\r\n\r\nType EXIT to return to door\r\n");
  EXPECT_EQ(console.events, "SR");
  EXPECT_EQ(ConsoleRow(VideoMemory(), 25).find("Cannot start"), std::string::npos) << "a shell that ran is no trouble";
}

TEST_F(ShellTest, AShellThatCannotStartIsReportedAndTheDoorGoesOn) {
  Open();
  ScopedEnv comspec("COMSPEC", scratch.At("missing").c_str());
  SysopShell();
  // On the status line: the screen itself is the caller's again.
  const std::string status = ConsoleRow(VideoMemory(), 25);
  EXPECT_NE(status.find("Cannot start missing: No such file or directory"), std::string::npos) << status;
  EXPECT_EQ(console.events, "SR");
  EXPECT_NE(seams.line.sent.find("Thanks for Waiting!"), std::string::npos);
  console.keys = {Alt(kAltX)};
  EXPECT_THROW(SysopKeyPoll(), ExitCalled) << "sysop keys are taken again";
}

}  // namespace
