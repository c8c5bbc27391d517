#pragma once
// The one line adapter behind stdio, telnet, rlogin and a serial device: a descriptor
// (or a pair) with the door's own transmit and receive buffers. What differs
// between them is chosen by the kind.

#include "serial/line.h"

#include <cstddef>
#include <memory>
#include <string>

enum class PortKind { kStdio, kTelnet, kRlogin, kDevice };

struct PortSetup {
  PortKind kind;
  int inFd;                  // where the caller's bytes come from
  int outFd;                 // where the door's bytes go; may equal inFd
  bool closeOnClose;         // the door opened the descriptor itself
  bool offerCharacterMode;   // telnet: the door negotiates as the server would
};

/// Takes over the descriptors of `setup` (flags, terminal modes, telnet) and
/// returns the line; null with `why` when a descriptor refuses, having closed
/// it again when the door had opened it.
std::unique_ptr<Line> OpenPortLine(const PortSetup& setup, std::string* why);

/// Bytes waiting in the transmit buffer of a line OpenPortLine made; 0 for
/// any other line.
size_t PortLineQueued(Line* line);
