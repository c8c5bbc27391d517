/*
 * Reads numbers and names out of free text without ever failing: odd input gives 0, a clamped
 * value or a text left as it was.
 */
#include "door/numbers.h"

#include "platform/cp437.h"

#include <limits>

int32_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  // Saturates instead of overflowing: a drop file may hold any digits at all.
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at each digit keeps the next multiplication well inside 64 bits. The lowest result
    // is -2147483647, because the sign is applied last.
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::string ProperName(std::string& name) {
  if (name.empty()) return name;
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  name[0] = UpperAscii(name[0]);
  // Stops one short of the end, so the hyphen closing "trailing-" has no next letter to raise.
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    char c = name[i];
    if (c == '\'' || c == ' ' || c == '-' || c == '.') name[i + 1] = UpperAscii(name[i + 1]);
  }
  return name;
}
