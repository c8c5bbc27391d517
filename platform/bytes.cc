/*
 * Searches a buffer from its end through memrchr.
 */
#include "platform/bytes.h"

#include <string.h>

// A `size` of zero gives null.
const char* FindLastByte(const char* data, size_t size, char byte) {
  return static_cast<const char*>(memrchr(data, byte, size));
}
