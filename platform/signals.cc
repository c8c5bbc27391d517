#include "platform/signals.h"

#include <signal.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t pending = 0;
volatile sig_atomic_t hangup = 0;
void (*emergencyRestore)() = nullptr;

void NoteSignal(int sig) {
  pending = sig;
  if (sig == SIGHUP) hangup = 1;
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
