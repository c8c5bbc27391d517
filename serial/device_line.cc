#include "serial/adapters.h"
#include "serial/port_line.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

std::unique_ptr<Line> OpenDeviceLine(const std::string& path, std::string* why) {
  // Not waiting for carrier to open (O_NONBLOCK), and never becoming the
  // door's controlling terminal (O_NOCTTY): the caller's hang-up is seen as
  // carrier loss, not as a signal to the whole process.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = "cannot open " + path + ": " + strerror(errno);
    return nullptr;
  }
  if (!isatty(fd)) {
    close(fd);
    if (why) *why = path + " is not a serial port or terminal";
    return nullptr;
  }
  return OpenPortLine(PortSetup{PortKind::kDevice, fd, fd, true, false}, why);
}

std::unique_ptr<Line> OpenDeviceLineFd(int fd, std::string* why) {
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
    if (why) *why = "serial port descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  if (!isatty(fd)) {
    if (why) *why = "descriptor " + std::to_string(fd) + " is not a serial port or terminal";
    return nullptr;
  }
  return OpenPortLine(PortSetup{PortKind::kDevice, fd, fd, false, false}, why);
}
