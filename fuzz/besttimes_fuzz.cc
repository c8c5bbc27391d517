// The best-times loader against an arbitrary ZENDRAL.DAT. Whatever it holds,
// the list comes out with ten entries that the door can write back, and what
// it writes reads again to the same list.

#include "scores/besttimes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  BestTime table[kBestTimesCount];
  ParseBestTimes(bytes, table);
  for (const BestTime& entry : table)
    if (entry.Time.empty()) abort();

  const std::string written = FormatBestTimes(table);
  BestTime again[kBestTimesCount];
  if (!ParseBestTimes(written, again)) abort();
  for (int i = 0; i < kBestTimesCount; ++i)
    if (again[i].Name != table[i].Name || again[i].Time != table[i].Time) abort();
  return 0;
}
