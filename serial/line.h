#pragma once
// The caller's line: what the serial-port operations run on.

#include <cstddef>
#include <string_view>

/// The caller's type-ahead: bytes received and not yet read that a line
/// keeps. What the caller sends beyond it is lost, as on a port whose receive
/// buffer overflows.
constexpr size_t kTypeAheadBytes = 256;

/// Abstract so tests can stand in for the caller; the adapters (none, stdio,
/// telnet socket, tty device) implement it.
class Line {
 public:
  virtual ~Line() = default;
  /// Queues every byte for the caller, in order; never blocks the door. The
  /// bytes may wait for the next Flush: the door flushes before every wait.
  virtual void Send(std::string_view bytes) = 0;
  /// True when a received byte is waiting.
  virtual bool CharWaiting() = 0;
  /// The next received byte (0-255), or -1 when none is waiting.
  virtual int ReadChar() = 0;
  /// Puts `bytes` back in front of what is still to be read, as if they had
  /// not been read yet. A line that keeps a bounded type-ahead keeps the
  /// oldest bytes that fit and loses the newest.
  virtual void Unread(std::string_view bytes) = 0;
  /// True when the caller is gone.
  virtual bool CarrierLost() = 0;
  /// True when the caller's going shows only when CarrierLost is asked (a
  /// modem's carrier-detect line), not as input or a hang-up on InputFd: a
  /// waiting door must ask now and then.
  virtual bool CarrierPolled() { return false; }
  virtual void SetDtr(bool on) = 0;
  virtual void SetCarrierWatch(int mode) = 0;
  virtual void PurgeInput() = 0;
  /// Drops queued output the line cannot take now.
  virtual void PurgeOutput() = 0;
  /// Pushes queued output towards the caller as far as the line takes it now.
  virtual void Flush() = 0;
  /// True while queued output waits for the line to take it.
  virtual bool OutputPending() { return false; }
  /// Bytes a send could queue now without waiting for the line; 0 when the
  /// line does not say.
  virtual size_t OutputRoom() { return 0; }
  /// The same for bytes that hold no 0xFF, such as UTF-8: a line that
  /// escapes that byte by doubling it has all its room for them.
  virtual size_t OutputRoomWithoutFF() { return OutputRoom(); }
  /// Descriptor to poll for the caller's bytes, or -1.
  virtual int InputFd() = 0;
  /// Releases the line, leaving it as it was found.
  virtual void Close() = 0;
  /// Short tag the status line shows after the speed, such as " (Telnet)".
  virtual const char* Tag() = 0;
};
