#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace {

ProgramRunner installedRunner = nullptr;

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
// ignores or blocks are the program's to have again. `report` is where an
// exec that fails writes its errno.
[[noreturn]] void BecomeProgram(const char* program, int terminal, int report) {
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

std::string RunForReal(const std::string& program, int terminal) {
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
  if (child == 0) BecomeProgram(program.c_str(), terminal, report[1]);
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

std::string RunProgramOnTerminal(const std::string& program, int terminal) {
  return installedRunner ? installedRunner(program, terminal) : RunForReal(program, terminal);
}

void SetProgramRunner(ProgramRunner runner) { installedRunner = runner; }

long ProcessId() { return static_cast<long>(getpid()); }

std::string CurrentUserName() {
  const struct passwd* user = getpwuid(geteuid());
  return user ? user->pw_name : std::to_string(geteuid());
}

UserId EffectiveUser() { return geteuid(); }

bool ProcessRuns(long pid) {
  // Signal 0 only asks; EPERM means a process of someone else's is there.
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}
