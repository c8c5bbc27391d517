// zendral: the door program. Reads the drop file, opens the caller's line
// and the sysop's console, opens the door and hands over to its screens.

#include "door/charset.h"
#include "door/dropfile.h"
#include "door/numbers.h"
#include "door/session.h"
#include "door/watch.h"
#include "door/watcher.h"
#include "doorio/output.h"
#include "platform/console.h"
#include "platform/curses_console.h"
#include "platform/exit.h"
#include "platform/signals.h"
#include "screens/startup.h"
#include "serial/adapters.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
    "The caller's line (when the drop file names a port; the default is --stdio):\n"
    "  --stdio        the caller is on standard input/output (a pty, pipe or socket)\n"
    "  --socket FD    an inherited, connected telnet socket, already negotiated by the BBS\n"
    "  --inetd        a telnet socket on standard input/output, from inetd or socat:\n"
    "                 the door negotiates character mode itself\n"
    "  --device PATH  a serial line (modem, null-modem, USB serial)\n"
    "\n"
    "  --idle SECONDS the idle time-out, 1 to 3600 (default 120): a caller who types\n"
    "                 nothing, or whose line takes nothing, for that long is hung up;\n"
    "                 the warning comes 30 seconds before\n"
    "  --charset auto|cp437|utf8\n"
    "                 the caller's character set: auto (the default) asks an ANSI\n"
    "                 caller's terminal at the start; AVATAR callers are always CP437\n"
    "  --watch [DIR] [PID]\n"
    "                 list the doors serving callers in DIR (default: here), or\n"
    "                 watch door PID on this terminal as its console, sysop keys\n"
    "                 and all; Ctrl-] lets go and the caller plays on\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Files in the current directory: ZENDRAL.CFG (BBS and sysop names, asked for\n"
    "at the local console when missing), ZENDRAL.DAT (best times), ZENDSCRS.ANS/.ASC\n"
    "and the screen files. Console keys: Alt-C chat, Alt-J shell, Alt-R/Alt-X back\n"
    "to the BBS, Alt-H hang up, Alt-minus/Alt-equals take/give a minute.\n"
    "See zendral(6).\n";

enum class LineChoice { kFromDropFile, kStdio, kSocket, kInetd, kDevice };

struct Options {
  LineChoice line = LineChoice::kFromDropFile;
  int socketFd = -1;
  std::string devicePath;
  std::string dropFile;
  int idleSeconds = 0;  // 0: the door's own idle time-out
  CharsetChoice charset = kCharsetAuto;
  bool watch = false;  // --watch: list or watch doors, no door of our own
  std::string watchDir = ".";
  std::string watchId;
};

std::unique_ptr<Console> console;
std::unique_ptr<Line> callerLine;

void RestoreConsole() {
  if (console) console->Restore();
}

void EmergencyRestore() {
  WatchEmergencyCleanup();
  LineEmergencyRestore();
  ConsoleEmergencyRestore();
}

// Start-up errors go to the sysop, never to standard output, which may be
// the caller's line; BBS packages log a door's standard error.
void ShowStartupError(const std::string& line) {
  std::string text = isatty(STDERR_FILENO) ? "\x1b[H\x1b[2J\r\n" + line + "\r\n" : "\n" + line + "\n";
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
    // Nowhere left to say it.
  }
}

bool ParseNumber(const char* text, long lowest, long highest, int* number) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < lowest || value > highest) return false;
  *number = static_cast<int>(value);
  return true;
}

// Returns -1 to go on, else the exit code.
int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::puts("zendral 1.00b");
      return 0;
    }
    bool needsValue = std::strcmp(arg, "--socket") == 0 || std::strcmp(arg, "--device") == 0 ||
                      std::strcmp(arg, "--idle") == 0 || std::strcmp(arg, "--charset") == 0;
    if (needsValue && i + 1 >= argc) {
      std::fprintf(stderr, "zendral: %s needs a value (try --help)\n", arg);
      return 2;
    }
    if (std::strcmp(arg, "--watch") == 0) {
      o->watch = true;
      for (; i + 1 < argc && argv[i + 1][0] != '-'; ++i) {
        const char* value = argv[i + 1];
        int pid;
        if (ParseNumber(value, 1, 0x7fffffff, &pid))
          o->watchId = value;
        else
          o->watchDir = value;
      }
    } else if (std::strcmp(arg, "--stdio") == 0) {
      o->line = LineChoice::kStdio;
    } else if (std::strcmp(arg, "--inetd") == 0) {
      o->line = LineChoice::kInetd;
    } else if (std::strcmp(arg, "--socket") == 0) {
      o->line = LineChoice::kSocket;
      if (!ParseNumber(argv[++i], 0, 65535, &o->socketFd)) {
        std::fprintf(stderr, "zendral: --socket takes a descriptor number, not %s\n", argv[i]);
        return 2;
      }
    } else if (std::strcmp(arg, "--idle") == 0) {
      if (!ParseNumber(argv[++i], 1, 3600, &o->idleSeconds)) {
        std::fprintf(stderr, "zendral: --idle takes seconds from 1 to 3600, not %s\n", argv[i]);
        return 2;
      }
    } else if (std::strcmp(arg, "--charset") == 0) {
      const char* value = argv[++i];
      if (std::strcmp(value, "auto") == 0) {
        o->charset = kCharsetAuto;
      } else if (std::strcmp(value, "cp437") == 0) {
        o->charset = kCharsetCp437;
      } else if (std::strcmp(value, "utf8") == 0) {
        o->charset = kCharsetUtf8;
      } else {
        std::fprintf(stderr, "zendral: --charset takes auto, cp437 or utf8, not %s\n", value);
        return 2;
      }
    } else if (std::strcmp(arg, "--device") == 0) {
      o->line = LineChoice::kDevice;
      o->devicePath = argv[++i];
    } else if (arg[0] == '-' && arg[1] == '-') {
      std::fprintf(stderr, "zendral: unknown option %s (try --help)\n", arg);
      return 2;
    } else if (!o->dropFile.empty()) {
      std::fprintf(stderr, "zendral: one drop file only (try --help)\n");
      return 2;
    } else {
      o->dropFile = arg;
    }
  }
  return -1;
}

