// The rlogin handshake reader and the window-report filter against arbitrary
// bytes, as they come from whoever connects to the door server.
//
// The handshake is read a byte at a time until it is done or refused. A done
// handshake must be exactly the bytes it took (a zero, then three fields each
// ended by a zero), with no field longer than its limit; a refused one must
// say why; neither takes another byte.
//
// What follows goes through the filter, whole and cut in two at a point the
// first byte picks: both must give the same keys and hold back the same
// bytes. And both must agree with a plain scan that drops every window report
// (0xFF 0xFF 's' 's' and eight bytes), leftmost first, and holds back a report
// or the beginning of one that the bytes end inside.

#include "serial/rlogin.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// The plain scan: keys out, and how many bytes at the end are held back.
void Scan(std::string_view raw, std::string* keys, size_t* held) {
  static const char kStart[4] = {'\xFF', '\xFF', 's', 's'};
  size_t i = 0;
  while (i < raw.size()) {
    const size_t left = raw.size() - i;
    const size_t look = std::min<size_t>(left, sizeof kStart);
    if (std::memcmp(raw.data() + i, kStart, look) == 0) {
      if (look < sizeof kStart || left < kRloginWindowReportBytes) break;  // ends inside
      i += kRloginWindowReportBytes;
      continue;
    }
    keys->push_back(raw[i++]);
  }
  *held = raw.size() - i;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);

  RloginHandshakeReader reader;
  RloginHandshakeReader::Result result = RloginHandshakeReader::kMore;
  size_t taken = 0;
  while (taken < all.size() && result == RloginHandshakeReader::kMore) result = reader.Take(all[taken++]);
  if (result == RloginHandshakeReader::kMore) return 0;
  Check(reader.Take('\0') == result && reader.Take('x') == result);  // nothing more is taken
  if (result == RloginHandshakeReader::kBad) {
    Check(!reader.Fault().empty());
    return 0;
  }
  const RloginHandshake& h = reader.Handshake();
  Check(h.clientUser.size() <= kRloginLongestUser && h.serverUser.size() <= kRloginLongestUser &&
        h.terminal.size() <= kRloginLongestTerminal);
  const std::string again = std::string(1, '\0') + h.clientUser + '\0' + h.serverUser + '\0' + h.terminal + '\0';
  Check(again == all.substr(0, taken));

  std::string type, speed;
  RloginTerminalSplit(h.terminal, &type, &speed);
  Check(type.size() <= h.terminal.size() && speed.find_first_not_of("0123456789") == std::string::npos);

  const std::string_view rest = all.substr(taken);
  const size_t cut = std::min<size_t>(data[0], rest.size());
  std::string whole, split;
  RloginFilter one, two;
  RloginFilterInput(one, rest, &whole);
  RloginFilterInput(two, rest.substr(0, cut), &split);
  RloginFilterInput(two, rest.substr(cut), &split);
  Check(whole == split && one.count == two.count && std::memcmp(one.held, two.held, one.count) == 0);

  std::string keys;
  size_t held = 0;
  Scan(rest, &keys, &held);
  Check(whole == keys && one.count == held);
  Check(std::memcmp(one.held, rest.data() + rest.size() - held, held) == 0);
  return 0;
}
