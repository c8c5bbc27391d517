#pragma once
// Numbers and names taken from the texts the BBS hands over.

#include <cstdint>
#include <string>
#include <string_view>

/// Leading blanks skipped, an optional "-", then the run of decimal digits
/// that follows; no digits give 0 ("COM1" gives 0, " 45" gives 45).
int32_t LeadingNumber(std::string_view text);
/// Lower case, then capitals at the start and after ' - . and blank; `name`
/// is rewritten too. Only ASCII letters change.
std::string ProperName(std::string& name);
