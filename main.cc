// zendral: the door program. Reads the drop file, opens the caller's line
// and the sysop's console, opens the door and hands over to its screens.

#include "door/calllog.h"
#include "door/charset.h"
#include "door/doordir.h"
#include "door/dropfile.h"
#include "door/linechoice.h"
#include "door/numbers.h"
#include "door/open.h"
#include "door/rlogin.h"
#include "door/session.h"
#include "door/watch.h"
#include "door/watcher.h"
#include "platform/console.h"
#include "platform/curses_console.h"
#include "platform/descriptors.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "scores/besttimes.h"
#include "scores/screenfiles.h"
#include "scores/upkeep.h"
#include "scores/winspool.h"
#include "screens/check.h"
#include "screens/config.h"
#include "screens/startup.h"
#include "serial/adapters.h"
#include "serial/rlogin.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr const char* kUsage =
    "Usage: zendral [OPTIONS] [DROPFILE]\n"
    "The Zendral, a colour puzzle door for BBS callers.\n"
    "\n"
    "Without a drop file the door runs in local mode on this terminal.\n";
// The drop files the door reads are listed from their table between the two.
constexpr const char* kUsageOptions =
    "\n"
    "The caller's line (when the drop file names a port; the default is --stdio):\n"
    "  --stdio        the caller is on standard input/output (a pty, pipe or socket)\n"
    "  --socket FD    an inherited, connected telnet socket, already negotiated by the BBS\n"
    "  --inetd        a telnet socket on standard input/output, from inetd or socat:\n"
    "                 the door negotiates character mode itself; it shows no console\n"
    "  --rlogin       an rlogin caller on standard input/output (inetd, socat, a\n"
    "                 systemd socket): the handshake names the caller, and the drop\n"
    "                 file, if given, the rest; only loopback peers are taken\n"
    "  --rlogin-from ADDR[,ADDR...]\n"
    "                 take rlogin callers from these IPv4/IPv6 addresses instead\n"
    "  --minutes N    an rlogin caller's minutes without a drop file, 1 to 1440\n"
    "                 (default 60)\n"
    "  --device PATH  a serial line (modem, null-modem, USB serial)\n"
    "  --connect [HOST:]PORT|PATH\n"
    "                 a raw byte stream the door connects to, for a BBS that listens\n"
    "                 for its door (ENiGMA's io: socket); HOST is localhost unless given;\n"
    "                 a PATH (it holds a /) is a Unix socket (WWIV's SOCK_UNIX mode)\n"
    "\n"
    "  --ask-name     ask the caller for a name at the start (a door without a BBS,\n"
    "                 whose drop file names a guest); the drop file's name rules\n"
    "  --idle SECONDS the idle time-out, 1 to 3600 (default 120): a caller who types\n"
    "                 nothing, or whose line takes nothing, for that long is hung up;\n"
    "                 the warning comes 30 seconds before\n"
    "  --charset auto|cp437|utf8\n"
    "                 the caller's character set: auto (the default) asks an ANSI\n"
    "                 caller's terminal at the start; AVATAR callers are always CP437\n"
    "  --colours auto|explicit\n"
    "                 auto (the default): a UTF-8 caller is sent every colour in full\n"
    "                 (resets as light grey on black, bright colours as SGR 90-97),\n"
    "                 so light themes and terminals where bold is not bright show\n"
    "                 the screens as drawn; a CP437 caller gets the screens' own.\n"
    "                 explicit: every ANSI caller gets them in full (for a BBS that\n"
    "                 translates the door's CP437 to UTF-8 itself)\n"
    "  --name alias|real\n"
    "                 the caller's alias or real name where the drop file has both\n"
    "                 (DOOR.SYS, DOOR32.SYS, CHAIN.TXT); the other stands in when\n"
    "                 the one chosen is blank or missing. Unless told: DOOR.SYS\n"
    "                 line 10, DOOR32.SYS line 6 (7 when blank), CHAIN.TXT line 3\n"
    "  --watch [DIR] [PID]\n"
    "                 list the doors serving callers in DIR (default: here), or\n"
    "                 watch door PID on this terminal as its console, sysop keys\n"
    "                 and all; Ctrl-] lets go and the caller plays on\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Upkeep, in the door's directory:\n"
    "  --configure BBS SYSOP\n"
    "                 write ZENDRAL.CFG with the BBS's name and the sysop's, as given\n"
    "  --check        say what the door reads from DROPFILE (if given) and whether\n"
    "                 the directory is ready for callers; exit 1 if not. With a line\n"
    "                 option and --name, as the door would take them: e.g.\n"
    "                 zendral --check --inetd DOOR32.SYS says the line it would\n"
    "                 serve the caller on, and opens nothing\n"
    "  --scores       print the best-times list\n"
    "  --reset-scores empty the best-times list (the old one is kept as ZENDRAL.BAK)\n"
    "\n"
    "Files in the current directory: ZENDRAL.CFG (BBS and sysop names, asked for\n"
    "at the local console when missing), ZENDRAL.DAT (best times), ZENDSCRS.ANS/.ASC\n"
    "and the screen files; each call is logged in ZENDRAL.LOG. Console keys:\n"
    "Alt-C chat, Alt-J shell, Alt-R/Alt-X back to the BBS, Alt-H hang up,\n"
    "Alt-minus/Alt-equals take/give a minute.\n"
    "See zendral(6).\n";

