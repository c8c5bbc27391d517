#include "serial/adapters.h"
#include "serial/port_line.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// How long the door waits for the BBS to take its connection.
constexpr int kConnectWaitMs = 10000;

// Connects a TCP socket to `address`, giving up after kConnectWaitMs.
// Returns the descriptor, or -1 with errno set.
int ConnectWithin(const addrinfo* address) {
  int fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol);
  if (fd < 0) return -1;
  if (connect(fd, address->ai_addr, address->ai_addrlen) == 0) return fd;
  if (errno == EINPROGRESS) {
    pollfd p = {fd, POLLOUT, 0};
    int ready;
    do ready = poll(&p, 1, kConnectWaitMs);
    while (ready < 0 && errno == EINTR);
    int error = ready == 0 ? ETIMEDOUT : errno;
    socklen_t length = sizeof error;
    if (ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return fd;
    errno = error;
  }
  int error = errno;
  close(fd);
  errno = error;
  return -1;
}

// Connects to the Unix socket at `path`, as ConnectWithin does. -1 with
// errno set, ENAMETOOLONG for a path no socket address can hold.
int ConnectUnixWithin(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int result;
  do result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  while (result < 0 && errno == EINTR);
  if (result == 0) return fd;
  if (errno == EAGAIN) {  // a full backlog: the BBS may yet take it
    pollfd p = {fd, POLLOUT, 0};
    int ready;
    do ready = poll(&p, 1, kConnectWaitMs);
    while (ready < 0 && errno == EINTR);
    int error = ready == 0 ? ETIMEDOUT : errno;
    socklen_t length = sizeof error;
    if (ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return fd;
    errno = error;
  }
  int error = errno;
  close(fd);
  errno = error;
  return -1;
}

}  // namespace

bool IsSocketPath(const std::string& target) { return target.find('/') != std::string::npos; }

bool SplitHostPort(const std::string& target, std::string* host, std::string* port) {
  *host = "localhost";
  *port = target;
  if (!target.empty() && target[0] == '[') {
    size_t close = target.find("]:");
    if (close == std::string::npos) return false;
    *host = target.substr(1, close - 1);
    *port = target.substr(close + 2);
  } else if (size_t colon = target.find(':'); colon != std::string::npos) {
    if (target.find(':', colon + 1) != std::string::npos) return false;  // IPv6 needs its brackets
    *host = target.substr(0, colon);
    *port = target.substr(colon + 1);
  }
  if (host->empty() || port->empty() || port->size() > 5) return false;
  long number = 0;
  for (char c : *port) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= 65535;
}

std::unique_ptr<Line> OpenConnectLine(const std::string& target, std::string* why) {
  if (IsSocketPath(target)) {
    const int fd = ConnectUnixWithin(target);
    if (fd < 0) {
      if (why) *why = "cannot connect to the socket " + target + ": " + std::strerror(errno);
      return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return OpenPortLine(PortSetup{PortKind::kStdio, fd, fd, true, false}, why);
  }
  std::string host, port;
  if (!SplitHostPort(target, &host, &port)) {
    if (why) *why = "\"" + target + "\" is not [HOST:]PORT";
    return nullptr;
  }
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
    if (why) *why = host + ": " + gai_strerror(error);
    return nullptr;
  }
  int fd = -1;
  int error = 0;
  for (const addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ConnectWithin(a);
    if (fd < 0) error = errno;
  }
  freeaddrinfo(found);
  if (fd < 0) {
    if (why) *why = "cannot connect to " + host + " port " + port + ": " + std::strerror(error);
    return nullptr;
  }
  // The line sets its own descriptor flags; it starts from a blocking socket.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return OpenPortLine(PortSetup{PortKind::kStdio, fd, fd, true, false}, why);
}
