// The console key decoder against arbitrary terminal bytes. The first byte
// picks the reading of high bytes (bit 0: UTF-8) and where the input goes
// quiet (the rest of it, halved, as a position): the bytes before it are fed
// and flushed, then the rest are. Every key that comes out is a character or
// a scan code, never neither or both, Alt only with a scan code; and after a
// flush nothing is held.

#include "platform/keydecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void FeedAndFlush(KeyDecoder& decoder, const uint8_t* bytes, size_t count, std::vector<LocalKey>& keys) {
  for (size_t i = 0; i < count; ++i) {
    KeyDecoderFeed(decoder, bytes[i], keys);
    if (decoder.count < 0 || decoder.count > static_cast<int>(sizeof decoder.held)) abort();
  }
  KeyDecoderFlush(decoder, keys);
  if (KeyDecoderPending(decoder)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* bytes = data + 1;
  const size_t count = size - 1;
  const size_t quiet = std::min<size_t>(data[0] >> 1, count);

  KeyDecoder decoder;
  KeyDecoderReset(decoder, data[0] & 1);
  std::vector<LocalKey> keys;
  FeedAndFlush(decoder, bytes, quiet, keys);
  FeedAndFlush(decoder, bytes + quiet, count - quiet, keys);
  for (const LocalKey& key : keys)
    if ((key.ch == 0) == (key.scan == 0) || (key.alt && key.scan == 0)) abort();
  return 0;
}
