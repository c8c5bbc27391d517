#include "door/dropfile.h"

#include "platform/cp437.h"
#include "platform/files.h"

#include <climits>
#include <cstdint>
#include <vector>

SessionInfoRecord SessionInfo;

namespace {

// Longer lines than this are not a drop file, whatever the name says.
constexpr size_t kLongestLine = 4096;

// How many lines of each text format the door needs: up to the last line its
// reader below uses. Whatever a BBS writes after that is never looked at, so
// a file may end there.
constexpr size_t LinesRead(int kind) {
  switch (kind) {
    case kDropDorinfo: return 12;   // minutes
    case kDropDoorSys: return 20;   // graphics
    case kDropInfoBbs: return 8;    // graphics
    case kDropCallinfo: return 29;  // port
    case kDropSfdoors: return 10;   // graphics
    case kDropChainTxt: return 21;  // port
    case kDropDoor32: return 10;    // emulation
    default: return 0;
  }
}

// CALLINFO.BBS reads the most lines; this holds all of them at their longest,
// so the bound never cuts a file that would otherwise read.
constexpr size_t kMostLines = LinesRead(kDropCallinfo);
constexpr size_t kReadLimit = kMostLines * (kLongestLine + 2) + 1;
// The block PCBOARD.SYS is read as.
constexpr size_t kPcboardRecord = 127;
// DOS marked the end of a text file with ^Z; nothing after it is data.
constexpr char kDosEof = 26;

using Lines = std::vector<std::string>;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string TrimBlanks(const std::string& s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// The number a text starts with (blanks, a sign, digits with an optional
// fraction; no number is 0), rounded half to even like BASIC's CINT and CLNG,
// and clamped into [lo, hi]. Clamped rather than refused: a speed code that is
// only ever displayed, or an absurd time left, is no reason to turn a caller
// away.
long long RoundedValue(const std::string& text, long long lo, long long hi) {
  // Past this the value is outside every range asked for; saturating here keeps
  // a run of digits from overflowing.
  constexpr uint64_t kCap = 1'000'000'000'000'000ULL;
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t whole = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    whole = whole >= kCap ? kCap : whole * 10 + static_cast<uint64_t>(text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    ++i;
    int firstDigit = 0;
    bool restNonZero = false;
    if (i < text.size() && IsDigit(text[i])) firstDigit = text[i++] - '0';
    for (; i < text.size() && IsDigit(text[i]); ++i) restNonZero = restNonZero || text[i] != '0';
    const bool half = firstDigit == 5 && !restNonZero;
    if (firstDigit > 5 || (firstDigit == 5 && restNonZero) || (half && whole % 2 == 1)) ++whole;
  }
  const long long value = negative ? -static_cast<long long>(whole) : static_cast<long long>(whole);
  return value < lo ? lo : (value > hi ? hi : value);
}

// The first `count` lines of a text drop file. CR LF, a lone LF and a lone CR
// each end a line, and the last line may lack one. The lines may hold any
// byte: which ones matter is up to the reader of each line.
bool SplitLines(const std::string& bytes, size_t count, Lines* lines, std::string* error) {
  size_t end = bytes.find(kDosEof);
  if (end == std::string::npos) end = bytes.size();
  size_t pos = 0;
  lines->clear();
  while (lines->size() < count) {
    const size_t number = lines->size() + 1;
    if (pos >= end) {
      *error = (number == 1 ? std::string("is empty") : "ends after line " + std::to_string(number - 1)) +
               "; this kind of drop file needs " + std::to_string(count) + " lines";
      return false;
    }
    size_t stop = pos;
    while (stop < end && bytes[stop] != '\r' && bytes[stop] != '\n') ++stop;
    if (stop - pos > kLongestLine) {
      *error = "has line " + std::to_string(number) + " longer than " + std::to_string(kLongestLine) +
               " bytes";
      return false;
    }
    lines->push_back(bytes.substr(pos, stop - pos));
    pos = stop;
    if (pos < end && bytes[pos] == '\r') ++pos;
    if (pos < end && bytes[pos] == '\n') ++pos;
  }
  return true;
}

std::string LastChar(const std::string& s) { return s.empty() ? "" : s.substr(s.size() - 1); }

// Line n of the file, counting from 1 as the layouts do.
const std::string& Line(const Lines& lines, int n) { return lines[static_cast<size_t>(n - 1)]; }

// The caller's name goes onto the caller's screens, the status line, the
// best-times list and its screen files, and the log: a control byte in it
// (a tab aside) could move cursors, clear screens or end a file early. The
// other values are safe as they come: numbers are taken by their leading
// digits, flags are compared whole, and the speed is only drawn as glyphs on
// the status line. True when `name` is plain; otherwise `error` says where,
// `where` naming the name's place in the file.
bool PlainName(const std::string& name, const std::string& where, std::string* error) {
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 && c != '\t') {
      *error = where + " holds the control byte " + std::to_string(c) +
               ": a name is shown on screens and must be plain text";
      return false;
    }
  }
  return true;
}

