#include "platform/descriptors.h"
#include "platform/signals.h"
#include "serial/adapters.h"
#include "serial/port_line.h"
#include "serial/rlogin.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using Address = std::array<unsigned char, 16>;

// Setting the wall clock does not move this one, so a deadline built on it holds.
int64_t MonotonicMilliseconds() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// An IPv4 address as IPv6 writes it (::ffff:a.b.c.d), so that one list and
// one comparison serve both, and a dual-stack socket's IPv4 callers match.
Address Mapped(const in_addr& v4) {
  Address a{};
  a[10] = a[11] = 0xFF;
  std::memcpy(a.data() + 12, &v4, 4);
  return a;
}

bool IsMappedV4(const Address& a) {
  for (int i = 0; i < 10; ++i)
    if (a[i] != 0) return false;
  return a[10] == 0xFF && a[11] == 0xFF;
}

bool IsLoopback(const Address& a) {
  if (IsMappedV4(a)) return a[12] == 127;
  static const Address kV6Loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return a == kV6Loopback;
}

std::string Text(const Address& a) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (IsMappedV4(a))
    inet_ntop(AF_INET, a.data() + 12, text, sizeof text);
  else
    inet_ntop(AF_INET6, a.data(), text, sizeof text);
  return text;
}

// Whether the caller on `fd` may name itself: true for anything but a socket
// (a pty or pipe from whoever started the door), a local socket (reachable
// only through the file system), and an internet peer the sysop trusts.
// `unchecked` names what `fd` is when no peer could be checked at all.
bool PeerTrusted(int fd, const RloginPeers& trusted, std::string* why, std::string* unchecked) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) < 0) {
    if (errno == ENOTSOCK) {
      *unchecked = "no socket (a pipe or terminal)";
      return true;
    }
    *why = std::string("rlogin caller refused: the socket has no peer (") + std::strerror(errno) + ")";
    return false;
  }
  Address address{};
  if (peer.ss_family == AF_UNIX) {
    *unchecked = "a local socket (socat without nofork hands the door one of its own)";
    return true;
  }
  if (peer.ss_family == AF_INET) {
    address = Mapped(reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr);
  } else if (peer.ss_family == AF_INET6) {
    std::memcpy(address.data(), &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr, 16);
  } else {
    *why = "rlogin caller refused: a socket of address family " + std::to_string(peer.ss_family);
    return false;
  }
  const bool ok = trusted.addresses.empty()
                      ? IsLoopback(address)
                      : std::find(trusted.addresses.begin(), trusted.addresses.end(), address) !=
                            trusted.addresses.end();
  if (!ok)
    *why = "rlogin caller from " + Text(address) + " refused: not a trusted peer (" +
           (trusted.addresses.empty() ? std::string("only loopback is, unless --rlogin-from says otherwise")
                                      : "not in --rlogin-from") +
           ")";
  return ok;
}

// Reads the handshake from `fd` a byte at a time, so that nothing after it is
// taken from the line, within kRloginHandshakeMilliseconds.
bool ReadHandshake(int fd, RloginHandshake* caller, std::string* why) {
  RloginHandshakeReader reader;
  const int64_t deadline = MonotonicMilliseconds() + kRloginHandshakeMilliseconds;
  for (;;) {
    char byte;
    const ssize_t n = read(fd, &byte, 1);
    if (n == 1) {
      const RloginHandshakeReader::Result r = reader.Take(byte);
      if (r == RloginHandshakeReader::kDone) break;
      if (r == RloginHandshakeReader::kBad) {
        *why = reader.Fault();
        return false;
      }
      continue;
    }
    if (n == 0) {
      *why = "the rlogin caller hung up during the handshake";
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *why = std::string("cannot read the rlogin handshake: ") + std::strerror(errno);
      return false;
    }
    const int64_t left = deadline - MonotonicMilliseconds();
    if (left <= 0) {
      *why = "the rlogin handshake did not come within " + std::to_string(kRloginHandshakeMilliseconds / 1000) +
             " seconds";
      return false;
    }
    // A signal to end (or the hang-up's SIGHUP) ends the wait as it ends
    // every other: the caller is gone or the sysop wants the door gone.
    if (const int sig = PendingSignal(); sig != 0) {
      *why = "the rlogin handshake was cut short by " + SignalName(sig);
      return false;
    }
    struct pollfd p[2] = {{fd, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
    poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(left));
    if (p[1].revents != 0) DrainSignalWakes();
  }
  *caller = reader.Handshake();
  return true;
}

}  // namespace

// Splits at commas without trimming spaces, and replaces what peers held. An empty item is an
// error, so an empty list, a doubled comma and a trailing comma all fail. After a failure the
// addresses before the bad item remain in peers.
bool ParseRloginPeers(const std::string& list, RloginPeers* peers, std::string* why) {
  peers->addresses.clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    in_addr v4{};
    in6_addr v6{};
    Address a{};
    if (inet_pton(AF_INET, item.c_str(), &v4) == 1) {
      a = Mapped(v4);
    } else if (inet_pton(AF_INET6, item.c_str(), &v6) == 1) {
      std::memcpy(a.data(), &v6, 16);
    } else {
      *why = "'" + item + "' is no IPv4 or IPv6 address";
      return false;
    }
    peers->addresses.push_back(a);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

std::unique_ptr<Line> OpenRloginLine(const RloginPeers& trusted, RloginHandshake* caller, std::string* why) {
  constexpr int kIn = 0, kOut = 1;
  std::string unchecked;
  if (!PeerTrusted(kIn, trusted, why, &unchecked)) return nullptr;
  // Whoever starts the door this way vouches for the caller; the sysop's
  // log says so, lest an impostor be the first to tell.
  if (!unchecked.empty())
    WriteToStandardError("zendral: --rlogin: standard input is " + unchecked +
                         ", not an internet socket, so the caller's address cannot be checked\n");
  std::string reason;
  auto line = OpenPortLine(PortSetup{PortKind::kRlogin, kIn, kOut, false, false}, &reason);
  if (!line) {
    *why = "cannot use standard input/output as the caller's line: " + reason;
    return nullptr;
  }
  if (!ReadHandshake(kIn, caller, why)) return nullptr;
  line->Send(std::string_view("\0", 1));
  return line;
}
