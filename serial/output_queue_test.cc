/*
 * Pushes 100000 patterned bytes through a ring of 5000 and compares what comes out with what went
 * in. The queue left empty by that loop then takes an oversized append and a clear.
 */
#include "serial/output_queue.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

// Bytes go through a small pipe that a slow reader empties a little at a
// time, so writes are cut short at ever different places in the ring.
TEST(OutputQueue, KeepsOrderThroughTheRingAndNeverHoldsMoreThanItsCapacity) {
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
  ASSERT_GT(fcntl(pipeFds[1], F_SETPIPE_SZ, 4096), 0);

  std::string input(100000, '\0');
  // 251 divides neither 4096 nor 5000, so a piece misplaced by a whole ring length breaks the
  // pattern: 5000 % 251 is 231, not 0.
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i % 251);

  constexpr size_t kCapacity = 5000;
  OutputQueue queue;
  OutputQueueInit(queue, kCapacity);
  std::string_view left = input;
  std::string output;
  char chunk[3001];
  size_t rounds = 0;
  // The round limit turns a queue that stops moving into a failed comparison instead of a hang.
  while ((!left.empty() || queue.count > 0) && ++rounds < 10000) {
    left.remove_prefix(OutputQueueAppend(queue, left));
    ASSERT_LE(queue.count, kCapacity);
    const QueueWrite result = OutputQueueWrite(queue, pipeFds[1], false);
    ASSERT_EQ(result.error, 0);
    // Asks for 1000 to 3000 bytes, within chunk's 3001.
    const ssize_t n = read(pipeFds[0], chunk, 1000 + rounds % 2001);
    if (n > 0) output.append(chunk, static_cast<size_t>(n));
  }
  // The queue is empty but the pipe may still hold its last bytes; O_NONBLOCK makes the final read
  // return -1 rather than wait.
  while (true) {
    const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    output.append(chunk, static_cast<size_t>(n));
  }
  EXPECT_TRUE(output == input) << "got " << output.size() << " of " << input.size() << " bytes";

  EXPECT_EQ(OutputQueueAppend(queue, std::string(kCapacity + 10, 'x')), kCapacity);
  EXPECT_EQ(OutputQueueFree(queue), 0u);
  OutputQueueClear(queue);
  EXPECT_EQ(OutputQueueFree(queue), kCapacity);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