enum class Mode { kDoor, kCheck, kScores, kResetScores, kConfigure };

struct Options {
  Mode mode = Mode::kDoor;
  LineChoice line = LineChoice::kFromDropFile;
  int socketFd = -1;
  std::string lineTarget;  // --device's path or --connect's [HOST:]PORT
  std::string dropFile;
  int idleSeconds = 0;  // 0: the door's own idle time-out
  CharsetChoice charset = kCharsetAuto;
  ColourChoice colours = kColoursAuto;
  DropName name = DropName::kAsRead;  // --name
  bool askName = false;  // --ask-name
  bool watch = false;  // --watch: list or watch doors, no door of our own
  std::string watchDir = ".";
  std::string watchId;
  std::string bbsName, sysopName;  // --configure's
  RloginPeers rloginPeers;  // --rlogin-from; empty: loopback
  int minutes = 0;          // --minutes; 0: not given
};

std::unique_ptr<Console> console;
std::unique_ptr<Line> callerLine;

void RestoreConsole() {
  if (console) console->Restore();
}

void EmergencyRestore() {
  CallLogCrash();
  WatchEmergencyCleanup();
  LineEmergencyRestore();
  ConsoleEmergencyRestore();
}

// Start-up errors go to the sysop, never to standard output, which may be
// the caller's line; BBS packages log a door's standard error.
void ShowStartupError(const std::string& line) {
  WriteToStandardError(IsTerminal(kStandardError) ? "\x1b[H\x1b[2J\r\n" + line + "\r\n" : "\n" + line + "\n");
}

bool ParseNumber(const char* text, long lowest, long highest, int* number) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < lowest || value > highest) return false;
  *number = static_cast<int>(value);
  return true;
}

// An option's word, one of `words`, to its value; any other word is said on
// standard error ("--name takes alias or real, not x") and false returned.
template <typename T, size_t N>
bool TakeWord(const char* option, const char* value, const std::pair<const char*, T> (&words)[N], T* to) {
  for (const auto& [word, meaning] : words) {
    if (std::strcmp(value, word) == 0) {
      *to = meaning;
      return true;
    }
  }
  std::string list;
  for (size_t k = 0; k < N; ++k) list += std::string(k == 0 ? "" : k + 1 == N ? " or " : ", ") + words[k].first;
  std::fprintf(stderr, "zendral: %s takes %s, not %s\n", option, list.c_str(), value);
  return false;
}

