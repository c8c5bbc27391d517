#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <initializer_list>

namespace {

volatile sig_atomic_t pending = 0;
volatile sig_atomic_t hangup = 0;
void (*emergencyRestore)() = nullptr;
int wakePipe[2] = {-1, -1};

void NoteSignal(int sig) {
  pending = sig;
  if (sig == SIGHUP) hangup = 1;
  WakeWaits();
}

void Fatal(int sig) {
  if (emergencyRestore) emergencyRestore();
  // SA_RESETHAND has put the default action back: raising again ends the
  // process the way the signal meant to.
  raise(sig);
}

}  // namespace

void InstallSignalHandlers(void (*emergency)()) {
  emergencyRestore = emergency;
  // Without the pipe a signal between the last look and the wait is only
  // seen when the wait ends by itself, which may be a minute away.
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
  struct sigaction sa = {};
  sigemptyset(&sa.sa_mask);

  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);

  sa.sa_handler = NoteSignal;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);

  sa.sa_handler = Fatal;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}

int SignalWakeFd() { return wakePipe[0]; }

void WakeWaits() {
  if (wakePipe[1] < 0) return;
  const int saved = errno;
  // A full pipe already wakes the next wait: a byte that does not fit is not missed.
  [[maybe_unused]] ssize_t n = write(wakePipe[1], "", 1);
  errno = saved;
}

void DrainSignalWakes() {
  char bytes[64];
  if (wakePipe[0] < 0) return;
  while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

int PendingSignal() { return pending; }

bool HangupReceived() { return hangup != 0; }

bool IsEndRequest(int sig) { return sig == SIGTERM || sig == SIGINT; }

bool IsHangupSignal(int sig) { return sig == SIGHUP; }

std::string SignalName(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return std::to_string(sig);
  }
}
