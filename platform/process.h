#pragma once
// The door's own process (its id, its user) and the programs it runs on a
// terminal while it waits, such as the sysop's shell.

#include "platform/userid.h"

#include <string>

/// Runs `program` (found on PATH) with `terminal` (-1: /dev/null) as its
/// standard descriptors and none of the door's others, with the signals the
/// door ignores or blocks given back, and waits for it to end. Meanwhile the
/// door ignores the terminal's Ctrl-C and Ctrl-\ (as system(3) does), and
/// afterwards takes the terminal's foreground back if the program left it
/// elsewhere. "" once it has run, else why it could not start.
std::string RunProgramOnTerminal(const std::string& program, int terminal);

/// What runs a program in RunProgramOnTerminal's place: tests install one
/// that starts nothing.
using ProgramRunner = std::string (*)(const std::string& program, int terminal);
/// Installs `runner`; nullptr goes back to running the program for real.
void SetProgramRunner(ProgramRunner runner);

/// The door's process id. Async-signal-safe.
long ProcessId();
/// The name of the user the door runs as, or the user id when it has none.
std::string CurrentUserName();
/// The user this process acts as.
UserId EffectiveUser();
/// True when process `pid` is there (whoever it runs as).
bool ProcessRuns(long pid);