// Returns -1 to go on, else the exit code.
int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0) {
      std::fputs((kUsage + DropFileNamesText("Drop files: ", 79) + kUsageOptions).c_str(), stdout);
      return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::puts("zendral " ZENDRAL_VERSION);
      return 0;
    }
    bool needsValue = std::strcmp(arg, "--socket") == 0 || std::strcmp(arg, "--device") == 0 || std::strcmp(arg, "--connect") == 0 ||
                      std::strcmp(arg, "--idle") == 0 || std::strcmp(arg, "--charset") == 0 ||
                      std::strcmp(arg, "--colours") == 0 ||
                      std::strcmp(arg, "--name") == 0 || std::strcmp(arg, "--rlogin-from") == 0 ||
                      std::strcmp(arg, "--minutes") == 0;
    if (needsValue && i + 1 >= argc) {
      std::fprintf(stderr, "zendral: %s needs a value (try --help)\n", arg);
      return 2;
    }
    if (std::strcmp(arg, "--configure") == 0) {
      if (i + 2 >= argc) {
        std::fprintf(stderr, "zendral: --configure needs the BBS's name and the sysop's (try --help)\n");
        return 2;
      }
      o->mode = Mode::kConfigure;
      o->bbsName = argv[++i];
      o->sysopName = argv[++i];
    } else if (std::strcmp(arg, "--check") == 0) {
      o->mode = Mode::kCheck;
    } else if (std::strcmp(arg, "--scores") == 0) {
      o->mode = Mode::kScores;
    } else if (std::strcmp(arg, "--reset-scores") == 0) {
      o->mode = Mode::kResetScores;
    } else if (std::strcmp(arg, "--watch") == 0) {
      // --watch [DIR] [PID]: a value of digits alone is a process id (a
      // directory named by digits goes as ./2024); of two, the first is the
      // directory.
      o->watch = true;
      const char* values[2];
      int count = 0;
      while (count < 2 && i + 1 < argc && argv[i + 1][0] != '-') values[count++] = argv[++i];
      int pid;
      if (count > 0 && ParseNumber(values[count - 1], 1, 0x7fffffff, &pid)) {
        o->watchId = std::to_string(pid);
        if (count == 2) o->watchDir = values[0];
      } else if (count == 2) {
        std::fprintf(stderr, "zendral: --watch takes [DIR] [PID], and %s is no process id\n", values[1]);
        return 2;
      } else if (count == 1) {
        o->watchDir = values[0];
      }
    } else if (std::strcmp(arg, "--ask-name") == 0) {
      o->askName = true;
    } else if (std::strcmp(arg, "--stdio") == 0) {
      o->line = LineChoice::kStdio;
    } else if (std::strcmp(arg, "--inetd") == 0) {
      o->line = LineChoice::kInetd;
    } else if (std::strcmp(arg, "--rlogin") == 0) {
      o->line = LineChoice::kRlogin;
    } else if (std::strcmp(arg, "--rlogin-from") == 0) {
      if (std::string why; !ParseRloginPeers(argv[++i], &o->rloginPeers, &why)) {
        std::fprintf(stderr, "zendral: --rlogin-from takes ADDR[,ADDR...]: %s\n", why.c_str());
        return 2;
      }
    } else if (std::strcmp(arg, "--minutes") == 0) {
      if (!ParseNumber(argv[++i], 1, kRloginLongestMinutes, &o->minutes)) {
        std::fprintf(stderr, "zendral: --minutes takes minutes from 1 to %d, not %s\n", kRloginLongestMinutes, argv[i]);
        return 2;
      }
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
      static const std::pair<const char*, CharsetChoice> kWords[] = {
          {"auto", kCharsetAuto}, {"cp437", kCharsetCp437}, {"utf8", kCharsetUtf8}};
      if (!TakeWord(arg, argv[++i], kWords, &o->charset)) return 2;
    } else if (std::strcmp(arg, "--colours") == 0) {
      static const std::pair<const char*, ColourChoice> kWords[] = {{"auto", kColoursAuto},
                                                                    {"explicit", kColoursExplicit}};
      if (!TakeWord(arg, argv[++i], kWords, &o->colours)) return 2;
    } else if (std::strcmp(arg, "--name") == 0) {
      static const std::pair<const char*, DropName> kWords[] = {{"alias", DropName::kAlias},
                                                                {"real", DropName::kReal}};
      if (!TakeWord(arg, argv[++i], kWords, &o->name)) return 2;
    } else if (std::strcmp(arg, "--connect") == 0) {
      o->line = LineChoice::kConnect;
      o->lineTarget = argv[++i];
      if (std::string host, port; !IsSocketPath(o->lineTarget) && !SplitHostPort(o->lineTarget, &host, &port)) {
        std::fprintf(stderr, "zendral: --connect takes [HOST:]PORT or a socket's path, not %s\n", argv[i]);
        return 2;
      }
    } else if (std::strcmp(arg, "--device") == 0) {
      o->line = LineChoice::kDevice;
      o->lineTarget = argv[++i];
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
  const bool rlogin = o->line == LineChoice::kRlogin;
  if (!rlogin && !o->rloginPeers.addresses.empty()) {
    std::fprintf(stderr, "zendral: --rlogin-from is for --rlogin\n");
    return 2;
  }
  if (o->minutes != 0 && (!rlogin || !o->dropFile.empty())) {
    std::fprintf(stderr, "zendral: --minutes is for --rlogin without a drop file (a drop file gives the minutes)\n");
    return 2;
  }
  // A line without a drop file would serve its caller as the local sysop;
  // an rlogin caller is named by the handshake.
  const bool lineOption = o->line != LineChoice::kFromDropFile && o->line != LineChoice::kStdio && !rlogin;
  if (o->mode == Mode::kDoor && !o->watch && lineOption && o->dropFile.empty()) {
    std::fprintf(stderr,
                 "zendral: a caller's line needs a drop file naming the caller, e.g. "
                 "zendral --inetd DOOR32.SYS (zendral-setup --standalone writes one)\n");
    return 2;
  }
  // Only a door without a BBS asks: a BBS's drop file names its caller, and
  // in local mode the sysop is the one at the keyboard.
  const bool standalone =
      o->line == LineChoice::kInetd || o->line == LineChoice::kSocket || o->line == LineChoice::kConnect;
  if (o->askName && o->mode == Mode::kDoor && !o->watch && !standalone) {
    std::fprintf(stderr, "zendral: --ask-name is for a door without a BBS: --inetd, --socket or --connect\n");
    return 2;
  }
  return -1;
}

