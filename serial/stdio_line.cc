/*
 * Makes a line from an input and an output descriptor, 0 and 1 by default, and refuses a pair that
 * is closed or opened the wrong way round.
 */
#include "serial/adapters.h"
#include "serial/port_line.h"

#include <fcntl.h>

namespace {

// The access mode a descriptor was opened with, or -1 when it is not open.
int AccessMode(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  // F_GETFL also returns flags such as O_NONBLOCK; the mask leaves a value that can be compared
  // with O_WRONLY and O_RDONLY.
  return flags < 0 ? -1 : (flags & O_ACCMODE);
}

}  // namespace

std::unique_ptr<Line> OpenStdioLine(std::string* why) { return OpenStdioLineOn(0, 1, why); }

std::unique_ptr<Line> OpenStdioLineOn(int inFd, int outFd, std::string* why) {
  const int inMode = AccessMode(inFd);
  const int outMode = AccessMode(outFd);
  if (inMode < 0 || outMode < 0) {
    // When both are closed, the input is the one named.
    if (why) *why = "descriptor " + std::to_string(inMode < 0 ? inFd : outFd) + " is not open";
    return nullptr;
  }
  if (inMode == O_WRONLY) {
    if (why) *why = "descriptor " + std::to_string(inFd) + " cannot be read";
    return nullptr;
  }
  if (outMode == O_RDONLY) {
    if (why) *why = "descriptor " + std::to_string(outFd) + " cannot be written";
    return nullptr;
  }
  return OpenPortLine(PortSetup{PortKind::kStdio, inFd, outFd, false, false}, why);
}
