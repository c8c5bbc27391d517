#pragma once
// Byte searches the C library does fast on some systems and not on others.

#include <cstddef>

/// The last `byte` among the `size` bytes at `data`, or null.
const char* FindLastByte(const char* data, size_t size, char byte);
