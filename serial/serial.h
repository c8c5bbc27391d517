#pragma once
// The serial-port operations the door uses, dispatched to the open line.

#include "serial/line.h"

#include <string_view>

/// Makes `line` (not owned) the caller's line; nullptr means no port (local mode).
void SerialAttach(Line* line);
/// True while a line other than "no port" is attached.
bool SerialPortOpen();

void SerialSend(std::string_view bytes);
bool SerialCharWaiting();
int SerialReadChar();
bool SerialCarrierLost();
void SerialSetDtr(bool on);
void SerialSetCarrierWatch(int mode);
void SerialPurgeInput();
void SerialPurgeOutput();
void SerialFlush();
int SerialInputFd();
void SerialClose();
const char* SerialTag();
