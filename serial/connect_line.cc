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

// Connects a socket of `family` to `address`, giving up after about
// kConnectWaitMs: a TCP connection in progress is waited for, a Unix socket
// whose backlog is full tried again now and then. Returns the descriptor, or
// -1 with errno set.
int ConnectWithin(int family, int protocol, const sockaddr* address, socklen_t length) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
  if (fd < 0) return -1;
  constexpr int kRetryMs = 50;
  for (int tries = kConnectWaitMs / kRetryMs;;) {
    if (connect(fd, address, length) == 0) return fd;
    if (errno == EINTR) continue;
    if (errno == EAGAIN && --tries > 0) {
      poll(nullptr, 0, kRetryMs);
      continue;
    }
    if (errno == EINPROGRESS) {
      pollfd p = {fd, POLLOUT, 0};
      int ready;
      do ready = poll(&p, 1, kConnectWaitMs);
      while (ready < 0 && errno == EINTR);
      int error = ready == 0 ? ETIMEDOUT : errno;
      socklen_t size = sizeof error;
      if (ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return fd;
      errno = error;
    }
    break;
  }
  int error = errno;
  close(fd);
  errno = error;
  return -1;
}

// Connects to the Unix socket at `path`: -1 with errno set, ENAMETOOLONG for
// a path no socket address can hold.
int ConnectUnixWithin(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return ConnectWithin(AF_UNIX, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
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
  // Five digits hold 65535 and keep `number` at 99999 or less, so the sum below cannot overflow.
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
    fd = ConnectWithin(a->ai_family, a->ai_protocol, a->ai_addr, a->ai_addrlen);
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
