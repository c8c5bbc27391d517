#pragma once
// Opening and closing the door: the session's texts and settings, the
// status-line title, the ANSI codes the screens use, and the caller's line.

#include "serial/line.h"

#include <cstdint>
#include <string>

/// The door's texts, entries 1-37 (entry 0 unused), as copied by DoorOpen.
extern std::string DoorMessages[38];
/// The door's tuning numbers, entries 1-20 (entry 0 unused), as copied by DoorOpen.
extern int16_t DoorSettings[21];

/// ANSI sequences for the screens that build their own; all empty for a
/// plain-ASCII caller. Colours are in ANSI order.
struct AnsiCodeTable {
  std::string reset, blink, reverse, bold;
  std::string cursorDown, cursorUp, saveCursor, restoreCursor, clearToEndOfLine;
  std::string foreground[8];  // black, red, green, yellow, blue, magenta, cyan, white
  std::string background[8];
};
extern AnsiCodeTable AnsiCodes;

/// What the start-up code hands to DoorOpen.
struct DoorTables {
  std::string messages[38];
  int16_t settings[21];
};

/// -1 local mode, 0 a driver, 1 the port directly; here every line is "a
/// driver" (an adapter) except a tty device, which stands for the port.
enum PortKinds { kPortLocal = -1, kPortDriver = 0, kPortDirect = 1 };

/// Host kinds DetectMultitasker reports.
enum HostKinds { kHostDos = 0, kHostWindows = 1, kHostDesqview = 2, kHostOs2 = 5, kHostLinux = 6 };

/// Builds the tables from SessionInfo (after ProperName of the name): the
/// texts, the settings, the title with its tags, and fills AnsiCodes.
DoorTables StartupHandOver();
/// The status-line title with the graphics tag for `graphicsText` and the
/// host tag for `host` written over it.
std::string StatusTitle(const std::string& graphicsText, int host);
/// Reports the host the door runs on.
int DetectMultitasker();

/// The caller's line (not owned), opened by start-up before the door opens,
/// so that a line that cannot be opened is reported before anything is
/// sent. Used when the port number is not 0; `direct` when it is a tty device.
void DoorPrepareLine(Line* line, bool direct);
/// Opens the door: tables copied, local terminal reset, line attached,
/// session clock started, status line drawn, screen cleared.
void DoorOpen(const DoorTables& tables, int16_t& portKind, int16_t flowControl, int16_t& openStatus);
/// The one way out: resets the caller's colours, shows the closing status,
/// releases the line and ends the program with exit code 0.
[[noreturn]] void DoorClose();

/// True when no port was opened.
bool DoorLocalMode();
/// Idle time-out in tick-seconds.
int DoorIdleTimeout();
/// What the caller is doing ("menu", "game", "chat", ...), for a watcher's
/// list; `what` must outlive its use (a literal).
void SetDoorActivity(const char* what);
const char* DoorActivity();
/// Back to a door not yet opened (tests).
void DoorSessionReset();
