/*
 * Makes a telnet line that reads and writes through one descriptor, after checking that it is an
 * open socket.
 */
#include "serial/adapters.h"
#include "serial/port_line.h"

#include <sys/stat.h>

std::unique_ptr<Line> OpenSocketLine(int fd, bool offerCharacterMode, std::string* why) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) < 0) {
    if (why) *why = "socket descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  if (!S_ISSOCK(st.st_mode)) {
    // The reason is optional here: why may be null.
    if (why) *why = "descriptor " + std::to_string(fd) + " is not a socket";
    return nullptr;
  }
  return OpenPortLine(PortSetup{PortKind::kTelnet, fd, fd, false, offerCharacterMode}, why);
}
