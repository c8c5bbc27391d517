#pragma once
// The sysop's console: shows the screen buffer and supplies local keys.

#include "platform/screen.h"

#include <cstdint>
#include <string>

/// One key from the local keyboard, as the PC BIOS would report it.
/// Ordinary keys carry a character code; function and cursor keys carry only a
/// scan code; Alt keys carry the scan code of the key pressed with Alt.
struct LocalKey {
  uint8_t ch = 0;    // character code (CP437); 0 for function, cursor and Alt keys
  uint8_t scan = 0;  // PC scan code when ch is 0
  bool alt = false;  // pressed with Alt
  bool operator==(const LocalKey&) const = default;
};

/// PC scan codes of the cursor keys, which the caller's terminal sends too.
constexpr uint8_t kScanUp = 72, kScanLeft = 75, kScanRight = 77, kScanDown = 80;

/// Abstract so tests can replace the sysop's screen and keyboard.
class Console {
 public:
  virtual ~Console() = default;
  /// False when the door runs headless: nothing is painted, no keys arrive.
  virtual bool Present() = 0;
  /// Shows the buffer (cells and cursor) if anything changed since the last paint.
  virtual void Paint(const ScreenBuffer& screen) = 0;
  /// Descriptor to poll for local keys, or -1.
  virtual int InputFd() = 0;
  /// While painted output still waits for the sysop's terminal to take it:
  /// the descriptor to wait on for room to write, so that the next Paint
  /// comes as soon as it can go out; -1 otherwise.
  virtual int OutputFd() { return -1; }
  /// The next local key without taking it; false when none is waiting.
  virtual bool PeekKey(LocalKey* key) = 0;
  /// Takes the next local key; false when none is waiting.
  virtual bool TakeKey(LocalKey* key) = 0;
  /// True while key bytes are held that become a key after a short quiet
  /// spell (a lone ESC): the door should look again soon.
  virtual bool KeyPending() { return false; }
  /// Hands the terminal back in its normal mode (the sysop's shell) ...
  virtual void Suspend() = 0;
  /// ... and takes it again, painting everything anew.
  virtual void Resume() = 0;
  /// Runs the sysop's shell on a terminal of the console's own elsewhere (a
  /// watcher's, showing `notice` first) and returns once it has ended; false
  /// when the shell is the door's to run. Called between Suspend and Resume.
  virtual bool ShellElsewhere(const std::string& /*notice*/) { return false; }
  /// The sysop's terminal, for the shell's standard descriptors; -1 for none.
  virtual int ShellFd() { return -1; }
  /// Puts the terminal back as it was found; safe to call more than once.
  virtual void Restore() = 0;
};

/// The installed console; a headless one until SetConsole is called.
Console& TheConsole();
/// The headless console: nothing painted, no keys.
Console& HeadlessConsole();
/// Installs `console` (not owned); nullptr goes back to headless.
void SetConsole(Console* console);
