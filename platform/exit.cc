#include "platform/exit.h"

#include "platform/descriptors.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct {
  void (*cleanup[8])();  // registered cleanups, oldest first
  int count;             // how many are registered
  std::string lastWord;  // for standard error once they have run
} exits;

class RealExit final : public ProgramExit {
 public:
  [[noreturn]] void Exit(int code) override {
    RunExitCleanups();
    std::fflush(nullptr);
    if (!exits.lastWord.empty()) WriteToStandardError(exits.lastWord);
    std::exit(code);
  }
};

RealExit realExit;
ProgramExit* installed = &realExit;

}  // namespace

[[noreturn]] void ExitProgram(int code) {
  installed->Exit(code);
  std::abort();  // an exit that returned would leave the door running headless
}

void SetProgramExit(ProgramExit* exit) { installed = exit ? exit : &realExit; }

void AtProgramExit(void (*cleanup)()) {
  if (exits.count < 8) exits.cleanup[exits.count++] = cleanup;
}

void SayAtExit(const std::string& line) { exits.lastWord = line; }

void RunExitCleanups() {
  // Each cleanup is forgotten before it runs, so one that ends up exiting
  // again cannot run twice.
  while (exits.count > 0) exits.cleanup[--exits.count]();
}
