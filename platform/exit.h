#pragma once
// The program's one way out once it has started.

#include <string>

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
/// Holds `line` for standard error until the real exit has run its cleanups:
/// a word for the sysop that a console still on the terminal would paint
/// over. The last one given is kept.
void SayAtExit(const std::string& line);
/// Runs and forgets the registered cleanups; the real exit calls it.
void RunExitCleanups();
