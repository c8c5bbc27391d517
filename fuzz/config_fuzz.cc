// The configuration reader against an arbitrary ZENDRAL.CFG. When it reads,
// both names are single lines of a name's length without a byte a terminal
// acts on, and the file the creation dialog would write from them (each name,
// CR LF) reads back to the same two.

#include "screens/config.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string bbs, sysop;
  if (!ParseConfiguration(bytes, &bbs, &sysop)) return 0;
  for (const std::string* name : {&bbs, &sysop})
    if (name->find('\n') != std::string::npos || name->size() > size) abort();
  for (const std::string* name : {&bbs, &sysop})
    for (const char ch : *name) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 32 || c == 127 || c == 0x9B) abort();
    }

  const std::string written = bbs + "\r\n" + sysop + "\r\n";
  std::string bbsAgain, sysopAgain;
  if (!ParseConfiguration(written, &bbsAgain, &sysopAgain) || bbsAgain != bbs || sysopAgain != sysop) abort();
  return 0;
}
