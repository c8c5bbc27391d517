/*
 * Probes a directory for known door files, one by one, stopping at the first hit.
 */
#include "door/doordir.h"

#include "platform/files.h"

bool LooksLikeDoorDirectory(const std::string& dir) {
  // Only FindOneFile's result matters; this path is discarded.
  std::string found;
  for (const char* name : {"ZENDRAL.CFG", "ZENDRAL.DAT"})
    if (FindOneFile(dir + "/" + name, &found)) return true;
  for (const char* name : kDoorScreenFiles)
    if (FindOneFile(dir + "/" + name, &found)) return true;
  return false;
}
