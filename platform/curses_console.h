#pragma once
// The real console: the screen buffer painted on the sysop's terminal with
// ncursesw, and local keys read from it.

#include "platform/console.h"

#include <memory>
#include <string>

/// Opens the console on the terminal at `inFd` / `outFd`. Returns null (the
/// door then runs headless) when they are not a terminal or curses cannot
/// start there; `why` then says so.
std::unique_ptr<Console> OpenCursesConsole(int inFd, int outFd, std::string* why);
