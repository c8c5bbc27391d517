#include "door/shell.h"

#include "door/keys.h"
#include "door/statusline.h"
#include "door/tables.h"
#include "door/timecheck.h"
#include "doorio/output.h"
#include "doorio/repaint.h"
#include "doorio/terminal.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "serial/serial.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

constexpr const char* kCrLf = "\r\n";

// Ticks the door gives a slow line to take the "shelled" notice before the
// shell starts; nothing is sent while the shell runs.
constexpr int kNoticeDrainTicks = 36;

// The interpreter the sysop gets: COMSPEC as DOS named it, else the login
// shell, else the system's own.
std::string ShellProgram() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "/bin/sh";
}

// Moves the local terminal's cursor, which is also the screen buffer's.
void LocalCursorTo(int row, int column) {
  LocalEcho("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Closes every descriptor above 2 but `keep`.
void CloseOthers(int keep) {
  unsigned k = static_cast<unsigned>(keep);
  if (close_range(k + 1, ~0U, 0) == 0 && (k == 3 || close_range(3, k - 1, 0) == 0)) return;
  long last = sysconf(_SC_OPEN_MAX);
  if (last < 0 || last > 65536) last = 65536;
  for (int fd = 3; fd < last; ++fd)
    if (fd != keep) close(fd);
}

// In the child, between fork and exec: only system calls from here on.
// The terminal becomes the standard descriptors, every other descriptor of
// the door (the caller's line above all) is closed, and the signals the door
// ignores or blocks are the shell's to have again. `report` is where an exec
// that fails writes its errno.
[[noreturn]] void BecomeShell(const char* program, int terminal, int report) {
  // Out of the way first: the door's own standard descriptors may be closed,
  // and then the pipe sits where the terminal is about to go.
  report = fcntl(report, F_DUPFD_CLOEXEC, 3);
  for (int target = 0; target <= 2; ++target) {
    if (terminal == target)
      fcntl(terminal, F_SETFD, 0);
    else
      dup2(terminal, target);
  }
  CloseOthers(report);
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char* const argv[] = {const_cast<char*>(program), nullptr};
  execvp(program, argv);
  int error = errno;
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Runs `program` with `terminal` (or /dev/null when the door has none) as
// its standard descriptors and waits for it. The door ignores the sysop's
// Ctrl-C and Ctrl-\ meanwhile, as system(3) does, and takes the terminal's
// foreground back if the shell left it elsewhere. Returns "" or why the
// shell could not be started.
std::string RunShell(const std::string& program, int terminal) {
  int nullFd = -1;
  if (terminal < 0) terminal = nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (terminal < 0) return std::strerror(errno);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    int error = errno;
    if (nullFd >= 0) close(nullFd);
    return std::strerror(error);
  }
  pid_t foreground = isatty(terminal) ? tcgetpgrp(terminal) : -1;

  struct sigaction ignore = {}, savedInt, savedQuit;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &savedInt);
  sigaction(SIGQUIT, &ignore, &savedQuit);

  pid_t child = fork();
  if (child == 0) BecomeShell(program.c_str(), terminal, report[1]);
  int error = child < 0 ? errno : 0;
  close(report[1]);
  if (child > 0) {
    // The report pipe closes unread when the exec succeeds.
    int execError = 0;
    ssize_t n;
    while ((n = read(report[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof execError)) error = execError;
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(report[0]);

  if (foreground > 0 && tcgetpgrp(terminal) != foreground) {
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetpgrp(terminal, foreground);
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  sigaction(SIGINT, &savedInt, nullptr);
  sigaction(SIGQUIT, &savedQuit, nullptr);
  if (nullFd >= 0) close(nullFd);
  return error ? std::strerror(error) : "";
}

}  // namespace

std::string RunSysopShellOn(int terminal, const std::string& notice) {
  if (terminal >= 0) WriteAll(terminal, notice);
  std::string program = ShellProgram();
  std::string why = RunShell(program, terminal);
  return why.empty() ? why : "Cannot start " + program.substr(program.rfind('/') + 1) + ": " + why;
}

void SysopShell() {
  // The caller's screen as the shell found it, to be given back at its end.
  const ScreenBuffer saved = VideoMemory();
  const uint8_t attr = TerminalAttribute();
  SetShellRunning(true);
  DoorPrintLine(kCrLf + DoorMessages[kMsgShellCaller]);
  ClearScreenBuffer(VideoMemory(), 7);
  LocalCursorTo(1, 1);
  LocalEcho(kCrLf + DoorMessages[kMsgShellLocal]);
  LocalCursorTo(DoorSettings[kShellPromptRow], 1);

  for (int tick = 0; tick < kNoticeDrainTicks && SerialOutputPending(); ++tick) WaitTicks(1);
  SerialFlush();
  Console& console = TheConsole();
  console.Paint(VideoMemory());
  console.Suspend();
  // The painted screen goes with the console; the sysop still sees how to
  // come back, above the shell's first prompt.
  std::string why;
  const std::string notice = kCrLf + DoorMessages[kMsgShellLocal] + kCrLf;
  if (!console.ShellElsewhere(notice)) {
    why = RunSysopShellOn(console.ShellFd(), notice);
  }
  console.Resume();

  TimeCheck(1);
  TimeCheck(0);
  LocalCursorTo(1, 1);
  DoorPrintLine(kCrLf + DoorMessages[kMsgShellReturned] + kCrLf);
  RepaintCallerScreen(saved, attr);
  // The screen is the caller's again; the sysop learns on the status line.
  if (!why.empty()) StatusMessage(why.substr(0, kScreenColumns));
  SetShellRunning(false);
  RestartIdleMeasurement();
}
