// The drop-file reader against arbitrary file contents. The first byte picks
// the kind, from 1 to the number of formats (1-7 the classic formats, 8
// DOOR32.SYS), and which of the caller's names is asked for; the rest is the
// file. A file that does not read must say why,
// and one that does must keep its kind and give a caller's name without
// control bytes (tabs aside).

#include "door/dropfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t formats = DropFileFormats().size();
  const int kind = 1 + static_cast<int>(data[0] % formats);
  const auto name = static_cast<DropName>(data[0] / formats % 3);
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  SessionInfoRecord info;
  std::string error;
  if (ParseDropFile(kind, bytes, &info, &error, name)) {
    if (info.DropFileKind != kind) abort();
    for (const char c : info.UserName)
      if (static_cast<unsigned char>(c) < 32 && c != '\t') abort();
  } else if (error.empty()) {
    abort();
  }
  return 0;
}
