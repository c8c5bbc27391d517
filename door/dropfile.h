#pragma once
// The caller and connection data the BBS hands over in its drop file, and the
// formats the door reads it from: one row of the format table each.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

struct SessionInfoRecord {
  std::string UserName;      // the caller's name
  std::string BaudText;      // connection speed, display only
  std::string PortText;      // serial port number; "0" = local mode
  std::string GraphicsText;  // "0" plain ASCII, "1" ANSI, "2" AVATAR
  std::string MinutesText;   // minutes left in this call
  int DropFileKind = -1;     // -1 none, 0 local, 1-7 the classic formats, 8 DOOR32.SYS
  int CommType = 0;          // DOOR32.SYS only: 0 local, 1 serial, 2 telnet
  int CommHandle = -1;       // DOOR32.SYS only: the inherited descriptor
};

/// Filled once at start-up by ReadDropFile.
extern SessionInfoRecord SessionInfo;

/// DropFileKind values.
enum DropFileKinds {
  kDropNone = -1,
  kDropLocal = 0,
  kDropDorinfo = 1,
  kDropDoorSys = 2,
  kDropInfoBbs = 3,
  kDropCallinfo = 4,
  kDropSfdoors = 5,
  kDropChainTxt = 6,
  kDropPcboard = 7,
  kDropDoor32 = 8,
};

/// The SessionInfo field a piece of a drop file feeds. CommType and
/// CommHandle take the number their text starts with, rounded. kAlias is
/// the caller's other name, where a format carries both a real name and an
/// alias: it feeds UserName only by the sysop's choice (DropName), and its
/// line may lie past the lines the file must have.
enum class DropField { kName, kAlias, kBaud, kPort, kGraphics, kMinutes, kCommType, kCommHandle };

/// Which of the caller's names the door takes where a format carries both
/// (`--name`). kAsRead: the name rules alone, the alias never looked at.
/// kReal: the same, but a blank name gives way to the alias. kAlias: the
/// alias, unless the file lacks its line or it is blank; then the name.
enum class DropName { kAsRead, kReal, kAlias };

/// Why ReadDropFile did not read a drop file.
enum class DropFault { kNone, kNotFound, kNotRecognised, kUnreadable, kBroken };

/// Where a field's piece lies, counted from 1 as the layouts count: a line
/// of a text file (with a second line joined to it by a blank, as a first
/// and a last name are), or bytes of a fixed record.
struct DropPlace {
  int line = 0;
  int joinedLine = 0;
  int firstByte = 0;
  int byteCount = 0;
};
constexpr DropPlace AtLine(int line) { return {line, 0, 0, 0}; }
constexpr DropPlace AtLines(int line, int joinedLine) { return {line, joinedLine, 0, 0}; }
constexpr DropPlace AtBytes(int firstByte, int byteCount) { return {0, 0, firstByte, byteCount}; }

/// How a piece becomes the field's text.
using DropReading = std::string (*)(const std::string& piece);
/// Whether a rule is taken, by a look at its own piece.
using DropTest = bool (*)(const std::string& piece);

/// One field of a format: `field` is `read` from the piece at `place`. The
/// rules for one field are tried in their order; the first whose `when`
/// accepts its piece, or that has none, gives the field. A name's piece is
/// refused when it holds a control byte (a tab aside).
struct DropRule {
  DropField field;
  DropPlace place;
  DropReading read;
  DropTest when = nullptr;
};

/// How a format is recognised: the upper-cased path holds `part` (and
/// `alsoPart` too, anywhere, when given), or with `atEnd` ends with `part`.
/// The whole path is looked at, directory names included.
struct DropNameTest {
  const char* part;
  const char* alsoPart = nullptr;
  bool atEnd = false;
};

/// One drop-file format. A text file is read up to the last line a rule
/// names, and may end there (an alias's line aside, which it may lack); a
/// fixed record must hold `recordBytes`.
struct DropFileFormat {
  int kind;                     // its DropFileKind
  const char* name;             // as --help and --check name it
  DropNameTest file;            // how its path is recognised
  int precedence;               // a path several formats accept is the highest's
  int recordBytes = 0;          // a fixed record's length; 0 for a text file
  std::vector<DropRule> rules;  // what feeds each field, and how
};