// Line n of the file, as a name; false (with `error`) when it is not plain.
bool NameLine(const Lines& lines, int n, std::string* name, std::string* error) {
  const std::string& line = Line(lines, n);
  if (!PlainName(line, "line " + std::to_string(n) + ", the caller's name,", error)) return false;
  *name = line;
  return true;
}

bool ReadDorinfo(const Lines& l, SessionInfoRecord* r, std::string* error) {
  std::string first, last;
  if (!NameLine(l, 7, &first, error) || !NameLine(l, 8, &last, error)) return false;
  r->PortText = LastChar(Line(l, 4));
  r->BaudText = Line(l, 5);
  r->UserName = first + " " + last;
  r->GraphicsText = Line(l, 10);
  r->MinutesText = Line(l, 12);
  return true;
}

bool ReadDoorSys(const Lines& l, SessionInfoRecord* r, std::string* error) {
  if (!NameLine(l, 10, &r->UserName, error)) return false;
  r->PortText = Line(l, 1).size() >= 4 ? Line(l, 1).substr(3, 1) : "";
  r->BaudText = Line(l, 2) + " Baud";
  r->MinutesText = Line(l, 19);
  r->GraphicsText = (Line(l, 20) == "GR" || Line(l, 20) == "RIP") ? "1" : "0";
  return true;
}

bool ReadInfoBbs(const Lines& l, SessionInfoRecord* r, std::string* error) {
  if (!NameLine(l, 1, &r->UserName, error)) return false;
  r->BaudText = Line(l, 2);
  r->PortText = Line(l, 5) == "TRUE" ? "0" : Line(l, 3);
  r->MinutesText = Line(l, 7);
  r->GraphicsText = Line(l, 8) == "TRUE" ? "1" : "0";
  return true;
}

bool ReadCallinfo(const Lines& l, SessionInfoRecord* r, std::string* error) {
  if (!NameLine(l, 1, &r->UserName, error)) return false;
  const std::string code = std::to_string(RoundedValue(Line(l, 2), INT16_MIN, INT16_MAX));
  if (code == "1") r->BaudText = "300 Baud";
  else if (code == "2") r->BaudText = "1200 Baud";
  else if (code == "3") r->BaudText = "9600 Baud";
  else if (code == "4") r->BaudText = "2400 Baud";
  else r->BaudText = code;
  r->MinutesText = Line(l, 5);
  r->GraphicsText = Line(l, 6) == "MONO" ? "0" : "1";
  r->PortText = Line(l, 28) == "LOCAL" ? "0" : LastChar(Line(l, 29));
  return true;
}

bool ReadSfdoors(const Lines& l, SessionInfoRecord* r, std::string* error) {
  if (!NameLine(l, 2, &r->UserName, error)) return false;
  r->BaudText = Line(l, 5) + " Baud";
  r->PortText = Line(l, 6);
  r->MinutesText = Line(l, 7);
  r->GraphicsText = Line(l, 10) == "TRUE" ? "1" : "0";
  return true;
}

bool ReadChainTxt(const Lines& l, SessionInfoRecord* r, std::string* error) {
  if (!NameLine(l, 3, &r->UserName, error)) return false;
  r->GraphicsText = Line(l, 14);
  // Whole minutes, truncated toward zero as C++ division does.
  const long long minutes = RoundedValue(Line(l, 16), INT32_MIN, INT32_MAX) / 60;
  r->MinutesText = (minutes >= 0 ? " " : "") + std::to_string(minutes);
  r->BaudText = Line(l, 20);
  r->PortText = Line(l, 21);
  return true;
}

// DOOR32.SYS line 10 may hold the emulation's number or, from some BBSes, its name.
std::string Door32Graphics(const std::string& line) {
  const std::string t = TrimBlanks(line);
  const bool signedDigit = t.size() > 1 && (t[0] == '-' || t[0] == '+') && IsDigit(t[1]);
  const bool numeric = !t.empty() && (IsDigit(t[0]) || signedDigit);
  if (numeric) {
    const long long n = RoundedValue(t, INT_MIN, INT_MAX);
    return n == 2 ? "2" : (n > 0 ? "1" : "0");
  }
  const std::string name = UpperAscii(t);
  if (name == "ANSI" || name == "RIP") return "1";
  if (name == "AVATAR" || name == "AVT") return "2";
  return "0";
}

