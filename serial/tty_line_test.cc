/*
 * Runs terminal and device lines on the slave of a pty while the test plays the caller on its
 * master. Pty puts the slave in a known cooked mode and keeps it in `before`, the yardstick for
 * the later checks. A case opens the line, looks at the raw modes, passes bytes both ways, closes,
 * and compares the modes again. Two further tests cover the emergency restore and a master that
 * goes away.
 */
#include "serial/adapters.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// A pty standing in for the caller's terminal or serial port. Its slave
// starts cooked, at 2400 bits a second, seven bits even parity, so raw mode
// can be seen leaving speed and format alone.
struct Pty {
  int master = -1;
  int slave = -1;
  int slaveAgain = -1;  // a second descriptor on the slave, as fds 0 and 1 often are
  std::string path;
  struct termios before;
  Pty() {
    // O_NOCTTY keeps the pty from becoming the test process's controlling terminal. A failure here
    // leaves `slave` at -1, which the tests assert on.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) return;
    path = name;
    slave = open(name, O_RDWR | O_NOCTTY);
    // dup shares the open file description, so O_NONBLOCK set through one descriptor shows on the
    // other.
    slaveAgain = dup(slave);
    struct termios t;
    tcgetattr(slave, &t);
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    // The character size is a field of several bits, so it is cleared before CS7 goes in.
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB;
    cfsetispeed(&t, B2400);
    cfsetospeed(&t, B2400);
    tcsetattr(slave, TCSANOW, &t);
    // Read back rather than copied from `t`, because tcsetattr reports success even when only some
    // of the changes took.
    tcgetattr(slave, &before);
  }
  ~Pty() {
    for (int fd : {slaveAgain, slave, master})
      if (fd >= 0) close(fd);
  }
  struct termios Now() const {
    struct termios t;
    tcgetattr(slave, &t);
    return t;
  }
};

void ExpectModesAsBefore(const Pty& pty, const char* what) {
  const struct termios now = pty.Now();
  EXPECT_EQ(now.c_iflag, pty.before.c_iflag) << what;
  EXPECT_EQ(now.c_oflag, pty.before.c_oflag) << what;
  EXPECT_EQ(now.c_cflag, pty.before.c_cflag) << what;
  EXPECT_EQ(now.c_lflag, pty.before.c_lflag) << what;
  EXPECT_EQ(now.c_cc[VMIN], pty.before.c_cc[VMIN]) << what;
  EXPECT_EQ(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0) << what;
}

// Reads what the line has until `count` bytes came or half a second passed:
// a pty hands bytes over a moment after they are written.
std::string ReadFromLine(Line& line, size_t count) {
  std::string got;
  // The inner loop drains past `count`, so surplus bytes that have arrived show up in the caller's
  // comparison.
  for (int i = 0; i < 50 && got.size() < count; ++i) {
    while (line.CharWaiting()) got.push_back(static_cast<char>(line.ReadChar()));
    struct pollfd p = {line.InputFd(), POLLIN, 0};
    if (got.size() < count) poll(&p, 1, 10);
  }
  return got;
}

std::string ReadFromMaster(int master, size_t count) {
  std::string got;
  char buffer[256];
  struct pollfd p = {master, POLLIN, 0};
  while (got.size() < count && poll(&p, 1, 500) > 0) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

struct TtyCase {
  const char* what;
  const char* tag;
  // Whether the open line is expected to have hardware flow control (CRTSCTS) on.
  bool device;
  std::function<std::unique_ptr<Line>(Pty&, std::string*)> open;
};

const TtyCase kTtyCases[] = {
    {"stdio on a pty", " (Stdio)", false,
     [](Pty& pty, std::string* why) { return OpenStdioLineOn(pty.slave, pty.slave, why); }},
    {"stdio on two descriptors of one pty", " (Stdio)", false,
     [](Pty& pty, std::string* why) { return OpenStdioLineOn(pty.slave, pty.slaveAgain, why); }},
    {"device handed by descriptor", "", true,
     [](Pty& pty, std::string* why) { return OpenDeviceLineFd(pty.slave, why); }},
    {"device opened by path", "", true,
     [](Pty& pty, std::string* why) { return OpenDeviceLine(pty.path, why); }},
};

TEST(LineTty, RawWhileOpenAndAsFoundAfterwards) {
  for (const TtyCase& c : kTtyCases) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    std::string why;
    auto line = c.open(pty, &why);
    ASSERT_TRUE(line) << c.what << ": " << why;
    EXPECT_STREQ(line->Tag(), c.tag) << c.what;

    // Modes belong to the terminal, not to a descriptor, so this sees them even when the line
    // opened the slave by path.
    const struct termios raw = pty.Now();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << c.what;
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | ISTRIP), 0u) << c.what;
    EXPECT_EQ(raw.c_oflag & OPOST, 0u) << c.what;
    EXPECT_EQ(raw.c_cc[VMIN], 1) << c.what;
    EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&pty.before)) << c.what;
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), pty.before.c_cflag & (CSIZE | PARENB)) << c.what;
    EXPECT_EQ((raw.c_cflag & CRTSCTS) != 0, c.device) << c.what;

    // Cooked modes would alter these bytes: ICRNL turns CR into a newline, ISIG makes \x03 and
    // \x1a signals, ICANON takes \x7f as erase, and ISTRIP would cut \xff to \x7f.
    const std::string typed = "a\rb\n\x03\x1a\x7f\xff";
    ASSERT_EQ(write(pty.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    EXPECT_EQ(ReadFromLine(*line, typed.size()), typed) << c.what;
    // With OPOST and ONLCR still on, the newline would arrive as CR LF, five bytes for four; with
    // ECHO on, the typed bytes would come first.
    line->Send("x\ny\r");
    line->Flush();
    EXPECT_EQ(ReadFromMaster(pty.master, 4), "x\ny\r") << c.what;
    EXPECT_FALSE(line->CarrierLost()) << c.what << ": a pty has no carrier detect to lose";

    line->Close();
    ExpectModesAsBefore(pty, c.what);
  }
}

TEST(LineTty, EmergencyRestorePutsModesBackAndCloseKeepsThem) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  std::string why;
  auto line = OpenStdioLineOn(pty.slave, pty.slaveAgain, &why);
  ASSERT_TRUE(line) << why;
  // Called while the line is still open and without naming it; the Close that follows must not
  // disturb the modes already put back.
  LineEmergencyRestore();
  ExpectModesAsBefore(pty, "after the emergency restore");
  line->Close();
  ExpectModesAsBefore(pty, "after Close as well");
}

TEST(LineTty, MasterClosedIsCarrierLost) {
  for (const TtyCase& c : kTtyCases) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    std::string why;
    auto line = c.open(pty, &why);
    ASSERT_TRUE(line) << c.what << ": " << why;
    close(pty.master);
    pty.master = -1;
    int rounds = 0;
    while (!line->CarrierLost() && rounds < 20) {
      while (line->CharWaiting()) line->ReadChar();
      // With the master closed poll returns at once, so a loss that went unnoticed would show as a
      // climbing round count.
      struct pollfd p = {line->InputFd(), POLLIN, 0};
      poll(&p, 1, 50);
      ++rounds;
    }
    EXPECT_TRUE(line->CarrierLost()) << c.what;
    EXPECT_LE(rounds, 2) << c.what;
    EXPECT_EQ(line->InputFd(), -1) << c.what;
    line->Close();
  }
}

}  // namespace
