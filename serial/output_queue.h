#pragma once
// The door's own transmit buffer, standing in for the FOSSIL's: a ring of
// fixed size that a send fills and a non-blocking write empties. However long
// the caller stops reading, the door's memory for output never grows past it.

#include <cstddef>
#include <memory>
#include <string_view>

/// What a line's transmit buffer holds by default: room for a screen file's
/// pieces to go out in few, large writes. Its pages are only touched as
/// output reaches them, so a door that sends little never pays for it.
constexpr size_t kOutputQueueCapacity = 256 * 1024;

struct OutputQueue {
  std::unique_ptr<char[]> bytes;  // the ring's storage, `capacity` long
  size_t capacity = 0;            // most bytes it ever holds
  size_t head = 0;                // index of the oldest byte not yet written
  size_t count = 0;               // bytes waiting to go
};

/// Empties `queue` and gives it room for `capacity` bytes.
void OutputQueueInit(OutputQueue& queue, size_t capacity);
/// Takes as many of `bytes` as there is room for, in order; returns how many.
size_t OutputQueueAppend(OutputQueue& queue, std::string_view bytes);
/// Forgets every byte waiting.
void OutputQueueClear(OutputQueue& queue);
/// Room left, in bytes.
size_t OutputQueueFree(const OutputQueue& queue);

struct QueueWrite {
  size_t written;  // bytes the descriptor took and the queue let go
  int error;       // errno of a write that failed for good, else 0
};

/// Writes the oldest bytes to `fd` until it would block or the queue is empty,
/// never waiting. A socket is written with MSG_NOSIGNAL, so a vanished peer is
/// an EPIPE here and never a SIGPIPE.
QueueWrite OutputQueueWrite(OutputQueue& queue, int fd, bool socket);
