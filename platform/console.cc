/*
 * Keeps one pointer to the console in use, falling back to a do-nothing one, so callers need no
 * null check.
 */
#include "platform/console.h"

namespace {

class Headless final : public Console {
 public:
  bool Present() override { return false; }
  void Paint(const ScreenBuffer&) override {}
  int InputFd() override { return -1; }
  bool PeekKey(LocalKey*) override { return false; }
  bool TakeKey(LocalKey*) override { return false; }
  void Suspend() override {}
  void Resume() override {}
  void Restore() override {}
};

Headless headless;
Console* installed = &headless;

}  // namespace

Console& TheConsole() { return *installed; }

Console& HeadlessConsole() { return headless; }

// The console being replaced is neither restored nor deleted here, and references already taken
// from TheConsole still name it.
void SetConsole(Console* console) { installed = console ? console : &headless; }