// The rlogin caller: the peer checked, the handshake read and answered, the
// caller it names taken. Anything refused is logged as well as reported.
bool OpenRloginCaller(const Options& o, std::unique_ptr<Line>* line, std::string* why) {
  RloginHandshake handshake;
  *line = OpenRloginLine(o.rloginPeers, &handshake, why);
  if (*line && !TakeRloginCaller(handshake, !o.dropFile.empty(), o.minutes > 0 ? o.minutes : kRloginDefaultMinutes,
                                 line->get(), why)) {
    line->reset();
  }
  if (*line) return true;
  CallLogRefused(*why);
  return false;
}

// Opens the caller's line `plan` names. Returns false with `why` when it
// cannot be opened; leaves `line` null for local mode.
bool OpenCallerLine(const LinePlan& plan, const Options& o, std::unique_ptr<Line>* line, std::string* why) {
  std::string reason;
  const std::string fd = std::to_string(plan.fd);
  switch (plan.kind) {
    case LineChoice::kFromDropFile: return true;
    case LineChoice::kStdio:
      *line = OpenStdioLine(&reason);
      if (!*line) *why = "cannot use standard input/output as the caller's line: " + reason;
      break;
    case LineChoice::kRlogin: return OpenRloginCaller(o, line, why);
    case LineChoice::kConnect:
      *line = OpenConnectLine(o.lineTarget, &reason);
      if (!*line) *why = "cannot reach the caller's line at " + o.lineTarget + ": " + reason;
      break;
    case LineChoice::kSocket:
    case LineChoice::kInetd:
      *line = OpenSocketLine(plan.fd, plan.kind == LineChoice::kInetd, &reason);
      if (!*line) *why = "cannot use socket " + fd + " as the caller's line: " + reason;
      break;
    case LineChoice::kDevice:
      if (plan.byPath) {
        *line = OpenDeviceLine(o.lineTarget, &reason);
        if (!*line) *why = "cannot open the caller's line " + o.lineTarget + ": " + reason;
      } else {
        *line = OpenDeviceLineFd(plan.fd, &reason);
        if (!*line) *why = "cannot use descriptor " + fd + " as the caller's line: " + reason;
      }
      break;
  }
  return *line != nullptr;
}