/// The formats the door reads, in the order --help lists them.
const std::vector<DropFileFormat>& DropFileFormats();

/// The row of `kind`, or nullptr.
const DropFileFormat* FindDropFileFormat(int kind, std::span<const DropFileFormat> formats = DropFileFormats());

/// How many lines of a text format the door reads: up to the last one a rule
/// names, an alias's rules counted only when `name` may take the alias (the
/// file must hold the lines up to the last name rule or other field's, and
/// may end before an alias's). 0 for a fixed record.
int DropFileLinesRead(const DropFileFormat& format, DropName name = DropName::kAsRead);

/// Whether the format names the caller's line itself (a comm type and
/// handle), rather than a port number only.
bool DropFileNamesLine(int kind);

/// The formats' names for a usage text: `lead`, then the names separated by
/// commas and ended by a full stop, a line broken before it would pass
/// `width` characters. Ends in a line end.
std::string DropFileNamesText(const std::string& lead, size_t width,
                              std::span<const DropFileFormat> formats = DropFileFormats());

/// Some of the readings the rows use.
std::string DropAsIs(const std::string& piece);
std::string DropLastChar(const std::string& piece);
std::string DropWithBaud(const std::string& piece);     // "<piece> Baud"
std::string DropTrueIsAnsi(const std::string& piece);   // "TRUE": "1", else "0"
std::string DropRightTrimmed(const std::string& piece); // trailing blanks and NULs off
std::string DropTrimmed(const std::string& piece);      // blanks off both ends
/// Some of the tests.
bool DropIsTrue(const std::string& piece);              // exactly "TRUE"
bool DropNotBlank(const std::string& piece);            // more than blanks

/// A caller's name given other than by a drop file, under a drop file's name
/// rules: blanks trimmed at both ends, then refused (false, with `error`) when
/// nothing is left, it is longer than a drop file's line may be, or it holds
/// a control byte. Proper-casing for show is the caller's to do.
bool TakeCallerName(const std::string& text, std::string* name, std::string* error);

/// Which format the upper-cased `path` names: of the formats whose test
/// accepts it, the one of highest precedence (the later row of equals);
/// kDropNone if none.
int RecogniseDropFile(const std::string& upperPath, std::span<const DropFileFormat> formats = DropFileFormats());

/// The formats' names in one line: "A, B or C".
std::string DropFileNamesInLine(std::span<const DropFileFormat> formats = DropFileFormats());

/// Reads the drop file named by `argument` (the command-line text; empty means
/// local mode) into SessionInfo, the caller's name as `name` chooses. Returns
/// true on success; otherwise `error` holds one line naming the file and the
/// fault, `fault` (when given) says which, and nothing has been opened.
bool ReadDropFile(const std::string& argument, std::string* error, DropName name = DropName::kAsRead,
                  DropFault* fault = nullptr, std::span<const DropFileFormat> formats = DropFileFormats());

/// The line the door ends with (after "ERROR: ") when ReadDropFile refused
/// `argument` with `fault` and `error`: a file not found or a name no format
/// has is said in the BBS's own words, the reason after them on the same
/// line; any other fault is `error` itself.
std::string DropFileStartError(const std::string& argument, DropFault fault, const std::string& error,
                               std::span<const DropFileFormat> formats = DropFileFormats());

/// The rule every caller's name is held to, wherever it comes from: it goes
/// onto screens, the status line, the best-times list and the log, so it may
/// hold no control byte (a tab aside). True when `name` is plain; otherwise
/// `error` says so, `where` naming where the name came from.
bool PlainName(const std::string& name, const std::string& where, std::string* error);

/// Parses the bytes of a drop file of `kind` into `info`, the caller's name
/// as `name` chooses. False with `error` (naming what is wrong, not the file)
/// when the file ends before the last line the door must read, has an
/// overlong line up to there, or gives a caller's name holding a control
/// byte. Lines the door does not read may hold anything.
bool ParseDropFile(int kind, const std::string& bytes, SessionInfoRecord* info, std::string* error,
                   DropName name = DropName::kAsRead, std::span<const DropFileFormat> formats = DropFileFormats());
