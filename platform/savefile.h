#pragma once
// Writing a whole file so that nobody ever sees half of it.

#include <string>

/// Writes `bytes` to a temporary file beside `path`, flushes it to disk and
/// renames it over `path`. On failure `path` is left as it was and `why`
/// says what went wrong.
bool SaveFile(const std::string& path, const std::string& bytes, std::string* why);
