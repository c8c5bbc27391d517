#pragma once
// The program's one way out once it has started.

/// Abstract so a test can run a session to its end and look at what happened.
class ProgramExit {
 public:
  virtual ~ProgramExit() = default;
  [[noreturn]] virtual void Exit(int code) = 0;
};

/// Ends the program through the installed exit: the real one restores the
/// console and every other registered cleanup first.
[[noreturn]] void ExitProgram(int code);
/// Installs `exit` (not owned); nullptr goes back to the real exit.
void SetProgramExit(ProgramExit* exit);
/// Registers work the real exit does before the process ends (terminal
/// restores and the like), run last-registered first. At most eight.
void AtProgramExit(void (*cleanup)());
/// Runs and forgets the registered cleanups; the real exit calls it.
void RunExitCleanups();
