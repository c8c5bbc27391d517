#pragma once
// The real console: the screen buffer painted on the sysop's terminal with
// ncursesw, and local keys read from it.

#include "platform/console.h"

#include <memory>
#include <string>

/// Opens the console on the terminal at `inFd` / `outFd`. Returns null when
/// they are not a terminal (`why` is then "not a terminal"), when TERM names
/// no terminal type with cursor addressing and colours, or when curses cannot
/// start there; `why` then says so in one sentence.
std::unique_ptr<Console> OpenCursesConsole(int inFd, int outFd, std::string* why);

/// The sysop's own terminal in a remote mode: the controlling terminal, opened
/// read-write, or -1 when there is none, it is the caller's line `callerFd`,
/// or the door is not in its foreground.
int OpenSysopTerminal(int callerFd);

/// Puts the console's terminal back in its own modes and resets its screen
/// (attributes, cursor, alternate screen) without curses: async-signal-safe,
/// for a fatal-signal handler. Does nothing when no console is open.
void ConsoleEmergencyRestore();
