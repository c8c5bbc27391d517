#include "door/shell.h"

#include "door/keys.h"
#include "door/statusline.h"
#include "door/tables.h"
#include "door/timecheck.h"
#include "doorio/output.h"
#include "doorio/repaint.h"
#include "doorio/terminal.h"
#include "platform/console.h"
#include "platform/descriptors.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "serial/serial.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

constexpr const char* kCrLf = "\r\n";

// Ticks the door gives a slow line to take the "shelled" notice before the
// shell starts; nothing is sent while the shell runs.
constexpr int kNoticeDrainTicks = 36;

// The interpreter the sysop gets: COMSPEC as DOS named it, else the login
// shell, else the system's own.
std::string ShellProgram() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "/bin/sh";
}

// Moves the local terminal's cursor, which is also the screen buffer's.
void LocalCursorTo(int row, int column) {
  LocalEcho("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

}  // namespace

std::string RunSysopShellOn(int terminal, const std::string& notice) {
  if (terminal >= 0) WriteAll(terminal, notice);
  std::string program = ShellProgram();
  std::string why = RunProgramOnTerminal(program, terminal);
  return why.empty() ? why : "Cannot start " + program.substr(program.rfind('/') + 1) + ": " + why;
}

void SysopShell() {
  // The caller's screen as the shell found it, to be given back at its end.
  const ScreenBuffer saved = VideoMemory();
  const uint8_t attr = TerminalAttribute();
  SetShellRunning(true);
  DoorPrintLine(NoticeLines(kCrLf + DoorMessages[kMsgShellCaller]));
  ClearScreenBuffer(VideoMemory(), 7);
  LocalCursorTo(1, 1);
  LocalEcho(kCrLf + DoorMessages[kMsgShellLocal]);
  LocalCursorTo(DoorSettings[kShellPromptRow], 1);

  SerialFlush();
  for (int tick = 0; tick < kNoticeDrainTicks && SerialOutputPending(); ++tick) WaitTicks(1);
  SerialFlush();
  Console& console = TheConsole();
  console.Paint(VideoMemory());
  console.Suspend();
  // The painted screen goes with the console; the sysop still sees how to
  // come back, above the shell's first prompt.
  std::string why;
  const std::string notice = kCrLf + DoorMessages[kMsgShellLocal] + kCrLf;
  if (!console.ShellElsewhere(notice)) {
    why = RunSysopShellOn(console.ShellFd(), notice);
  }
  console.Resume();

  TimeCheck(1);
  TimeCheck(0);
  LocalCursorTo(1, 1);
  DoorPrintLine(NoticeLines(kCrLf + DoorMessages[kMsgShellReturned] + kCrLf));
  RepaintCallerScreen(saved, attr);
  // The screen is the caller's again; the sysop learns on the status line.
  if (!why.empty()) StatusMessage(why.substr(0, kScreenColumns));
  SetShellRunning(false);
  RestartIdleMeasurement();
}
