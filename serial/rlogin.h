#pragma once
// rlogin on the caller's line: the handshake that names the caller, and the
// client's control messages (the window-size report) taken out of its bytes
// before they are keys. The door's own bytes go out as they are.

#include <cstddef>
#include <string>
#include <string_view>

/// What the client says in its handshake.
struct RloginHandshake {
  std::string clientUser;  // the caller's name on the BBS
  std::string serverUser;  // the account asked for (a BBS may send anything)
  std::string terminal;    // "type/speed", e.g. "ansi-bbs/38400"
};

/// The longest user name and terminal field taken (bytes, without the zero
/// that ends it). rlogin servers have always kept these short; a client that
/// sends more is not an rlogin client.
constexpr size_t kRloginLongestUser = 64;
constexpr size_t kRloginLongestTerminal = 64;

/// Reads a handshake a byte at a time: a zero byte, then the client user,
/// the server user and the terminal, each ended by a zero byte.
class RloginHandshakeReader {
 public:
  enum Result { kMore, kDone, kBad };
  /// Takes the next byte. kDone at the handshake's last byte; kBad (with
  /// Fault) when it cannot be a handshake; nothing more is taken after either.
  Result Take(char byte);
  const RloginHandshake& Handshake() const { return handshake_; }
  const std::string& Fault() const { return fault_; }

 private:
  int field_ = -1;  // -1 before the leading zero, then 0..2, 3 when done
  bool over_ = false;
  RloginHandshake handshake_;
  std::string fault_;
};

/// Splits the terminal field at its last '/' into the type and the speed
/// (the digits after it; empty when there are none).
void RloginTerminalSplit(const std::string& terminal, std::string* type, std::string* speed);

/// Where the caller's bytes stand between reads: a window report (0xFF 0xFF
/// 's' 's' and eight bytes of sizes) may straddle them.
struct RloginFilter {
  unsigned char held[12] = {};
  size_t count = 0;  // bytes of a report, or of what may begin one, held back
};
constexpr size_t kRloginWindowReportBytes = 12;

/// Appends the caller's data in `raw` to `data`, window reports taken out.
/// Bytes that only begin like one (a 0xFF typed by a CP437 caller) are held
/// until the next byte tells, then passed on.
void RloginFilterInput(RloginFilter& filter, std::string_view raw, std::string* data);
