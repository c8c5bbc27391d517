#include "door/dropfile.h"

#include "platform/cp437.h"
#include "platform/files.h"

#include <algorithm>
#include <climits>
#include <cstdint>

SessionInfoRecord SessionInfo;

namespace {

// Longer lines than this are not a drop file, whatever the name says.
constexpr size_t kLongestLine = 4096;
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

// ---- Readings and tests the formats' rows use, beyond the shared ones ----

std::string LocalPort(const std::string&) { return "0"; }

// DOOR.SYS line 1 is "COMn:".
std::string ComPortDigit(const std::string& piece) { return piece.size() >= 4 ? piece.substr(3, 1) : ""; }

std::string GrOrRipIsAnsi(const std::string& piece) { return piece == "GR" || piece == "RIP" ? "1" : "0"; }

std::string MonoIsPlain(const std::string& piece) { return piece == "MONO" ? "0" : "1"; }

std::string YesIsAnsi(const std::string& piece) { return piece == "Y" ? "1" : "0"; }

bool IsLocal(const std::string& piece) { return piece == "LOCAL"; }

// CALLINFO.BBS gives the speed as a code, through a rounded 16-bit integer.
std::string CallinfoSpeed(const std::string& piece) {
  const std::string code = std::to_string(RoundedValue(piece, INT16_MIN, INT16_MAX));
  if (code == "1") return "300 Baud";
  if (code == "2") return "1200 Baud";
  if (code == "3") return "9600 Baud";
  if (code == "4") return "2400 Baud";
  return code;
}

// CHAIN.TXT gives seconds left: rounded into 32 bits, then whole minutes,
// truncated toward zero as C++ division does.
std::string SecondsToMinutes(const std::string& piece) {
  const long long minutes = RoundedValue(piece, INT32_MIN, INT32_MAX) / 60;
  return (minutes >= 0 ? " " : "") + std::to_string(minutes);
}

// DOOR32.SYS line 10 may hold the emulation's number or, from some BBSes, its name.
std::string Door32Graphics(const std::string& piece) {
  const std::string t = TrimBlanks(piece);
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

// The line itself is opened from DOOR32.SYS's comm type and handle; the port
// only says whether there is one.
std::string CommTypeToPort(const std::string& piece) { return RoundedValue(piece, INT_MIN, INT_MAX) == 0 ? "0" : "1"; }

// A byte that stands for a number, as a binary record holds it.
std::string ByteValue(const std::string& piece) {
  return piece.empty() ? "0" : std::to_string(static_cast<unsigned char>(piece[0]));
}

}  // namespace

std::string DropAsIs(const std::string& piece) { return piece; }
std::string DropLastChar(const std::string& piece) { return piece.empty() ? "" : piece.substr(piece.size() - 1); }
std::string DropWithBaud(const std::string& piece) { return piece + " Baud"; }
bool DropIsTrue(const std::string& piece) { return piece == "TRUE"; }
std::string DropTrueIsAnsi(const std::string& piece) { return DropIsTrue(piece) ? "1" : "0"; }
std::string DropRightTrimmed(const std::string& piece) {
  // Some BBSes (WWIV among them) fill a fixed field with NULs rather than
  // blanks after the text: padding all the same.
  size_t end = piece.size();
  while (end > 0 && (piece[end - 1] == ' ' || piece[end - 1] == '\0')) --end;
  return piece.substr(0, end);
}
std::string DropTrimmed(const std::string& piece) { return TrimBlanks(piece); }
bool DropNotBlank(const std::string& piece) { return !TrimBlanks(piece).empty(); }

// The caller's name goes onto the caller's screens, the status line, the
// best-times list and its screen files, and the log: a control byte in it
// (a tab aside) could move cursors, clear screens or end a file early. The
// other values are safe as they come: numbers are taken by their leading
// digits, flags are compared whole, and the speed is only drawn as glyphs on
// the status line. True when `name` is plain; otherwise `error` says where,
// `where` naming the name's place.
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

bool TakeCallerName(const std::string& text, std::string* name, std::string* error) {
  const std::string trimmed = TrimBlanks(text);
  if (trimmed.empty()) {
    *error = "a name is needed";
    return false;
  }
  if (trimmed.size() > kLongestLine) {
    *error = "at most " + std::to_string(kLongestLine) + " characters";
    return false;
  }
  if (std::string why; !PlainName(trimmed, "the name", &why)) {
    *error = "no control keys in a name";
    return false;
  }
  *name = trimmed;
  return true;
}

// The formats. A new one is a row here: its kind, its name, how its path is
// recognised, where it stands among the others when a path matches several,
// and for each field the line (or bytes) it comes from and how it is read.
const std::vector<DropFileFormat>& DropFileFormats() {
  using enum DropField;
  static const std::vector<DropFileFormat> kFormats = {
      {.kind = kDropDorinfo,
       .name = "DORINFO*.DEF",
       .file = {.part = "DORINFO"},
       .precedence = 1,
       .rules = {{kPort, AtLine(4), DropLastChar},
                 {kBaud, AtLine(5), DropAsIs},
                 // A BBS that leaves the last name blank would leave a
                 // trailing blank, and one caller two names on the list.
                 {kName, AtLines(7, 8), DropTrimmed},
                 {kGraphics, AtLine(10), DropAsIs},
                 {kMinutes, AtLine(12), DropAsIs}}},
      {.kind = kDropDoorSys,
       .name = "DOOR.SYS",
       .file = {.part = "DOOR.SYS"},
       .precedence = 2,
       .rules = {{kPort, AtLine(1), ComPortDigit},
                 {kBaud, AtLine(2), DropWithBaud},
                 // The caller's name; some BBSes put the alias here too.
                 {kName, AtLine(10), DropAsIs},
                 {kMinutes, AtLine(19), DropAsIs},
                 {kGraphics, AtLine(20), GrOrRipIsAnsi},
                 // Only in the 52-line form of the file; the 31-line one ends
                 // before it, or leaves it blank.
                 {kAlias, AtLine(36), DropAsIs}}},
      // Weakest of all: any classic format's test overrides it.
      {.kind = kDropDoor32,
       .name = "DOOR32.SYS",
       .file = {.part = "DOOR32.SYS"},
       .precedence = 0,
       .rules = {{kCommType, AtLine(1), DropAsIs},
                 {kPort, AtLine(1), CommTypeToPort},
                 {kCommHandle, AtLine(2), DropAsIs},
                 {kBaud, AtLine(3), DropWithBaud},
                 // The real name, or the alias when the BBS leaves the real name blank.
                 {kName, AtLine(6), DropAsIs, DropNotBlank},
                 {kName, AtLine(7), DropAsIs},
                 {kAlias, AtLine(7), DropAsIs},
                 {kMinutes, AtLine(9), DropAsIs},
                 {kGraphics, AtLine(10), Door32Graphics}}},
      {.kind = kDropInfoBbs,
       .name = "INFO.BBS",
       .file = {.part = "INFO.BBS", .atEnd = true},
       .precedence = 3,
       .rules = {{kName, AtLine(1), DropAsIs},
                 {kBaud, AtLine(2), DropAsIs},
                 {kPort, AtLine(5), LocalPort, DropIsTrue},
                 {kPort, AtLine(3), DropAsIs},
                 {kMinutes, AtLine(7), DropAsIs},
                 {kGraphics, AtLine(8), DropTrueIsAnsi}}},
      {.kind = kDropCallinfo,
       .name = "CALLINFO.BBS",
       .file = {.part = "CALLINF"},
       .precedence = 4,
       .rules = {{kName, AtLine(1), DropAsIs},
                 {kBaud, AtLine(2), CallinfoSpeed},
                 {kMinutes, AtLine(5), DropAsIs},
                 {kGraphics, AtLine(6), MonoIsPlain},
                 {kPort, AtLine(28), LocalPort, IsLocal},
                 {kPort, AtLine(29), DropLastChar}}},
      {.kind = kDropSfdoors,
       .name = "SFDOORS.DAT",
       .file = {.part = "SF", .alsoPart = ".DAT"},
       .precedence = 5,
       .rules = {{kName, AtLine(2), DropAsIs},
                 {kBaud, AtLine(5), DropWithBaud},
                 {kPort, AtLine(6), DropAsIs},
                 {kMinutes, AtLine(7), DropAsIs},
                 {kGraphics, AtLine(10), DropTrueIsAnsi}}},
      {.kind = kDropChainTxt,
       .name = "CHAIN.TXT",
       .file = {.part = "CHAIN.TXT"},
       .precedence = 6,
       .rules = {{kName, AtLine(3), DropAsIs},
                 {kAlias, AtLine(2), DropAsIs},
                 {kGraphics, AtLine(14), DropAsIs},
                 {kMinutes, AtLine(16), SecondsToMinutes},
                 {kBaud, AtLine(20), DropAsIs},
                 {kPort, AtLine(21), DropAsIs}}},
      {.kind = kDropPcboard,
       .name = "PCBOARD.SYS",
       .file = {.part = "PCBOARD"},
       .precedence = 7,
       .recordBytes = 127,
       .rules = {{kGraphics, AtBytes(12, 1), YesIsAnsi},
                 {kBaud, AtBytes(19, 5), DropRightTrimmed},
                 {kName, AtBytes(85, 25), DropRightTrimmed},
                 {kMinutes, AtBytes(110, 1), ByteValue},
                 {kPort, AtBytes(126, 1), DropAsIs}}},
  };
  return kFormats;
}

namespace {

using enum DropField;

// The first `count` lines of a text drop file, and as many more up to
// `wanted` as it holds. CR LF, a lone LF and a lone CR each end a line, and
// the last line may lack one. The lines may hold any byte: which ones matter
// is up to the reader of each line. Past `count`, the file may end or hold an
// overlong line: the lines stop there.
bool SplitLines(const std::string& bytes, size_t count, size_t wanted, Lines* lines, std::string* error) {
  size_t end = bytes.find(kDosEof);
  if (end == std::string::npos) end = bytes.size();
  size_t pos = 0;
  lines->clear();
  while (lines->size() < std::max(count, wanted)) {
    const size_t number = lines->size() + 1;
    const bool needed = number <= count;
    if (pos >= end) {
      if (!needed) break;
      *error = (number == 1 ? std::string("is empty") : "ends after line " + std::to_string(number - 1)) +
               "; this kind of drop file needs " + std::to_string(count) + " lines";
      return false;
    }
    size_t stop = pos;
    while (stop < end && bytes[stop] != '\r' && bytes[stop] != '\n') ++stop;
    if (stop - pos > kLongestLine) {
      if (!needed) break;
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

// Line n of a text file, counted from 1 as the layouts count.
const std::string& LineAt(const Lines& lines, int n) { return lines[static_cast<size_t>(n - 1)]; }

// What a rule's test looks at: its line, or its bytes of a record. The file
// has been checked to hold it.
std::string FirstPiece(const DropPlace& place, const std::string& bytes, const Lines& lines) {
  if (place.line > 0) return LineAt(lines, place.line);
  return bytes.substr(static_cast<size_t>(place.firstByte - 1), static_cast<size_t>(place.byteCount));
}

std::string NameLineWhere(int line) { return "line " + std::to_string(line) + ", the caller's name,"; }

// The text a rule reads: `piece` (its line or its bytes, as FirstPiece cut
// it) with its joined line after a blank. False (with `error`) when it is the
// name and not plain.
bool CompletePiece(const DropRule& rule, const Lines& lines, std::string* piece, std::string* error) {
  const DropPlace& place = rule.place;
  if (rule.field != kName && rule.field != kAlias) {
    if (place.joinedLine != 0) *piece += " " + LineAt(lines, place.joinedLine);
    return true;
  }
  if (place.line == 0) {
    const std::string where = "the caller's name (bytes " + std::to_string(place.firstByte) + "-" +
                              std::to_string(place.firstByte + place.byteCount - 1) + ")";
    // The field's padding is no part of the name, NULs among it.
    return PlainName(DropRightTrimmed(*piece), where, error);
  }
  if (!PlainName(*piece, NameLineWhere(place.line), error)) return false;
  if (place.joinedLine == 0) return true;
  const std::string& joined = LineAt(lines, place.joinedLine);
  if (!PlainName(joined, NameLineWhere(place.joinedLine), error)) return false;
  *piece += " " + joined;
  return true;
}

void Store(DropField field, const std::string& text, SessionInfoRecord* r) {
  switch (field) {
    case kName:
    case kAlias: r->UserName = text; break;
    case kBaud: r->BaudText = text; break;
    case kPort: r->PortText = text; break;
    case kGraphics: r->GraphicsText = text; break;
    case kMinutes: r->MinutesText = text; break;
    case kCommType: r->CommType = static_cast<int>(RoundedValue(text, INT_MIN, INT_MAX)); break;
    case kCommHandle: r->CommHandle = static_cast<int>(RoundedValue(text, INT_MIN, INT_MAX)); break;
  }
}

// Whether the file holds every line a rule looks at: all but an alias's
// line have been checked for already.
bool HasLines(const DropPlace& place, const Lines& lines) {
  return static_cast<size_t>(std::max(place.line, place.joinedLine)) <= lines.size();
}

// `field`'s text from the first of its rules that is taken: true with `text`,
// or false with `error` empty when none is taken (an alias's line missing)
// and with `error` set when the piece taken cannot be used.
bool TakeField(const DropFileFormat& format, DropField field, const std::string& bytes, const Lines& lines,
               std::string* text, std::string* error) {
  error->clear();
  for (const DropRule& rule : format.rules) {
    if (rule.field != field || !HasLines(rule.place, lines)) continue;
    std::string piece = FirstPiece(rule.place, bytes, lines);
    if (rule.when && !rule.when(piece)) continue;
    if (!CompletePiece(rule, lines, &piece, error)) return false;
    *text = rule.read(piece);
    return true;
  }
  return false;
}

// The caller's name as `choice` picks it from the name and, where the format
// has one, the alias. Only the name taken must be plain text.
bool ReadName(const DropFileFormat& format, DropName choice, const std::string& bytes, const Lines& lines,
              SessionInfoRecord* r, std::string* error) {
  std::string name;
  const bool hasAlias = std::any_of(format.rules.begin(), format.rules.end(),
                                    [](const DropRule& rule) { return rule.field == kAlias; });
  const auto takeAlias = [&] {
    return TakeField(format, kAlias, bytes, lines, &name, error) && DropNotBlank(name);
  };
  if (hasAlias && choice == DropName::kAlias && takeAlias()) {
    r->UserName = name;
    return true;
  }
  if (!error->empty()) return false;
  const bool named = TakeField(format, kName, bytes, lines, &name, error);
  if (!error->empty()) return false;
  r->UserName = named ? name : "";
  if (hasAlias && choice == DropName::kReal && !DropNotBlank(r->UserName)) {
    if (takeAlias()) r->UserName = name;
    if (!error->empty()) return false;
  }
  return true;
}

// Each field from the first of its rules that is taken.
bool ReadFields(const DropFileFormat& format, DropName choice, const std::string& bytes, const Lines& lines,
                SessionInfoRecord* r, std::string* error) {
  std::vector<DropField> given = {kName, kAlias};
  for (const DropRule& rule : format.rules) {
    if (std::find(given.begin(), given.end(), rule.field) != given.end()) continue;
    std::string text;
    if (!TakeField(format, rule.field, bytes, lines, &text, error)) {
      if (!error->empty()) return false;
      continue;
    }
    Store(rule.field, text, r);
    given.push_back(rule.field);
  }
  return ReadName(format, choice, bytes, lines, r, error);
}

// Enough to hold the longest file any format reads, every line at its longest,
// so the bound never cuts a file that would otherwise read.
size_t ReadLimit(std::span<const DropFileFormat> formats) {
  size_t limit = 0;
  for (const DropFileFormat& f : formats) {
    const size_t lines = static_cast<size_t>(DropFileLinesRead(f, DropName::kAlias));
    limit = std::max({limit, lines * (kLongestLine + 2), static_cast<size_t>(f.recordBytes)});
  }
  return limit + 1;
}

bool Recognises(const DropNameTest& test, const std::string& upperPath) {
  if (test.atEnd) return upperPath.ends_with(test.part);
  return upperPath.find(test.part) != std::string::npos &&
         (!test.alsoPart || upperPath.find(test.alsoPart) != std::string::npos);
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

const DropFileFormat* FindDropFileFormat(int kind, std::span<const DropFileFormat> formats) {
  for (const DropFileFormat& f : formats)
    if (f.kind == kind) return &f;
  return nullptr;
}

int DropFileLinesRead(const DropFileFormat& format, DropName name) {
  int lines = 0;
  for (const DropRule& rule : format.rules) {
    if (rule.field == kAlias && name == DropName::kAsRead) continue;
    lines = std::max({lines, rule.place.line, rule.place.joinedLine});
  }
  return lines;
}

bool DropFileNamesLine(int kind) {
  const DropFileFormat* format = FindDropFileFormat(kind);
  if (!format) return false;
  return std::any_of(format->rules.begin(), format->rules.end(),
                     [](const DropRule& rule) { return rule.field == kCommHandle; });
}

std::string DropFileNamesText(const std::string& lead, size_t width, std::span<const DropFileFormat> formats) {
  std::string text;
  std::string line = lead;
  bool bare = true;  // no name on this line yet
  for (size_t i = 0; i < formats.size(); ++i) {
    const std::string word = formats[i].name + std::string(i + 1 < formats.size() ? "," : ".");
    if (!bare && line.size() + 1 + word.size() > width) {
      text += line + "\n";
      line.clear();
      bare = true;
    }
    line += (bare ? "" : " ") + word;
    bare = false;
  }
  return text + line + "\n";
}

std::string DropFileNamesInLine(std::span<const DropFileFormat> formats) {
  std::string text;
  for (size_t i = 0; i < formats.size(); ++i)
    text += (i == 0 ? "" : i + 1 < formats.size() ? ", " : " or ") + std::string(formats[i].name);
  return text;
}

int RecogniseDropFile(const std::string& upperPath, std::span<const DropFileFormat> formats) {
  const DropFileFormat* best = nullptr;
  for (const DropFileFormat& f : formats)
    if (Recognises(f.file, upperPath) && (!best || f.precedence >= best->precedence)) best = &f;
  return best ? best->kind : kDropNone;
}

bool ParseDropFile(int kind, const std::string& bytes, SessionInfoRecord* info, std::string* error,
                   DropName name, std::span<const DropFileFormat> formats) {
  const DropFileFormat* format = FindDropFileFormat(kind, formats);
  if (!format) {
    *error = "is not a kind of drop file this door reads";
    return false;
  }
  Lines lines;
  if (format->recordBytes) {
    if (bytes.size() < static_cast<size_t>(format->recordBytes)) {
      *error = "is " + std::to_string(bytes.size()) + " bytes long; a " + format->name + " record needs " +
               std::to_string(format->recordBytes);
      return false;
    }
  } else if (!SplitLines(bytes, static_cast<size_t>(DropFileLinesRead(*format)),
                         static_cast<size_t>(DropFileLinesRead(*format, name)), &lines, error)) {
    return false;
  }
  SessionInfoRecord r;
  r.DropFileKind = kind;
  if (!ReadFields(*format, name, bytes, lines, &r, error)) return false;
  *info = r;
  return true;
}

bool ReadDropFile(const std::string& argument, std::string* error, DropName name, DropFault* fault,
                  std::span<const DropFileFormat> formats) {
  // Trailing blanks go as well as leading ones: no drop file name ends in a
  // blank, and a BBS's command-line template easily leaves one behind.
  const std::string path = TrimBlanks(argument);
  const std::string upperPath = UpperAscii(path);
  SessionInfo = SessionInfoRecord{};
  DropFault ignored;
  if (!fault) fault = &ignored;
  *fault = DropFault::kNone;
  if (path.empty()) {
    SetLocalDefaults(&SessionInfo);
    return true;
  }

  // A path that names no file and one whose name no format has are told
  // apart: the first is the BBS's command line to mend, the second its
  // drop-file type.
  std::string realPath;
  const bool found = FindOneFile(path, &realPath);
  const int kind = RecogniseDropFile(upperPath, formats);
  const auto unknownName = [formats] {
    return "BBS type not recognized from its name (the door reads " + DropFileNamesInLine(formats) + ")";
  };
  if (!found) {
    *fault = DropFault::kNotFound;
    // Something there that is no file is named for what it is; the door
    // opens nothing of it.
    if (const std::string what = NotAFileKind(path); !what.empty())
      *error = path + " is " + what + ", not a file";
    else
      *error = path + " not found" + (kind == kDropNone ? ", and " + unknownName() : "");
    return false;
  }
  if (kind == kDropNone) {
    *fault = DropFault::kNotRecognised;
    *error = path + ": " + unknownName();
    return false;
  }
  std::string bytes;
  if (!ReadFileBytes(realPath, ReadLimit(formats), &bytes)) {
    *fault = DropFault::kUnreadable;
    *error = path + " cannot be read";
    return false;
  }
  SessionInfoRecord info;
  std::string why;
  if (!ParseDropFile(kind, bytes, &info, &why, name, formats)) {
    *fault = DropFault::kBroken;
    *error = path + " " + why;
    return false;
  }
  SessionInfo = info;
  return true;
}

std::string DropFileStartError(const std::string& argument, DropFault fault, const std::string& error,
                               std::span<const DropFileFormat> formats) {
  if (fault != DropFault::kNotFound && fault != DropFault::kNotRecognised) return error;
  const std::string path = TrimBlanks(argument);
  std::string reason;
  if (fault == DropFault::kNotFound) {
    const std::string what = NotAFileKind(path);
    reason = what.empty() ? "the file does not exist" : "it is " + what + ", not a file";
  }
  if (RecogniseDropFile(UpperAscii(path), formats) == kDropNone) {
    if (!reason.empty()) reason += ", and ";
    reason += "its name is not one the door reads (" + DropFileNamesInLine(formats) + ")";
  }
  return path + " not found or BBS type not recognized: " + reason;
}