// --configure: ZENDRAL.CFG written here without the dialog.
int Configure(const Options& o, std::string* text, std::string* error) {
  std::string bbs = o.bbsName, sysop = o.sysopName;
  *error = ConfigureDoor(kConfigurationFile, &bbs, &sysop);
  if (!error->empty()) return 1;
  *text = std::string(kConfigurationFile) + " written in " + CurrentDirectory() + ": the BBS " + bbs +
          ", its sysop " + sysop + "\n";
  return 0;
}

// The upkeep modes: a report on standard output, errors on standard error.
int RunUpkeep(const Options& o) {
  std::string text, error;
  int code = 0;
  switch (o.mode) {
    case Mode::kCheck: code = CheckDoor({o.dropFile, o.line, o.socketFd, o.lineTarget, o.name, o.askName}, &text); break;
    case Mode::kScores: code = ListBestTimes(&text, &error); break;
    case Mode::kResetScores: code = ResetBestTimes(&text, &error); break;
    case Mode::kConfigure: code = Configure(o, &text, &error); break;
    case Mode::kDoor: break;
  }
  std::fputs(text.c_str(), stdout);
  if (!error.empty()) std::fprintf(stderr, "zendral: %s\n", error.c_str());
  if (o.mode == Mode::kScores || o.mode == Mode::kResetScores) SayWinSpoolRefusal();
  return code;
}

