#include "platform/exit.h"

#include <cstdio>
#include <cstdlib>

namespace {

class RealExit final : public ProgramExit {
 public:
  [[noreturn]] void Exit(int code) override {
    RunExitCleanups();
    std::fflush(nullptr);
    std::exit(code);
  }
};

struct {
  void (*cleanup[8])();  // registered cleanups, oldest first
  int count;             // how many are registered
} exits;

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

void RunExitCleanups() {
  // Each cleanup is forgotten before it runs, so one that ends up exiting
  // again cannot run twice.
  while (exits.count > 0) exits.cleanup[--exits.count]();
}
