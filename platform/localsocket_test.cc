// Transfers and waits on a real socket pair: "nothing now" and "gone" must
// never be taken for each other, or a watcher would be dropped while it
// reads or kept after it has left.

#include "platform/descriptors.h"
#include "platform/localsocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

struct Pair {
  int a, b;
  Pair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    a = fds[0];
    b = fds[1];
  }
  ~Pair() {
    CloseDescriptor(a);
    CloseDescriptor(b);
  }
};

TEST(LocalSocket, TransfersTellNothingNowFromGone) {
  Pair p;
  char buffer[64];
  EXPECT_EQ(ReceiveNow(p.b, buffer, sizeof buffer), 0);  // nothing sent yet
  EXPECT_EQ(SendNow(p.a, "abc", 3), 3);
  EXPECT_EQ(ReceiveNow(p.b, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");

  // A full socket takes nothing more, and says so without blocking.
  LimitSendBuffer(p.a, 4096);
  const std::string chunk(4096, 'x');
  long sent = 0;
  for (int i = 0; i < 10000; ++i) {
    long n = SendNow(p.a, chunk.data(), chunk.size());
    ASSERT_GE(n, 0);
    if (n == 0) break;
    sent += n;
  }
  EXPECT_EQ(SendNow(p.a, chunk.data(), chunk.size()), 0);
  EXPECT_GT(sent, 0);

  // The other end closed: whatever was sent is still read, then it is gone,
  // and sending to it raises no SIGPIPE.
  CloseDescriptor(p.b);
  p.b = -1;
  EXPECT_EQ(SendNow(p.a, "x", 1), -1);
  EXPECT_FALSE(SendWhole(p.a, "x", 1));
  Pair q;
  ASSERT_TRUE(SendWhole(q.a, "last", 4));
  CloseDescriptor(q.a);
  q.a = -1;
  EXPECT_EQ(ReceiveNow(q.b, buffer, sizeof buffer), 4);
  EXPECT_EQ(ReceiveNow(q.b, buffer, sizeof buffer), -1);
}

TEST(LocalSocket, WaitsReportWhatIsReady) {
  Pair p;
  // Room to write but no input; a left-out descriptor is passed over.
  Awaited list[3] = {{p.b, true, false}, {-1, true, true}, {p.a, false, true}};
  EXPECT_EQ(WaitForDescriptors(list, 3, 0), WaitEnd::kReady);
  EXPECT_FALSE(list[0].input);
  EXPECT_FALSE(list[1].input || list[1].room);
  EXPECT_TRUE(list[2].room);
  EXPECT_EQ(WaitForDescriptors(list, 1, 10), WaitEnd::kTimedOut);

  // The set is one descriptor for its members: input on one makes it
  // readable, and the member says what it has.
  int set = OpenWaitSet();
  ASSERT_GE(set, 0);
  ASSERT_TRUE(AddToWaitSet(set, p.b));
  ReadyMember ready[4];
  EXPECT_EQ(ReadyNow(set, ready, 4), 0);
  Awaited onSet{set, true, false};
  EXPECT_EQ(WaitForDescriptors(&onSet, 1, 0), WaitEnd::kTimedOut);
  ASSERT_TRUE(SendWhole(p.a, "k", 1));
  EXPECT_EQ(WaitForDescriptors(&onSet, 1, 1000), WaitEnd::kReady);
  ASSERT_EQ(ReadyNow(set, ready, 4), 1);
  EXPECT_EQ(ready[0].fd, p.b);
  EXPECT_TRUE(ready[0].input);
  EXPECT_FALSE(ready[0].room);
  WaitForRoomToo(set, p.b, true);
  ASSERT_EQ(ReadyNow(set, ready, 4), 1);
  EXPECT_TRUE(ready[0].input && ready[0].room);
  RemoveFromWaitSet(set, p.b);
  EXPECT_EQ(ReadyNow(set, ready, 4), 0);
  CloseDescriptor(set);
}

}  // namespace
