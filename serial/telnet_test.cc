/*
 * Opens telnet lines on one end of a real socket connection and plays the caller at the other,
 * comparing bytes. The caller's raw bytes go in through Write and come out of the line through
 * ReadWaiting; what the line sends back is collected by Received. Each case gets a fresh
 * Connection and line, since option states and a half-read command live as long as the line does.
 * The last test takes the caller away and checks that the line notices at once.
 */
#include "serial/adapters.h"
#include "serial/port_line.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

using namespace std::string_view_literals;

namespace {

// A connected pair of sockets: the door's end and the caller's. Loopback
// TCP for what only TCP does, a reset; a socket pair otherwise.
struct Connection {
  // -1 means not open: the destructor skips it, and a test that closes an end itself sets it back
  // to -1 so the number isn't closed twice.
  int door = -1;
  int peer = -1;
  explicit Connection(bool tcp = false) {
    if (!tcp) {
      int fds[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
        door = fds[0];
        peer = fds[1];
      }
      return;
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, so bind picks a free one and getsockname writes it back
    // for connect to use.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      peer = socket(AF_INET, SOCK_STREAM, 0);
      // The backlog completes the connection before accept is called, which is why one thread can
      // do both ends.
      if (connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        door = accept(listener, nullptr, nullptr);
    }
    close(listener);
  }
  ~Connection() {
    if (door >= 0) close(door);
    if (peer >= 0) close(peer);
  }
};

void Write(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Everything the caller's end has been sent so far.
std::string Received(int fd) {
  std::string got;
  char buffer[4096];
  struct pollfd p = {fd, POLLIN, 0};
  // Twenty quiet milliseconds count as the end, so an expected empty answer costs one such wait.
  while (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

std::string ReadWaiting(Line& line) {
  std::string got;
  while (line.CharWaiting()) got.push_back(static_cast<char>(line.ReadChar()));
  return got;
}

TEST(TelnetInput, LeavesOnlyTheCallersDataHoweverTheBytesAreSplit) {
  // A string is broken where a hex digit would follow an escape, which would swallow it; one
  // holding a NUL has the sv suffix, since a plain literal would end at the NUL.
  const struct {
    const char* name;
    std::string_view wire;
    std::string_view door;
  } cases[] = {
      {"plain text", "hello", "hello"},
      {"IAC IAC is one 0xFF", "a\xff\xff" "b", "a\xff" "b"},
      {"a negotiation", "a\xff\xfb\x1f" "b", "ab"},
      {"a command", "a\xff\xf1" "b", "ab"},
      {"a subnegotiation", "x\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0" "y"sv, "xy"},
      {"IAC IAC inside a subnegotiation", "x\xff\xfa\x18\x00" "a\xff\xff" "b\xff\xf0" "y"sv, "xy"},
      {"COMPRESS2 never agreed to", "x\xff\xfa\x56\xff\xf0" "yz", "xyz"},
      {"IAC IAC then SB COMPRESS2 as data", "\xff\xff\xfa\x56" "a", "\xff\xfa\x56" "a"},
      // An IAC as the option byte of DONT is no command: the SB after it is.
      {"COMPRESS2 after an option byte 255", "\xff\xfe\xff\xff\xfa\x56\xff\xf0" "ok", "ok"},
      {"a command inside a subnegotiation ends it", "x\xff\xfa\x18" "ab\xff\xf1" "y", "xy"},
      // Found by fuzzing: an ENVIRON block, then broken blocks whose bytes
      // libtelnet itself would have re-read as IAC SB COMPRESS2.
      {"broken blocks after ENVIRON", "\xff\xfa\x24\x00\x00\xff\xfa\xfa\xff\xff\xfa\x56\xff\x26" "ok"sv, "ok"},
      {"CR NUL", "a\r\0b"sv, "a\rb"},
      {"CR LF", "a\r\nb", "a\rb"},
      {"lone CR", "a\rb", "a\rb"},
      {"CR CR LF", "\r\r\n", "\r\r"},
      {"LF and NUL without CR", "a\nb\0c"sv, "a\nb\0c"sv},
  };
  for (const auto& c : cases) {
    // For "a\r\nb" a split of 2 leaves the CR at the end of one read and the LF at the start of
    // the next; splits 0 and 4 send it whole.
    for (size_t split = 0; split <= c.wire.size(); ++split) {
      Connection connection;
      std::string why;
      auto line = OpenSocketLine(connection.door, false, &why);
      ASSERT_TRUE(line) << why;
      if (split > 0) Write(connection.peer, c.wire.substr(0, split));
      // Reading between the writes keeps the pieces apart: a stream socket may otherwise hand over
      // both in one read.
      std::string got = ReadWaiting(*line);
      if (split < c.wire.size()) Write(connection.peer, c.wire.substr(split));
      got += ReadWaiting(*line);
      EXPECT_EQ(got, c.door) << c.name << ", split after byte " << split;
      line->Close();
    }
  }
}

TEST(TelnetOutput, DoublesIacAndOffersCharacterModeOnlyWhenAsked) {
  const struct {
    bool offer;
    std::string_view atOpen;
  } cases[] = {
      {false, ""},
      {true, "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03"},
  };
  for (const auto& c : cases) {
    Connection connection;
    std::string why;
    auto line = OpenSocketLine(connection.door, c.offer, &why);
    ASSERT_TRUE(line) << why;
    EXPECT_EQ(Received(connection.peer), c.atOpen) << "offer " << c.offer;
    // Three IACs among five bytes: each is doubled, so eight arrive.
    line->Send("a\xff" "b\xff\xff");
    line->Flush();
    EXPECT_EQ(Received(connection.peer), "a\xff\xff" "b\xff\xff\xff\xff") << "offer " << c.offer;
    EXPECT_STREQ(line->Tag(), " (Telnet)");
    line->Close();
  }
}

TEST(TelnetNegotiation, AnswersTheCallersRequestsAndStartsNoneOfItsOwn) {
  // DO is answered with WILL or WONT, WILL with DO or DONT. The last request changes nothing and
  // gets silence, since answering such requests could keep two ends replying to each other
  // forever.
  const struct {
    const char* asked;
    std::string_view request;
    std::string_view answer;
  } cases[] = {
      {"DO ECHO", "\xff\xfd\x01", "\xff\xfb\x01"},
      {"WILL ECHO", "\xff\xfb\x01", "\xff\xfe\x01"},
      {"DO BINARY", "\xff\xfd\x00"sv, "\xff\xfb\x00"sv},
      {"WILL BINARY", "\xff\xfb\x00"sv, "\xff\xfd\x00"sv},
      {"WILL SGA", "\xff\xfb\x03", "\xff\xfd\x03"},
      {"DO TTYPE", "\xff\xfd\x18", "\xff\xfc\x18"},
      {"WILL LINEMODE", "\xff\xfb\x22", "\xff\xfe\x22"},
      {"WONT ECHO, never on", "\xff\xfc\x01", ""},
  };
  for (const auto& c : cases) {
    Connection connection;
    std::string why;
    auto line = OpenSocketLine(connection.door, false, &why);
    ASSERT_TRUE(line) << why;
    Write(connection.peer, c.request);
    EXPECT_FALSE(line->CharWaiting()) << c.asked;
    EXPECT_EQ(Received(connection.peer), c.answer) << c.asked;
    line->Close();
  }
}

// The door's own loop: send a little, read what is there, wait on the
// line's descriptor. Once the caller is gone it must see so at once, never
// spin on a descriptor that reads as nothing forever, and never die of
// SIGPIPE writing to a socket nobody holds.
TEST(LineSocket, CallerGoneIsCarrierLostWithoutSpinning) {
  const struct {
    const char* how;
    bool reset;  // over TCP, closed with SO_LINGER 0
    bool sends;  // the door writes as well as reads
  } cases[] = {
      {"peer closed, door only reading", false, false},
      {"peer closed, door sending", false, true},
      {"peer reset", true, true},
  };
  for (const auto& c : cases) {
    Connection connection(c.reset);
    ASSERT_GE(connection.door, 0);
    std::string why;
    auto line = OpenSocketLine(connection.door, false, &why);
    ASSERT_TRUE(line) << why;
    Write(connection.peer, "hi");
    if (c.reset) {
      // Linger on with a zero timeout makes close send a reset instead of an orderly end.
      struct linger hard = {1, 0};
      setsockopt(connection.peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    close(connection.peer);
    connection.peer = -1;

    std::string got;
    int rounds = 0;
    for (; rounds < 50; ++rounds) {
      if (c.sends) line->Send("tick");
      if (line->CarrierLost()) break;
      got += ReadWaiting(*line);
      // A closed peer makes poll return at once, so a line that missed the loss would race through
      // all fifty rounds.
      struct pollfd p = {line->InputFd(), POLLIN, 0};
      poll(&p, 1, 100);
    }
    EXPECT_TRUE(line->CarrierLost()) << c.how;
    EXPECT_LE(rounds, 2) << c.how;
    EXPECT_EQ(line->InputFd(), -1) << c.how;
    // The loop can stop before "hi" was read, so the rest is read here; a reset may discard unread
    // bytes and promises nothing.
    if (!c.reset && !c.sends) {
      EXPECT_EQ(got + ReadWaiting(*line), "hi") << c.how;
    }
    // Sending after the loss must not pile up bytes that can never leave.
    line->Send("after");
    EXPECT_EQ(PortLineQueued(line.get()), 0u) << c.how;
    line->Close();
  }
}

}  // namespace
