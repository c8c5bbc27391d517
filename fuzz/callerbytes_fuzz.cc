// The caller's bytes both ways against arbitrary input. The first byte picks
// UTF-8 (bit 0), ANSI (bit 1) and where the input is cut in two (the rest of
// it, quartered, as a position).
// Keys: every key is one byte or a cursor key, and once the wait for a
// sequence's rest is over nothing is held.
// Output: the same bytes give the same result whether sent whole or in two
// sends; without ANSI or UTF-8 nothing changes; with UTF-8 what goes out is
// UTF-8 throughout.

#include "doorio/callerin.h"
#include "doorio/callerout.h"
#include "platform/console.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool IsKey(const std::string& key) {
  if (key.size() == 1) return true;
  const uint8_t scan = key.size() == 2 && key[0] == '\0' ? static_cast<uint8_t>(key[1]) : 0;
  return scan == kScanUp || scan == kScanDown || scan == kScanLeft || scan == kScanRight;
}

void CheckKeys(std::string_view first, std::string_view second, bool utf8) {
  KeyDecoderState s;
  s.utf8 = utf8;
  s.bytes.assign(first);
  for (std::string k = DecodeCallerKey(s, 0); !k.empty(); k = DecodeCallerKey(s, 0))
    if (!IsKey(k)) abort();
  s.bytes.append(second);
  const int64_t later = kSequenceWaitMs;
  for (std::string k = DecodeCallerKey(s, later); !k.empty(); k = DecodeCallerKey(s, later))
    if (!IsKey(k)) abort();
  // Whatever is still held is given up on at the next look after the wait.
  const int64_t last = later + kSequenceWaitMs;
  for (std::string k = DecodeCallerKey(s, last); !k.empty(); k = DecodeCallerKey(s, last))
    if (!IsKey(k)) abort();
  if (s.bytes.size() > 0 && s.heldSince >= 0 && last - s.heldSince >= kSequenceWaitMs) abort();
}

bool ValidUtf8(std::string_view b) {
  for (size_t i = 0; i < b.size();) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 0;
    if (n == 0 || i + n > b.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

void CheckOutput(std::string_view all, size_t cut, bool ansi, bool utf8) {
  CallerOutputReset(ansi, utf8);
  const std::string whole(EncodeForCaller(all));
  CallerOutputReset(ansi, utf8);
  std::string pieces(EncodeForCaller(all.substr(0, cut)));
  pieces += EncodeForCaller(all.substr(cut));
  if (whole != pieces) abort();
  if (!ansi && !utf8 && whole != all) abort();
  if (utf8 && !ValidUtf8(whole)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf8 = data[0] & 1, ansi = data[0] & 2;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = std::min<size_t>(data[0] >> 2, bytes.size());
  CheckKeys(bytes.substr(0, cut), bytes.substr(cut), utf8);
  CheckOutput(bytes, cut, ansi, utf8);
  return 0;
}
