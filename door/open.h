#pragma once
// Opening the door: the caller's line handed over by start-up, then the
// tables copied, the line attached, the session clock started, and the
// session's parts wired together (time check, chat, shell, stall watch).

#include "door/tables.h"
#include "serial/line.h"

#include <cstdint>

/// The caller's line (not owned), opened by start-up before the door opens,
/// so that a line that cannot be opened is reported before anything is
/// sent. Used when the port number is not 0; `direct` when it is a tty device.
void DoorPrepareLine(Line* line, bool direct);
/// Opens the door: tables copied, local terminal reset, line attached,
/// session clock started, status line drawn, screen cleared. `portKind`
/// (kPortDriver from start-up) comes back as the kind chosen. There is no
/// flow control to ask for: a tty device sets the CTS/RTS handshake itself.
void DoorOpen(const DoorTables& tables, int16_t& portKind, int16_t& openStatus);