bool ReadDoor32(const Lines& l, SessionInfoRecord* r, std::string* error) {
  // The real name, or the alias when the BBS leaves the real name blank.
  if (!NameLine(l, TrimBlanks(Line(l, 6)).empty() ? 7 : 6, &r->UserName, error)) return false;
  r->CommType = static_cast<int>(RoundedValue(Line(l, 1), INT_MIN, INT_MAX));
  r->CommHandle = static_cast<int>(RoundedValue(Line(l, 2), INT_MIN, INT_MAX));
  r->BaudText = Line(l, 3) + " Baud";
  r->MinutesText = Line(l, 9);
  r->GraphicsText = Door32Graphics(Line(l, 10));
  // The line itself is opened from CommType and CommHandle; PortText only says
  // whether there is one.
  r->PortText = r->CommType == 0 ? "0" : "1";
  return true;
}

std::string RightTrimmed(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return s.substr(0, end);
}

bool ReadPcboard(const std::string& bytes, SessionInfoRecord* r, std::string* error) {
  if (bytes.size() < kPcboardRecord) {
    *error = "is " + std::to_string(bytes.size()) + " bytes long; a PCBOARD.SYS record needs " +
             std::to_string(kPcboardRecord);
    return false;
  }
  // Offsets below are the record's byte positions less one.
  r->GraphicsText = bytes[11] == 'Y' ? "1" : "0";
  r->BaudText = RightTrimmed(bytes.substr(18, 5));
  r->UserName = RightTrimmed(bytes.substr(84, 25));
  if (!PlainName(r->UserName, "the caller's name (bytes 85-109)", error)) return false;
  r->MinutesText = std::to_string(static_cast<unsigned char>(bytes[109]));
  r->PortText = bytes.substr(125, 1);
  return true;
}

void SetLocalDefaults(SessionInfoRecord* r) {
  *r = SessionInfoRecord{};
  r->UserName = "Unknown";
  r->BaudText = "0 BAUD,N,8,1";
  r->PortText = "0";
  r->GraphicsText = "2";
  r->MinutesText = "180";
  r->DropFileKind = kDropLocal;
}

}  // namespace

int RecogniseDropFile(const std::string& upperPath) {
  const auto has = [&](const char* part) { return upperPath.find(part) != std::string::npos; };
  int kind = kDropNone;
  // DOOR32.SYS goes first so that every classic test still overrides it.
  if (has("DOOR32.SYS")) kind = kDropDoor32;
  if (has("DORINFO")) kind = kDropDorinfo;
  if (has("DOOR.SYS")) kind = kDropDoorSys;
  if (upperPath.ends_with("INFO.BBS")) kind = kDropInfoBbs;
  if (has("CALLINF")) kind = kDropCallinfo;
  if (has("SF") && has(".DAT")) kind = kDropSfdoors;
  if (has("CHAIN.TXT")) kind = kDropChainTxt;
  if (has("PCBOARD")) kind = kDropPcboard;
  return kind;
}

bool ParseDropFile(int kind, const std::string& bytes, SessionInfoRecord* info, std::string* error) {
  SessionInfoRecord r;
  r.DropFileKind = kind;
  if (kind == kDropPcboard) {
    if (!ReadPcboard(bytes, &r, error)) return false;
    *info = r;
    return true;
  }
  const size_t count = LinesRead(kind);
  if (count == 0) {
    *error = "is not a kind of drop file this door reads";
    return false;
  }
  Lines lines;
  if (!SplitLines(bytes, count, &lines, error)) return false;
  bool read = false;
  switch (kind) {
    case kDropDorinfo: read = ReadDorinfo(lines, &r, error); break;
    case kDropDoorSys: read = ReadDoorSys(lines, &r, error); break;
    case kDropInfoBbs: read = ReadInfoBbs(lines, &r, error); break;
    case kDropCallinfo: read = ReadCallinfo(lines, &r, error); break;
    case kDropSfdoors: read = ReadSfdoors(lines, &r, error); break;
    case kDropChainTxt: read = ReadChainTxt(lines, &r, error); break;
    case kDropDoor32: read = ReadDoor32(lines, &r, error); break;
  }
  if (!read) return false;
  *info = r;
  return true;
}

bool ReadDropFile(const std::string& argument, std::string* error) {
  // Trailing blanks go as well as leading ones: no drop file name ends in a
  // blank, and a BBS's command-line template easily leaves one behind.
  const std::string path = TrimBlanks(argument);
  const std::string upperPath = UpperAscii(path);
  SessionInfo = SessionInfoRecord{};
  if (path.empty()) {
    SetLocalDefaults(&SessionInfo);
    return true;
  }

  std::string realPath;
  const int kind = FindOneFile(path, &realPath) ? RecogniseDropFile(upperPath) : kDropNone;
  if (kind == kDropNone) {
    *error = "ERROR: " + path + " not found or BBS type not recognized";
    return false;
  }
  std::string bytes;
  if (!ReadFileBytes(realPath, kReadLimit, &bytes)) {
    *error = "ERROR: " + path + " cannot be read";
    return false;
  }
  SessionInfoRecord info;
  std::string why;
  if (!ParseDropFile(kind, bytes, &info, &why)) {
    *error = "ERROR: " + path + " " + why;
    return false;
  }
  SessionInfo = info;
  return true;
}
