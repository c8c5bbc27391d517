#pragma once
// The serial-port operations the door uses, dispatched to the open line.

#include "serial/line.h"

#include <cstddef>
#include <string_view>

/// Makes `line` (not owned) the caller's line; nullptr means no port (local mode).
void SerialAttach(Line* line);
/// True while a line other than "no port" is attached.
bool SerialPortOpen();

void SerialSend(std::string_view bytes);
bool SerialCharWaiting();
int SerialReadChar();
/// Puts bytes read back in front of the caller's type-ahead (see Line::Unread).
void SerialUnread(std::string_view bytes);
bool SerialCarrierLost();
bool SerialCarrierPolled();
void SerialSetDtr(bool on);
void SerialSetCarrierWatch(int mode);
void SerialPurgeInput();
void SerialPurgeOutput();
void SerialFlush();
bool SerialOutputPending();
size_t SerialOutputRoom();
size_t SerialOutputRoomWithoutFF();
int SerialInputFd();
void SerialClose();

/// Called about once a tick while a send waits for the line to take bytes,
/// so the session can go on watching signals, the carrier and the time limit
/// (and end the door from there); run as well by a wait that reads the line
/// for something other than keys (the character-set question), to end the
/// door at once when it must. Null for none.
void SerialSetStallHook(void (*hook)());
void SerialRunStallHook();
/// Seconds a line may take no byte at all before it counts as lost.
void SerialSetStallLimit(int seconds);
int SerialStallLimit();