// Opens the caller's line the options or the drop file name. Returns false
// with `why` when it cannot be opened; leaves `line` null for local mode.
bool OpenCallerLine(const Options& o, std::unique_ptr<Line>* line, bool* device, int* callerFd,
                    std::string* why) {
  *device = false;
  *callerFd = STDIN_FILENO;
  LineChoice choice = o.line;
  int fd = o.socketFd;
  if (choice == LineChoice::kFromDropFile) {
    if (SessionInfo.DropFileKind == kDropDoor32) {
      fd = SessionInfo.CommHandle;
      if (SessionInfo.CommType == 2) choice = LineChoice::kSocket;
      if (SessionInfo.CommType == 1) choice = LineChoice::kDevice;
    } else if (LeadingNumber(SessionInfo.PortText) != 0) {
      choice = LineChoice::kStdio;
    }
  } else if (LeadingNumber(SessionInfo.PortText) == 0) {
    // A line named on the command line serves a caller even where the drop
    // file says local (some BBS packages write comm type 0 for a caller on
    // standard input/output).
    SessionInfo.PortText = "1";
  }
  std::string reason;
  switch (choice) {
    case LineChoice::kFromDropFile: return true;
    case LineChoice::kStdio:
      *line = OpenStdioLine(&reason);
      if (!*line) *why = "ERROR: cannot use standard input/output as the caller's line: " + reason;
      break;
    case LineChoice::kSocket:
    case LineChoice::kInetd: {
      if (choice == LineChoice::kInetd) fd = STDIN_FILENO;
      *line = OpenSocketLine(fd, choice == LineChoice::kInetd, &reason);
      *callerFd = fd;
      if (!*line) *why = "ERROR: cannot use socket " + std::to_string(fd) + " as the caller's line: " + reason;
      break;
    }
    case LineChoice::kDevice:
      *device = true;
      if (o.line == LineChoice::kDevice) {
        *line = OpenDeviceLine(o.devicePath, &reason);
        if (!*line) *why = "ERROR: cannot open the caller's line " + o.devicePath + ": " + reason;
      } else {
        *line = OpenDeviceLineFd(fd, &reason);
        *callerFd = fd;
        if (!*line) *why = "ERROR: cannot use descriptor " + std::to_string(fd) + " as the caller's line: " + reason;
      }
      break;
  }
  return *line != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (int code = ParseOptions(argc, argv, &options); code >= 0) return code;
  if (options.watch) return WatchMain(options.watchDir, options.watchId);

  std::string error;
  if (!ReadDropFile(options.dropFile, &error)) {
    ShowStartupError(error);
    return 0;
  }

  InstallSignalHandlers(EmergencyRestore);
  bool device = false;
  int callerFd = STDIN_FILENO;
  if (!OpenCallerLine(options, &callerLine, &device, &callerFd, &error)) {
    ShowStartupError(error);
    return 0;
  }

  // In local mode the console is the terminal the door runs in; a terminal
  // that cannot be one would leave the sysop a blank screen, so the door
  // says why and ends, in plain words that any terminal shows. With a
  // caller it is the controlling terminal, if there is one and it is not
  // the caller's line; otherwise the door runs headless.
  // A door serving a caller can be watched from other terminals.
  const bool watchable = callerLine && OpenWatchPoint();
  std::string why;
  if (!callerLine) {
    console = OpenCursesConsole(STDIN_FILENO, STDOUT_FILENO, &why);
    if (!console && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
      std::fprintf(stderr, "zendral: %s\n", why.c_str());
      return 0;
    }
  } else if (int tty = OpenSysopTerminal(callerFd); tty >= 0) {
    console = OpenCursesConsole(tty, tty, &why);
    close(tty);
  }
  if (watchable) console = WatchedConsole(std::move(console));
  if (console) {
    SetConsole(console.get());
    AtProgramExit(RestoreConsole);
  }

  ProperName(SessionInfo.UserName);
  DoorSessionReset();
  DoorTables tables = StartupHandOver();
  DoorSetCharset(options.charset);
  if (options.idleSeconds > 0) tables.settings[3] = static_cast<int16_t>(options.idleSeconds);
  DoorPrepareLine(callerLine.get(), device);
  int16_t portKind = kPortDriver;
  int16_t status = 0;
  DoorOpen(tables, portKind, 2, status);
  StartupSequence();
}
