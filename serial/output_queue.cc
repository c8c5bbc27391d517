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

QueueWrite OutputQueueWrite(OutputQueue& queue, int fd, bool socket) {
  QueueWrite result{0, 0};
  while (queue.count > 0) {
    // The waiting bytes are at most two runs: up to the end of the storage,
    // then from its start.
    const size_t first = std::min(queue.count, queue.capacity - queue.head);
    struct iovec runs[2] = {{queue.bytes.get() + queue.head, first},
                            {queue.bytes.get(), queue.count - first}};
    const int runCount = runs[1].iov_len > 0 ? 2 : 1;
    ssize_t n;
    if (socket) {
      struct msghdr message = {};
      message.msg_iov = runs;
      message.msg_iovlen = runCount;
      n = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    } else {
      n = writev(fd, runs, runCount);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) result.error = errno;
      break;
    }
    if (n == 0) break;
    const size_t taken = static_cast<size_t>(n);
    queue.head = (queue.head + taken) % queue.capacity;
    queue.count -= taken;
    result.written += taken;
  }
  if (queue.count == 0) queue.head = 0;
  return result;
}
