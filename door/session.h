#pragma once
// The door session's state and its one way out: whether a port serves the
// caller, the idle time-out, what the caller is doing (for watchers), and
// DoorClose. DoorOpen (door/open) sets it up.

#include "door/tables.h"  // the tables every part of the session reads

#include <cstdint>

/// -1 local mode, 0 a driver, 1 the port directly; here every line is "a
/// driver" (an adapter) except a tty device, which stands for the port.
enum PortKinds { kPortLocal = -1, kPortDriver = 0, kPortDirect = 1 };

/// The one way out: resets the caller's colours, shows the closing status,
/// releases the line and ends the program with exit code 0.
[[noreturn]] void DoorClose();
/// Work DoorClose does first, before the call's end is logged and the line
/// released (wins not yet saved are saved); nullptr for none.
void SetDoorCloseHook(void (*hook)());

/// True when no port was opened.
bool DoorLocalMode();
/// Idle time-out in tick-seconds.
int DoorIdleTimeout();
/// What the caller is doing ("menu", "game", "chat", ...), for a watcher's
/// list; `what` must outlive its use (a literal).
void SetDoorActivity(const char* what);
const char* DoorActivity();
/// What DoorOpen chose: the kind of port (a line is attached unless it is
/// kPortLocal).
void DoorSessionOpened(int16_t portKind);
/// Back to a door not yet opened (tests, start-up): the tables too, and no
/// close hook.
void DoorSessionReset();
