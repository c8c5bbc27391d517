#pragma once
// Times of day and game times as the texts "hh:mm:ss" the clocks show and the
// best-times table keeps, taken apart, put together and turned into seconds.

#include <cstdint>
#include <string>

/// The first two characters of `t` (fewer when it is shorter).
std::string HoursOf(const std::string& t);
/// Two characters of `t` from its fourth on (fewer or none when it is shorter).
std::string MinutesOf(const std::string& t);
/// Two characters of `t` from its seventh on (fewer or none when it is shorter).
std::string SecondsOf(const std::string& t);
/// `h`, ":", `m`, ":", `s` joined as they are, nothing added or checked.
std::string JoinTime(const std::string& h, const std::string& m, const std::string& s);
/// Hours x 3600 + minutes x 60 + seconds of `t`, each field read as a decimal
/// number (no number gives 0), the sum rounded to the nearest, halves to even.
int32_t TimeToSeconds(const std::string& t);
