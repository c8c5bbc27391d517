#pragma once
// Signals: handlers only note what arrived; the door acts on it at its next wait.

#include <string>

/// SIGPIPE ignored; SIGTERM, SIGINT and SIGHUP noted; fatal signals call
/// `emergency` (which must be async-signal-safe) and then take their default
/// action, so a crash never leaves the sysop's terminal raw.
void InstallSignalHandlers(void (*emergency)());
/// The read end of a pipe a byte is written to whenever a noted signal (or
/// WakeWaits) arrives, so a wait that polls it cannot sleep through a signal
/// that came just before it began; -1 until the handlers are installed.
int SignalWakeFd();
/// Makes the next wait on SignalWakeFd return at once. Async-signal-safe.
void WakeWaits();
/// Empties the wake pipe once a wait has seen it.
void DrainSignalWakes();
/// The last of SIGTERM, SIGINT or SIGHUP that arrived, or 0.
int PendingSignal();
/// True once SIGHUP has arrived: the caller's line has gone.
bool HangupReceived();
/// True for SIGTERM and SIGINT, which ask the door to end.
bool IsEndRequest(int sig);
/// True for SIGHUP.
bool IsHangupSignal(int sig);
/// "SIGTERM", "SIGINT" or "SIGHUP", else the number.
std::string SignalName(int sig);