// A caller turned away before the line opens, in the call log of the door
// directory (a BBS that starts its doors elsewhere is spared a log of ours).
void LogRefusal(const std::string& why) {
  if (LooksLikeDoorDirectory(".")) CallLogRefused(why);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (int code = ParseOptions(argc, argv, &options); code >= 0) return code;
  if (options.mode != Mode::kDoor) return RunUpkeep(options);
  if (options.watch) return WatchMain(options.watchDir, options.watchId);

  std::string error;
  DropFault fault = DropFault::kNone;
  if (!ReadDropFile(options.dropFile, &error, options.name, &fault)) {
    const std::string why = DropFileStartError(options.dropFile, fault, error);
    LogRefusal(why);
    ShowStartupError("ERROR: " + why);
    return 0;
  }

  InstallSignalHandlers(EmergencyRestore);
  // Registered before the console's restore, so it runs after it: the
  // lines go to the terminal as it was, or to the BBS's or journal's log.
  AtProgramExit(SayLostWins);
  const LinePlan plan = PlanCallerLine(options.line, options.socketFd);
  const bool device = plan.kind == LineChoice::kDevice;
  // An rlogin caller refused is sent nothing, not even the reason.
  if (plan.kind == LineChoice::kRlogin) {
    KeepStandardErrorFromLine(kStandardInput);
    KeepStandardErrorFromLine(kStandardOutput);
  }
  if (!OpenCallerLine(plan, options, &callerLine, &error)) {
    // A refused rlogin caller is logged already, with the peer's address.
    if (plan.kind != LineChoice::kRlogin) LogRefusal(error);
    ShowStartupError("ERROR: " + error);
    return 0;
  }
  // A device opened by its path is the caller's line, not standard input,
  // which may well be the sysop's own terminal.
  const int callerFd = plan.byPath ? callerLine->InputFd() : plan.fd < 0 ? kStandardInput : plan.fd;
  if (callerLine) {
    KeepStandardErrorFromLine(callerFd);
    if (plan.kind == LineChoice::kStdio || plan.kind == LineChoice::kInetd || plan.kind == LineChoice::kRlogin)
      KeepStandardErrorFromLine(kStandardOutput);
  }
  const bool headless =
      plan.kind == LineChoice::kInetd || plan.kind == LineChoice::kRlogin || plan.kind == LineChoice::kConnect;
  const bool unwritable = callerLine && ReportUnwritableDoorDirectory();
  // A spool folder the door leaves alone is said before a console takes the
  // terminal, and one met later once the console has given it back.
  if (callerLine) SayWinSpoolRefusal();
  AtProgramExit(SayWinSpoolRefusal);

  // In local mode the console is the terminal the door runs in; a terminal
  // that cannot be one would leave the sysop a blank screen, so the door
  // says why and ends, in plain words that any terminal shows. Without a
  // terminal (cron, a script, input from /dev/null) nobody could see the
  // door or press a key, and it would only wait out its idle time-out: it
  // says so and ends before the call is logged. With a
  // caller it is the controlling terminal, if there is one and it is not
  // the caller's line; otherwise the door runs headless. A door started as
  // inetd would is one of many forked by one listener, which may well have
  // a terminal of its own: they would all paint it, so those run headless.
  // So does a door that connects to a BBS listening for it (--connect): the
  // BBS starts it on a pty of its own that nobody reads. A door serving a
  // caller can be watched from other terminals.
  const bool watchable = callerLine && OpenWatchPoint(unwritable);
  std::string why;
  if (!callerLine) {
    console = OpenCursesConsole(kStandardInput, kStandardOutput, &why);
    if (!console) {
      const bool in = IsTerminal(kStandardInput), out = IsTerminal(kStandardOutput);
      if (in && out) {
        std::fprintf(stderr, "zendral: %s\n", why.c_str());
      } else if (!options.dropFile.empty()) {
        // The BBS gave a drop file whose port says local, so there is no
        // caller's line to serve and no terminal to play on either.
        const std::string says = SessionInfo.DropFileKind == kDropDoor32
                                     ? options.dropFile + " gives comm type 0 (local)"
                                     : options.dropFile + " names no port (local)";
        const std::string text = says + ", and standard input and output are no terminal: give the caller's line "
                                        "on the command line (--socket with the BBS's socket handle, or --stdio)";
        LogRefusal(text);
        std::fprintf(stderr, "zendral: %s\n", text.c_str());
      } else {
        std::fprintf(stderr,
                     "zendral: local mode needs a terminal, and standard %s not one "
                     "(give a drop file to serve a caller)\n",
                     !in && !out ? "input and output are" : in ? "output is" : "input is");
      }
      return 0;
    }
  } else if (int tty = headless ? -1 : OpenSysopTerminal(callerFd); tty >= 0) {
    console = OpenCursesConsole(tty, tty, &why);
    CloseDescriptor(tty);
  }
  if (watchable) console = WatchedConsole(std::move(console));
  if (console) {
    SetConsole(console.get());
    AtProgramExit(RestoreConsole);
  }

  ProperName(SessionInfo.UserName);
  DoorSessionReset();
  SetDoorCloseHook(SaveWinsBeforeTheDoorEnds);
  DoorTables tables = StartupHandOver();
  DoorSetCharset(options.charset);
  DoorSetColours(options.colours);
  // An rlogin caller always comes through a BBS's rlogin gateway.
  if (options.line == LineChoice::kRlogin) DoorSetCharsetWait(kCharsetGatewayWaitMs);
  if (options.idleSeconds > 0) tables.settings[kIdleTimeout] = static_cast<int16_t>(options.idleSeconds);
  DoorPrepareLine(callerLine.get(), device);
  CallLogStart(LineKindName(plan), options.askName);
  int16_t portKind = kPortDriver;
  int16_t status = 0;
  DoorOpen(tables, portKind, status);
  StartupSequence(options.askName);
}
