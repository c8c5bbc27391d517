#include "serial/line_modes.h"

#include "serial/adapters.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The door and the BBS may share one open file (fds 0 and 1 on the same tty,
// say): a second taking then saves what the first already changed, so
// restores run latest first and the first taking's saved state is the one
// that stays.
struct Saved {
  volatile sig_atomic_t used;  // this slot holds a descriptor's saved state
  int fd;                      // the descriptor
  int flags;                   // its status flags as found
  bool terminal;               // `modes` is worth putting back
  struct termios modes;        // its termios as found
};

struct {
  Saved slot[4];  // a stdio line takes two, a device or socket one; in taking order
  volatile sig_atomic_t top;  // slots in use end below this index
} saved;

void PutBack(const Saved& s) {
  if (s.terminal) tcsetattr(s.fd, TCSANOW, &s.modes);
  fcntl(s.fd, F_SETFL, s.flags);
}

void MakeRaw(struct termios* t, bool hardwareFlow) {
  t->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
#ifdef IUCLC
  t->c_iflag &= ~IUCLC;
#endif
  t->c_oflag &= ~OPOST;
  t->c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t->c_cflag |= CREAD;
  if (hardwareFlow) t->c_cflag |= CRTSCTS;
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
}

}  // namespace

bool LineModesTake(int fd, bool hardwareFlow, std::string* why) {
  if (saved.top >= static_cast<int>(sizeof saved.slot / sizeof saved.slot[0])) {
    if (why) *why = "too many lines open at once";
    return false;
  }
  Saved& s = saved.slot[saved.top];
  s.fd = fd;
  s.flags = fcntl(fd, F_GETFL);
  if (s.flags < 0) {
    if (why) *why = "descriptor " + std::to_string(fd) + ": " + strerror(errno);
    return false;
  }
  s.terminal = isatty(fd) && tcgetattr(fd, &s.modes) == 0;
  // Armed before anything changes, so a crash part-way still puts it back.
  s.used = 1;
  saved.top = saved.top + 1;

  if (fcntl(fd, F_SETFL, s.flags | O_NONBLOCK) < 0) {
    if (why) *why = "descriptor " + std::to_string(fd) + ": " + strerror(errno);
    LineModesRestore(fd);
    return false;
  }
  if (s.terminal) {
    struct termios raw = s.modes;
    MakeRaw(&raw, hardwareFlow);
    if (tcsetattr(fd, TCSANOW, &raw) < 0) {
      if (why) *why = "cannot set terminal modes: " + std::string(strerror(errno));
      LineModesRestore(fd);
      return false;
    }
  }
  return true;
}

void LineModesRestore(int fd) {
  for (int i = saved.top - 1; i >= 0; --i) {
    Saved& s = saved.slot[i];
    if (!s.used || s.fd != fd) continue;
    s.used = 0;
    PutBack(s);
    break;
  }
  while (saved.top > 0 && !saved.slot[saved.top - 1].used) saved.top = saved.top - 1;
}

void LineEmergencyRestore() {
  for (int i = saved.top - 1; i >= 0; --i) {
    Saved& s = saved.slot[i];
    if (!s.used) continue;
    s.used = 0;
    PutBack(s);
  }
  saved.top = 0;
}

bool LineHasModemLines(int fd) {
  int bits = 0;
  return ioctl(fd, TIOCMGET, &bits) == 0;
}

bool LineCarrierDetect(int fd) {
  int bits = 0;
  // A port that stops answering has no carrier to speak of either.
  if (ioctl(fd, TIOCMGET, &bits) < 0) return false;
  return (bits & TIOCM_CD) != 0;
}

void LineSetDtr(int fd, bool on) {
  int bit = TIOCM_DTR;
  ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}
