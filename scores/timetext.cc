#include "scores/timetext.h"

#include <cctype>

namespace {

// The two characters of `t` from the 0-based `start`, or what there is of them.
std::string Field(const std::string& t, size_t start) {
  if (start >= t.size()) return "";
  return t.substr(start, 2);
}

// The number `text` starts with: leading blanks skipped, then an optional
// sign, digits and one decimal point, up to the first character that cannot
// carry the number on. The best-times file is plain text a sysop may edit,
// so a field cut short or mangled ("7", " 5", "", "x1") reads as the number
// it begins with, or 0, rather than failing.
double FieldValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0.0;
  bool pointSeen = false;
  double weight = 0.1;  // of the next digit after the decimal point
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !pointSeen) {
      pointSeen = true;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      if (!pointSeen) {
        value = value * 10 + (c - '0');
      } else {
        value += (c - '0') * weight;
        weight /= 10;
      }
    } else {
      break;
    }
  }
  return negative ? -value : value;
}

}  // namespace

std::string HoursOf(const std::string& t) { return Field(t, 0); }

std::string MinutesOf(const std::string& t) { return Field(t, 3); }

std::string SecondsOf(const std::string& t) { return Field(t, 6); }

std::string JoinTime(const std::string& h, const std::string& m, const std::string& s) {
  return h + ":" + m + ":" + s;
}

int32_t TimeToSeconds(const std::string& t) {
  double total = FieldValue(HoursOf(t)) * 3600 + FieldValue(MinutesOf(t)) * 60 + FieldValue(SecondsOf(t));
  // Fields are at most two characters, so the sum stays far inside 32 bits.
  // Rounded to the nearest whole second, halves to even, as nearbyint does in
  // the default rounding mode, without libm: below 2^52 in size, adding and
  // taking away 2^52 leaves no bits below the unit, and the sum is rounded so.
  constexpr double kUnit = 4503599627370496.0;  // 2^52
  const double rounded = total >= 0 ? (total + kUnit) - kUnit : (total - kUnit) + kUnit;
  return static_cast<int32_t>(rounded);
}
