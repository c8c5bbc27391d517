// zendral: the door program. Reads the drop file, opens the sysop's console
// and hands over to the door's screens.

#include "door/dropfile.h"
#include "door/numbers.h"
#include "doorio/output.h"
#include "platform/console.h"
#include "platform/curses_console.h"
#include "platform/exit.h"
#include "platform/signals.h"
#include "screens/demo.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* kUsage =
    "Usage: zendral [OPTIONS] [DROPFILE]\n"
    "The Zendral, a colour puzzle door for BBS callers.\n"
    "\n"
    "Without a drop file the door runs in local mode on this terminal.\n"
    "Drop files: DORINFO*.DEF, DOOR.SYS, DOOR32.SYS, INFO.BBS, CALLINFO.BBS,\n"
    "SFDOORS.DAT, CHAIN.TXT, PCBOARD.SYS.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

std::unique_ptr<Console> console;

void RestoreConsole() {
  if (console) console->Restore();
}

// Start-up errors go to the sysop, never to standard output, which may be
// the caller's line; BBS packages log a door's standard error.
void ShowStartupError(const std::string& line) {
  std::string text = isatty(STDERR_FILENO) ? "\x1b[H\x1b[2J\r\n" + line + "\r\n" : "\n" + line + "\n";
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
    // Nowhere left to say it.
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string dropFile;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("zendral 1.00b");
      return 0;
    }
    if (argv[i][0] == '-' && argv[i][1] == '-') {
      std::fprintf(stderr, "zendral: unknown option %s (try --help)\n", argv[i]);
      return 2;
    }
    if (!dropFile.empty()) {
      std::fprintf(stderr, "zendral: one drop file only (try --help)\n");
      return 2;
    }
    dropFile = argv[i];
  }

  std::string error;
  if (!ReadDropFile(dropFile, &error)) {
    ShowStartupError(error);
    return 0;
  }
  ProperName(SessionInfo.UserName);

  InstallSignalHandlers(ConsoleEmergencyRestore);
  // In local mode the console is the terminal the door runs in. With a
  // caller, standard input/output may be the caller's line: the console is
  // then the controlling terminal, if there is one and it is not that line.
  std::string why;
  if (LeadingNumber(SessionInfo.PortText) == 0) {
    console = OpenCursesConsole(STDIN_FILENO, STDOUT_FILENO, &why);
  } else if (int tty = OpenSysopTerminal(STDIN_FILENO); tty >= 0) {
    console = OpenCursesConsole(tty, tty, &why);
    close(tty);
  }
  if (console) {
    SetConsole(console.get());
    AtProgramExit(RestoreConsole);
  }

  DoorOutputReset(static_cast<int16_t>(LeadingNumber(SessionInfo.GraphicsText)));
  RunDemoScreen();
}
