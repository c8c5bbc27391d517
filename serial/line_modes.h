#pragma once
// What the door changes on a caller's descriptor, and how it is put back: its
// status flags (writes become non-blocking) and, for a terminal, its termios
// (raw while the door runs). Also the modem lines of a real serial port.

#include <string>

/// Saves `fd`'s status flags, and its termios when it is a terminal, then
/// sets O_NONBLOCK and puts a terminal in raw mode: no echo, no canonical
/// mode, no signals from keys, no translation either way, but the speed and
/// character format kept as found. `hardwareFlow` also sets CTS/RTS. False,
/// with `why`, when the descriptor refuses.
bool LineModesTake(int fd, bool hardwareFlow, std::string* why);
/// Puts back what LineModesTake saved for `fd`, the latest taking first.
void LineModesRestore(int fd);

/// True when `fd` reports its modem lines, which a pty and many USB adapters
/// never do.
bool LineHasModemLines(int fd);
/// True while the modem on `fd` holds carrier detect up.
bool LineCarrierDetect(int fd);
/// Raises or drops DTR on `fd`; a modem hangs up while it is low.
void LineSetDtr(int fd, bool on);
