#include "serial/output_queue.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cstring>

void OutputQueueInit(OutputQueue& queue, size_t capacity) {
  queue.bytes = std::make_unique_for_overwrite<char[]>(capacity);
  queue.capacity = capacity;
  queue.head = 0;
  queue.count = 0;
}

size_t OutputQueueFree(const OutputQueue& queue) { return queue.capacity - queue.count; }

size_t OutputQueueAppend(OutputQueue& queue, std::string_view bytes) {
  const size_t take = std::min(bytes.size(), OutputQueueFree(queue));
  size_t tail = (queue.head + queue.count) % std::max<size_t>(queue.capacity, 1);
  size_t done = 0;
  while (done < take) {
    const size_t run = std::min(take - done, queue.capacity - tail);
    std::memcpy(queue.bytes.get() + tail, bytes.data() + done, run);
    done += run;
    tail = (tail + run) % queue.capacity;
  }
  queue.count += take;
  return take;
}

void OutputQueueClear(OutputQueue& queue) {
  queue.head = 0;
  queue.count = 0;
}

namespace {

// One write of `runs` that never waits: bytes taken, or -1 with errno.
ssize_t WriteRuns(int fd, bool socket, struct iovec* runs, int runCount) {
  if (!socket) return writev(fd, runs, runCount);
  struct msghdr message = {};
  message.msg_iov = runs;
  message.msg_iovlen = static_cast<size_t>(runCount);
  return sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Whether to write again after a write of `n`, noting a lasting error in
// `result`: a failed write ends the writing unless a signal cut it short.
bool WroteSome(ssize_t n, QueueWrite& result) {
  if (n > 0) return true;
  if (n < 0 && errno == EINTR) return true;
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) result.error = errno;
  return false;
}

}  // namespace

QueueWrite OutputQueueWrite(OutputQueue& queue, int fd, bool socket) {
  QueueWrite result{0, 0};
  while (queue.count > 0) {
    // The waiting bytes are at most two runs: up to the end of the storage,
    // then from its start.
    const size_t first = std::min(queue.count, queue.capacity - queue.head);
    struct iovec runs[2] = {{queue.bytes.get() + queue.head, first},
                            {queue.bytes.get(), queue.count - first}};
    const ssize_t n = WriteRuns(fd, socket, runs, runs[1].iov_len > 0 ? 2 : 1);
    if (!WroteSome(n, result)) break;
    if (n < 0) continue;
    const size_t taken = static_cast<size_t>(n);
    queue.head = (queue.head + taken) % queue.capacity;
    queue.count -= taken;
    result.written += taken;
  }
  if (queue.count == 0) queue.head = 0;
  return result;
}
