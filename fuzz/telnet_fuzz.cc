// The telnet input filter against arbitrary socket bytes. The first byte
// picks where the stream is cut in two (bit 0: whether character mode was
// offered first). Decoding in two reads must give what one read gives, since
// a command or a CR NUL may straddle two reads. Then the same bytes, less
// their CRs, go out through the encoder and back through a fresh decoder and
// must come back unchanged: IAC doubling and undoubling agree.

#include "serial/telnet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Decodes `first` then `second` on a fresh codec; the caller's data and the
// answers to the caller.
void Decode(bool offer, std::string_view first, std::string_view second, std::string* data,
            std::string* wire) {
  TelnetCodec codec;
  std::string offered;
  if (!TelnetStart(codec, offer, &offered)) abort();
  TelnetDecode(codec, first, data, wire);
  TelnetDecode(codec, second, data, wire);
  TelnetStop(codec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool offer = data[0] & 1;
  const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = std::min<size_t>(data[0] >> 1, raw.size());

  std::string wholeData, wholeWire, splitData, splitWire;
  Decode(offer, raw, {}, &wholeData, &wholeWire);
  Decode(offer, raw.substr(0, cut), raw.substr(cut), &splitData, &splitWire);
  if (wholeData != splitData || wholeWire != splitWire) abort();

  std::string text;
  for (char c : raw)
    if (c != '\r') text.push_back(c);
  std::string encoded, back, answers;
  TelnetEncode(text, &encoded);
  Decode(false, encoded, {}, &back, &answers);
  if (back != text) abort();
  return 0;
}
