#pragma once
// Opening the caller's line: the adapters behind the serial-port operations.
// Each returns null, with a one-line reason in `why`, when the line cannot be
// had; the door then says so and ends.

#include "serial/line.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

struct RloginHandshake;

/// The caller on standard input and output (fds 0 and 1), as a BBS or inetd
/// hands them; a terminal there goes raw while the door runs.
std::unique_ptr<Line> OpenStdioLine(std::string* why);
/// The same adapter on any pair of descriptors, which stay open afterwards.
std::unique_ptr<Line> OpenStdioLineOn(int inFd, int outFd, std::string* why);
/// A telnet connection on socket `fd`, left open afterwards (the BBS owns it).
/// With `offerCharacterMode` the door is the telnet server itself and offers
/// to echo and to go without go-aheads; otherwise the BBS has negotiated
/// already and nothing is sent until the caller asks.
std::unique_ptr<Line> OpenSocketLine(int fd, bool offerCharacterMode, std::string* why);
/// The internet peers an rlogin caller is taken from: empty, loopback
/// (127.0.0.0/8 and ::1); otherwise exactly these (IPv4 kept as ::ffff:a.b.c.d).
struct RloginPeers {
  std::vector<std::array<unsigned char, 16>> addresses;
};
/// Reads "ADDR[,ADDR...]", IPv4 and IPv6 addresses; false with `why`.
bool ParseRloginPeers(const std::string& list, RloginPeers* peers, std::string* why);
/// How long a caller has to send the whole rlogin handshake.
constexpr int kRloginHandshakeMilliseconds = 10000;
/// An rlogin caller on standard input/output: when that is an internet
/// socket its peer must be `trusted` (else nothing is read or sent), then the
/// handshake is read into `caller` and answered with a zero byte. The
/// client's window reports never reach the door as keys.
std::unique_ptr<Line> OpenRloginLine(const RloginPeers& trusted, RloginHandshake* caller, std::string* why);
/// A raw, already negotiated byte stream on a TCP connection the door makes
/// to `target`, "[HOST:]PORT" (HOST is localhost unless given; an IPv6
/// address goes in brackets) or the path of a Unix socket (WWIV's SOCK_UNIX
/// mode), as a BBS expects that listens for its door.
/// The connection is closed with the line.
std::unique_ptr<Line> OpenConnectLine(const std::string& target, std::string* why);
/// Splits "[HOST:]PORT" into its host (localhost unless given) and a port
/// number from 1 to 65535; false when it is neither.
bool SplitHostPort(const std::string& target, std::string* host, std::string* port);
/// Whether `--connect`'s target is a Unix socket's path (it holds a slash)
/// rather than [HOST:]PORT.
bool IsSocketPath(const std::string& target);
/// A serial port opened by path; it is closed again with the line.
std::unique_ptr<Line> OpenDeviceLine(const std::string& path, std::string* why);
/// A serial port the BBS handed as descriptor `fd`, left open afterwards.
std::unique_ptr<Line> OpenDeviceLineFd(int fd, std::string* why);

/// Puts every open line's descriptor flags and terminal modes back as they
/// were found. Async-signal-safe: for a fatal-signal handler.
void LineEmergencyRestore();
