/*
 * Separates rlogin's own bytes from what the caller types. A reader takes the opening handshake
 * into three fields, a splitter cuts the terminal field in two, and a filter drops window reports
 * from later input. Reader and filter keep their place between calls, so input may arrive in
 * pieces of any size.
 */
#include "serial/rlogin.h"

namespace {

constexpr unsigned char kReportStart[4] = {0xFF, 0xFF, 's', 's'};

void TakeByte(RloginFilter& f, unsigned char b, std::string* data) {
  // Past the four start bytes nothing is compared, only counted up to the twelfth.
  if (f.count >= sizeof kReportStart) {
    f.held[f.count++] = b;
    if (f.count == kRloginWindowReportBytes) f.count = 0;  // a whole report: dropped
    return;
  }
  if (b == kReportStart[f.count]) {
    f.held[f.count++] = b;
    return;
  }
  if (f.count == 0) {
    data->push_back(static_cast<char>(b));
    return;
  }
  // Not a report after all: the first byte held is data, and the rest, with
  // this one, are looked at again (0xFF 0xFF 0xFF 's' 's' is a key and then
  // the start of a report).
  unsigned char again[sizeof kReportStart];
  const size_t n = f.count - 1;
  for (size_t i = 0; i < n; ++i) again[i] = f.held[i + 1];
  again[n] = b;
  data->push_back(static_cast<char>(f.held[0]));
  f.count = 0;
  // With 0xFF 0xFF held, an 'x' releases one 0xFF and replays 0xFF 'x', which releases the other
  // and then 'x'. Each nested replay is shorter, so the recursion ends.
  for (size_t i = 0; i <= n; ++i) TakeByte(f, again[i], data);
}

}  // namespace

RloginHandshakeReader::Result RloginHandshakeReader::Take(char byte) {
  if (field_ >= 3 || over_) return over_ ? kBad : kDone;
  if (field_ < 0) {
    if (byte != '\0') {
      over_ = true;
      fault_ = "the rlogin handshake does not start with a zero byte";
      return kBad;
    }
    field_ = 0;
    return kMore;
  }
  if (byte == '\0') return ++field_ == 3 ? kDone : kMore;
  std::string& field = field_ == 0 ? handshake_.clientUser : field_ == 1 ? handshake_.serverUser : handshake_.terminal;
  const size_t longest = field_ == 2 ? kRloginLongestTerminal : kRloginLongestUser;
  // The ending zero was handled above, so a field of exactly 64 bytes passes and a 65th byte
  // fails.
  if (field.size() >= longest) {
    over_ = true;
    static const char* const kNames[] = {"client user name", "server user name", "terminal type"};
    fault_ = std::string("the rlogin handshake's ") + kNames[field_] + " is longer than " + std::to_string(longest) +
             " bytes";
    return kBad;
  }
  field.push_back(byte);
  return kMore;
}

void RloginTerminalSplit(const std::string& terminal, std::string* type, std::string* speed) {
  // Without a slash this is npos, and substr then takes the whole field as the type.
  const size_t slash = terminal.rfind('/');
  *type = terminal.substr(0, slash);
  speed->clear();
  if (slash == std::string::npos) return;
  for (size_t i = slash + 1; i < terminal.size() && terminal[i] >= '0' && terminal[i] <= '9'; ++i)
    speed->push_back(terminal[i]);
}

void RloginFilterInput(RloginFilter& filter, std::string_view raw, std::string* data) {
  for (char c : raw) TakeByte(filter, static_cast<unsigned char>(c), data);
}
