#include "door/dropfile.h"

#include "door/numbers.h"
#include "testsupport/scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lines joined the way a DOS BBS writes them.
std::string Dos(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// The same lines with line `n` (from 1) replaced.
std::vector<std::string> With(std::vector<std::string> lines, size_t n, const std::string& text) {
  lines[n - 1] = text;
  return lines;
}

const std::vector<std::string> kDorinfo = {
    "THE ZENITH BBS", "JOHN", "SYSOP", "COM1", "2400 BAUD,N,8,1", " 0", "HARRY", "PARKER",
    "DENVER, CO", "1", "30", "42", "-1"};

const std::vector<std::string> kDoorSys = {
    "COM2:", "19200", "8", "1", "N", "Y", "Y", "Y", "Y", "Sally Forth", "Portland, OR",
    "503 555-0100", "503 555-0101", "SECRET", "110", "27", "03/14/94", "4620", "77", "GR", "24",
    "Y", "1,2,3", "7", "12/31/99", "14", "Y", "0", "0", "0", "31"};

const std::vector<std::string> kInfoBbs = {
    "Walter Binns", "14400", "2", "Y", "FALSE", "Y", "55", "TRUE", "N"};

const std::vector<std::string> kCallinfo = {
    "MARGE SIMPSON", "3", "SPRINGFIELD", "0", "60", "COLOR", "PASSWORD", "10", "0", "N",
    "1", "0", "Y", "25", "10:30", "10:30", "11:30", "4", "0", "0", "0", "8", "N", "0",
    "555-0123", "01/02/95", "0", "REMOTE", "COM1", "N", "Y"};

const std::vector<std::string> kSfdoors = {
    "5", "GREG HOUSE", "LUPUS", "GREG", "38400", "3", "45", "12345", "C:\\SF\\", "TRUE",
    "FALSE", "FALSE", "100", "0"};

const std::vector<std::string> kChainTxt = {
    "7", "DRIFTER", "Ann Example", "", "33", "F", "1250.00", "06/01/95", "80", "25", "50",
    "0", "0", "1", "1", "2700", "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "950601.LOG",
    "2400", "1", "Zendral Test BBS", "The Sysop", "37000", "120", "0", "0", "0", "0", "8N1",
    "2400", "0"};

const std::vector<std::string> kDoor32 = {
    "2", "5", "38400", "Zendral Test BBS", "1", "Real Name", "AliasName", "100", "64", "1", "3"};

// The fixture of a text format.
const std::vector<std::string>& TextFixture(int kind) {
  static const std::map<int, const std::vector<std::string>*> fixtures = {
      {kDropDorinfo, &kDorinfo},   {kDropDoorSys, &kDoorSys},   {kDropInfoBbs, &kInfoBbs},
      {kDropCallinfo, &kCallinfo}, {kDropSfdoors, &kSfdoors},   {kDropChainTxt, &kChainTxt},
      {kDropDoor32, &kDoor32}};
  static const std::vector<std::string> none;
  const auto found = fixtures.find(kind);
  return found == fixtures.end() ? none : *found->second;
}

// A PCBOARD.SYS record: binary, fixed positions, a byte after 110 that must not count.
std::string Pcboard() {
  std::string rec(128, ' ');
  rec.replace(0, 2, "-1");
  rec[11] = 'Y';
  rec.replace(18, 5, "9600 ");
  rec.replace(84, 13, "ELLIE ARROWAY");
  rec[109] = static_cast<char>(200);
  rec[110] = 7;
  rec[125] = '1';
  rec[126] = 0;
  return rec;
}

// The record with its name's and speed's blank padding made NULs.
std::string PaddedWithNuls(std::string rec) {
  for (size_t i = 84 + 13; i < 84 + 25; ++i) rec[i] = '\0';
  rec[22] = '\0';
  return rec;
}

// The first `n` lines.
std::vector<std::string> First(const std::vector<std::string>& lines, size_t n) {
  return std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(n));
}

// Every field in one text, so a failing case shows them all.
std::string Fields(const SessionInfoRecord& r) {
  return "name=[" + r.UserName + "] baud=[" + r.BaudText + "] port=[" + r.PortText + "] graphics=[" +
         r.GraphicsText + "] minutes=[" + r.MinutesText + "] kind=" + std::to_string(r.DropFileKind) +
         " comm=" + std::to_string(r.CommType) + " handle=" + std::to_string(r.CommHandle);
}

SessionInfoRecord Expect(const char* name, const char* baud, const char* port, const char* graphics,
                         const char* minutes, int kind, int comm = 0, int handle = -1) {
  SessionInfoRecord r;
  r.UserName = name;
  r.BaudText = baud;
  r.PortText = port;
  r.GraphicsText = graphics;
  r.MinutesText = minutes;
  r.DropFileKind = kind;
  r.CommType = comm;
  r.CommHandle = handle;
  return r;
}

// Each test runs inside its own scratch directory, so the paths handed to
// ReadDropFile are short, relative and free of anything the recognition tests
// could trip over.
class DropFile : public ::testing::Test {
 protected:
  void Clear() { scratch_.Clear(); }
  void Write(const std::string& path, const std::string& bytes) { scratch_.Write(path, bytes); }
  ScratchDir scratch_{true};
  const fs::path& dir_ = scratch_.path();
};

TEST_F(DropFile, ReadsEveryFormat) {
  struct Case {
    const char* file;  // written to disk
    std::string bytes;
    SessionInfoRecord want;
    const char* argument = nullptr;  // what the BBS passed, when not the file's name
  };
  const auto harry = Expect("HARRY PARKER", "2400 BAUD,N,8,1", "1", "1", "42", 1);
  const auto sally = Expect("Sally Forth", "19200 Baud", "2", "1", "77", 2);
  const auto walter = Expect("Walter Binns", "14400", "2", "1", "55", 3);
  const auto marge = Expect("MARGE SIMPSON", "9600 Baud", "1", "1", "60", 4);
  const auto greg = Expect("GREG HOUSE", "38400 Baud", "3", "1", "45", 5);
  const auto ellie = Expect("ELLIE ARROWAY", "9600", "1", "1", "200", 7);
  const Case cases[] = {
      {"DORINFO1.DEF", Dos(kDorinfo), harry},
      {"DOOR.SYS", Dos(kDoorSys), sally},
      {"INFO.BBS", Dos(kInfoBbs), walter},
      {"INFO.BBS", Dos(With(kInfoBbs, 5, "TRUE")), Expect("Walter Binns", "14400", "0", "1", "55", 3)},
      // Ends with INFO.BBS too, but the CALLINF test comes later.
      {"BBS/CALLINFO.BBS", Dos(kCallinfo), marge},
      {"CALLINFO.BBS", Dos(With(With(kCallinfo, 6, "MONO"), 28, "LOCAL")),
       Expect("MARGE SIMPSON", "9600 Baud", "0", "0", "60", 4)},
      {"SFDOORS.DAT", Dos(kSfdoors), greg},
      {"BBS/SFDOORS.DAT", Dos(kSfdoors), greg},
      {"CHAIN.TXT", Dos(kChainTxt), Expect("Ann Example", "2400", "1", "1", " 45", 6)},
      // Each format ends with lines the door does not read; a BBS that leaves
      // them out still hands over everything the door needs.
      {"CHAIN.TXT", Dos(First(kChainTxt, 21)), Expect("Ann Example", "2400", "1", "1", " 45", 6)},
      {"INFO.BBS", Dos(First(kInfoBbs, 8)), walter},
      {"SFDOORS.DAT", Dos(First(kSfdoors, 10)), greg},
      {"PCBOARD.SYS", Pcboard(), ellie},
      // WWIV pads the name (and the speed) with NULs.
      {"PCBOARD.SYS", PaddedWithNuls(Pcboard()), ellie},
      // A blank last name leaves no blank after the first.
      {"DORINFO1.DEF", Dos(With(With(kDorinfo, 7, "Zorkalias"), 8, "")),
       Expect("Zorkalias", "2400 BAUD,N,8,1", "1", "1", "42", 1)},
      // The directory name wins over the file name: its test comes last.
      {"PCBOARD/DOOR.SYS", Pcboard(), ellie},
      {"DOOR32.SYS", Dos(kDoor32), Expect("Real Name", "38400 Baud", "1", "1", "64", 8, 2, 5)},
      // Looked up and recognised whatever the case on either side.
      {"door.sys", Dos(kDoorSys), sally},
      {"dorinfo1.def", Dos(kDorinfo), harry, "DORINFO1.DEF"},
      {"DOOR.SYS", Dos(kDoorSys), sally, "   DOOR.SYS  "},
  };
  for (const auto& c : cases) {
    const char* argument = c.argument ? c.argument : c.file;
    SCOPED_TRACE(argument);
    Clear();
    Write(c.file, c.bytes);
    std::string error;
    ASSERT_TRUE(ReadDropFile(argument, &error)) << error;
    EXPECT_EQ(Fields(SessionInfo), Fields(c.want));
  }
}

// A format the door has never read is one row: recognised by its name (over
// a format of lower precedence), read by its rules up to the last line they
// name, and listed with the others.
TEST_F(DropFile, NewFormatIsOneRow) {
  using enum DropField;
  std::vector<DropFileFormat> formats = DropFileFormats();
  formats.push_back({.kind = 9,
                     .name = "ZENDOOR.INF",
                     .file = {.part = "ZENDOOR", .alsoPart = ".INF"},
                     .precedence = 8,
                     .rules = {{kBaud, AtLine(1), DropWithBaud},
                               {kName, AtLines(2, 3), DropAsIs},
                               {kPort, AtLine(4), DropLastChar},
                               {kGraphics, AtLine(5), DropTrueIsAnsi},
                               {kMinutes, AtLine(6), DropAsIs}}});
  EXPECT_EQ(RecogniseDropFile("/BBS/PCBOARD/ZENDOOR.INF"), kDropPcboard);
  EXPECT_EQ(RecogniseDropFile("/BBS/PCBOARD/ZENDOOR.INF", formats), 9);

  // Six lines are all it reads; a seventh may be missing.
  Write("PCBOARD/ZENDOOR.INF", Dos({"57600", "Ada", "Lovelace", "COM3", "TRUE", "33"}));
  std::string error;
  ASSERT_TRUE(ReadDropFile("PCBOARD/zendoor.inf", &error, DropName::kAsRead, nullptr, formats)) << error;
  EXPECT_EQ(Fields(SessionInfo), Fields(Expect("Ada Lovelace", "57600 Baud", "3", "1", "33", 9)));

  Write("ZENDOOR.INF", Dos({"57600", "Ada", "Lovelace", "COM3", "TRUE"}));
  EXPECT_FALSE(ReadDropFile("ZENDOOR.INF", &error, DropName::kAsRead, nullptr, formats));
  EXPECT_EQ(error, "ZENDOOR.INF ends after line 5; this kind of drop file needs 6 lines");

  EXPECT_EQ(DropFileNamesText("Drop files: ", 79, formats),
            "Drop files: DORINFO*.DEF, DOOR.SYS, DOOR32.SYS, INFO.BBS, CALLINFO.BBS,\n"
            "SFDOORS.DAT, CHAIN.TXT, PCBOARD.SYS, ZENDOOR.INF.\n");
}

TEST_F(DropFile, AbsolutePathIsReadAsGiven) {
  Write("DOOR.SYS", Dos(kDoorSys));
  std::string error;
  ASSERT_TRUE(ReadDropFile((dir_ / "DOOR.SYS").string(), &error)) << error;
  EXPECT_EQ(SessionInfo.UserName, "Sally Forth");
}

TEST_F(DropFile, EmptyCommandLineIsLocalMode) {
  for (const char* argument : {"", "   "}) {
    SessionInfo.UserName = "left over";
    std::string error;
    ASSERT_TRUE(ReadDropFile(argument, &error));
    EXPECT_EQ(Fields(SessionInfo), Fields(Expect("Unknown", "0 BAUD,N,8,1", "0", "2", "180", 0)));
  }
}

TEST(DropFileRecognition, LaterTestsWin) {
  const struct {
    const char* path;
    int kind;
  } cases[] = {
      {"C:\\BBS\\DORINFO1.DEF", kDropDorinfo},
      {"C:\\BBS\\DOOR.SYS", kDropDoorSys},
      {"C:\\RA\\EXITINFO.BBS", kDropInfoBbs},
      {"C:\\BBS\\INFO.BBS.BAK", kDropNone},
      {"C:\\BBS\\CALLINFO.BBS", kDropCallinfo},  // also ends with INFO.BBS
      {"SFDOORS.DAT", kDropSfdoors},
      {"C:\\BBS\\SFDOORS.DAT", kDropSfdoors},
      {"C:\\SF\\USERS.DAT", kDropSfdoors},
      {"C:\\WWIV\\CHAIN.TXT", kDropChainTxt},
      {"C:\\PCB\\PCBOARD.SYS", kDropPcboard},
      {"C:\\PCBOARD\\DOOR.SYS", kDropPcboard},
      {"/BBS/NODE1/DOOR32.SYS", kDropDoor32},
      {"C:\\PCBOARD\\DOOR32.SYS", kDropPcboard},
      {"/DORINFO/DOOR32.SYS", kDropDorinfo},
      {"C:\\BBS\\NOFILE.DEF", kDropNone},
      {"door.sys", kDropNone},  // the caller upper-cases first
  };
  for (const auto& c : cases) EXPECT_EQ(RecogniseDropFile(c.path), c.kind) << c.path;
}

// A path that names no file and a file whose name no format has are two
// faults with two fixes, and say so; the door's own line for either is the
// one the BBS knows, with the reason after it.
TEST_F(DropFile, NotFoundOrNotRecognised) {
  Write("BBS/INFO.BBS.BAK", Dos(kInfoBbs));
  Write("DORINFO1.DEF", Dos(kDorinfo));
  Write("DORINFO2.DEF", Dos(kDorinfo));
  fs::create_directories(dir_ / "NODE/DOOR.SYS");
  fs::create_directories(dir_ / "FIFO");
  ASSERT_EQ(mkfifo((dir_ / "FIFO/DOOR.SYS").c_str(), 0600), 0);
  const std::string names =
      "DORINFO*.DEF, DOOR.SYS, DOOR32.SYS, INFO.BBS, CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT or PCBOARD.SYS";
  const std::string unknown = "BBS type not recognized from its name (the door reads " + names + ")";
  const std::string line = " not found or BBS type not recognized: ";
  const std::string missing = "the file does not exist";
  const std::string unread = "its name is not one the door reads (" + names + ")";
  const struct {
    const char* argument;
    std::string error;
    DropFault fault;
    std::string start;
  } cases[] = {
      {"DOOR32.SYS", "DOOR32.SYS not found", DropFault::kNotFound, "DOOR32.SYS" + line + missing},
      {"BBS/INFO.BBS.BAK", "BBS/INFO.BBS.BAK: " + unknown, DropFault::kNotRecognised,
       "BBS/INFO.BBS.BAK" + line + unread},
      {"C:\\BBS\\NOFILE.DEF", "C:\\BBS\\NOFILE.DEF not found, and " + unknown, DropFault::kNotFound,
       "C:\\BBS\\NOFILE.DEF" + line + missing + ", and " + unread},
      {" c:\\bbs\\nofile.def ", "c:\\bbs\\nofile.def not found, and " + unknown, DropFault::kNotFound,
       "c:\\bbs\\nofile.def" + line + missing + ", and " + unread},
      // two files match
      {"DORINFO?.DEF", "DORINFO?.DEF not found", DropFault::kNotFound, "DORINFO?.DEF" + line + missing},
      {"node/door.sys", "node/door.sys not found", DropFault::kNotFound, "node/door.sys" + line + missing},
      // what is there but no file is named for what it is
      {"NODE/DOOR.SYS", "NODE/DOOR.SYS is a directory, not a file", DropFault::kNotFound,
       "NODE/DOOR.SYS" + line + "it is a directory, not a file"},
      {"FIFO/DOOR.SYS", "FIFO/DOOR.SYS is a FIFO, not a file", DropFault::kNotFound,
       "FIFO/DOOR.SYS" + line + "it is a FIFO, not a file"},
      {"/dev/null", "/dev/null is a device, not a file", DropFault::kNotFound,
       "/dev/null" + line + "it is a device, not a file, and " + unread},
  };
  for (const auto& c : cases) {
    std::string error;
    DropFault fault = DropFault::kNone;
    EXPECT_FALSE(ReadDropFile(c.argument, &error, DropName::kAsRead, &fault)) << c.argument;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(fault, c.fault) << c.argument;
    EXPECT_EQ(DropFileStartError(c.argument, fault, error), c.start);
    EXPECT_EQ(SessionInfo.DropFileKind, kDropNone);
  }
}

TEST_F(DropFile, BrokenFileNamesTheFileAsGiven) {
  const struct {
    const char* file;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"door.sys", Dos(First(kDoorSys, 11)), "door.sys ends after line 11; this kind of drop file needs 20 lines"},
      {"DOOR.SYS", "", "DOOR.SYS is empty; this kind of drop file needs 20 lines"},
      {"CHAIN.TXT", Dos(First(kChainTxt, 20)), "CHAIN.TXT ends after line 20; this kind of drop file needs 21 lines"},
      {"PCBOARD.SYS", Pcboard().substr(0, 100), "PCBOARD.SYS is 100 bytes long; a PCBOARD.SYS record needs 127"},
  };
  for (const auto& c : cases) {
    Clear();
    Write(c.file, c.bytes);
    std::string error;
    DropFault fault = DropFault::kNone;
    EXPECT_FALSE(ReadDropFile(c.file, &error, DropName::kAsRead, &fault));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(fault, DropFault::kBroken);
    EXPECT_EQ(DropFileStartError(c.file, fault, error), error) << "the door says what --check says";
    EXPECT_EQ(SessionInfo.DropFileKind, kDropNone);
  }
}

// The read is bounded; the bound must still hold the longest file that reads:
// CALLINFO.BBS reads the most lines, its port from the very end of line 29,
// and DOOR.SYS more still when the alias on line 36 is asked for.
TEST_F(DropFile, LongestReadableFileFitsTheReadBound) {
  Write("CALLINFO.BBS", Dos(std::vector<std::string>(29, std::string(4095, '7') + "9")));
  std::string error;
  ASSERT_TRUE(ReadDropFile("CALLINFO.BBS", &error)) << error;
  EXPECT_EQ(SessionInfo.PortText, "9");

  Write("DOOR.SYS", Dos(std::vector<std::string>(36, std::string(4095, 'A') + "Z")));
  ASSERT_TRUE(ReadDropFile("DOOR.SYS", &error, DropName::kAlias)) << error;
  EXPECT_EQ(SessionInfo.UserName.size(), 4096u);
  EXPECT_EQ(SessionInfo.UserName.back(), 'Z');
}

SessionInfoRecord Parsed(int kind, const std::string& bytes) {
  SessionInfoRecord info;
  std::string error;
  EXPECT_TRUE(ParseDropFile(kind, bytes, &info, &error)) << error;
  return info;
}

// Lines that are read as more than the text they hold: each case changes one
// line of a format's fixture and names the field it feeds.
TEST(DropFileFields, LinesReadIntoFields) {
  using F = std::string SessionInfoRecord::*;
  const F port = &SessionInfoRecord::PortText, graphics = &SessionInfoRecord::GraphicsText,
          baud = &SessionInfoRecord::BaudText, minutes = &SessionInfoRecord::MinutesText;
  const struct {
    int kind;
    size_t line;
    const char* text;
    F field;
    const char* want;
  } cases[] = {
      // DOOR.SYS line 1 "COMn:", line 20 "GR" or "RIP" for ANSI, compared whole.
      {kDropDoorSys, 1, "COM2:", port, "2"}, {kDropDoorSys, 1, "COM0:", port, "0"},
      {kDropDoorSys, 1, "COM1:", port, "1"}, {kDropDoorSys, 1, "COM", port, ""},
      {kDropDoorSys, 20, "GR", graphics, "1"}, {kDropDoorSys, 20, "RIP", graphics, "1"},
      {kDropDoorSys, 20, "NG", graphics, "0"}, {kDropDoorSys, 20, "7E", graphics, "0"},
      {kDropDoorSys, 20, "gr", graphics, "0"}, {kDropDoorSys, 20, "GR ", graphics, "0"},
      // CALLINFO.BBS line 2 goes through a rounded 16-bit integer before the table.
      {kDropCallinfo, 2, "1", baud, "300 Baud"}, {kDropCallinfo, 2, "2", baud, "1200 Baud"},
      {kDropCallinfo, 2, "3", baud, "9600 Baud"}, {kDropCallinfo, 2, "4", baud, "2400 Baud"},
      {kDropCallinfo, 2, "5", baud, "5"}, {kDropCallinfo, 2, " 4", baud, "2400 Baud"},
      {kDropCallinfo, 2, "+2", baud, "1200 Baud"}, {kDropCallinfo, 2, "1.5", baud, "1200 Baud"},
      {kDropCallinfo, 2, "2.5", baud, "1200 Baud"}, {kDropCallinfo, 2, "3.5", baud, "2400 Baud"},
      {kDropCallinfo, 2, "2.51", baud, "9600 Baud"}, {kDropCallinfo, 2, "0.5", baud, "0"},
      {kDropCallinfo, 2, "-7", baud, "-7"}, {kDropCallinfo, 2, "19200", baud, "19200"},
      {kDropCallinfo, 2, "99999", baud, "32767"}, {kDropCallinfo, 2, "-99999", baud, "-32768"},
      {kDropCallinfo, 2, "", baud, "0"}, {kDropCallinfo, 2, "FAST", baud, "0"},
      {kDropCallinfo, 2, "2400BPS", baud, "2400"}, {kDropCallinfo, 2, ".", baud, "0"},
      // CHAIN.TXT line 16: seconds rounded into 32 bits, then whole minutes toward zero.
      {kDropChainTxt, 16, "2700", minutes, " 45"}, {kDropChainTxt, 16, "59", minutes, " 0"},
      {kDropChainTxt, 16, "60", minutes, " 1"}, {kDropChainTxt, 16, "-59", minutes, " 0"},
      {kDropChainTxt, 16, "-150", minutes, "-2"}, {kDropChainTxt, 16, "119.5", minutes, " 2"},
      {kDropChainTxt, 16, "118.5", minutes, " 1"}, {kDropChainTxt, 16, "  3600.0", minutes, " 60"},
      {kDropChainTxt, 16, "", minutes, " 0"}, {kDropChainTxt, 16, "n/a", minutes, " 0"},
      {kDropChainTxt, 16, "99999999999", minutes, " 35791394"},
      {kDropChainTxt, 16, "-99999999999", minutes, "-35791394"},
      // DOOR32.SYS line 10, the emulation by number or by name.
      {kDropDoor32, 10, "0", graphics, "0"}, {kDropDoor32, 10, "1", graphics, "1"},
      {kDropDoor32, 10, "2", graphics, "2"}, {kDropDoor32, 10, "3", graphics, "1"},
      {kDropDoor32, 10, "4", graphics, "1"}, {kDropDoor32, 10, "7", graphics, "1"},
      {kDropDoor32, 10, "-1", graphics, "0"}, {kDropDoor32, 10, " 2 ", graphics, "2"},
      {kDropDoor32, 10, "ansi", graphics, "1"}, {kDropDoor32, 10, " RIP ", graphics, "1"},
      {kDropDoor32, 10, "Avatar", graphics, "2"}, {kDropDoor32, 10, "AVT", graphics, "2"},
      {kDropDoor32, 10, "ASCII", graphics, "0"}, {kDropDoor32, 10, "tty", graphics, "0"},
      {kDropDoor32, 10, "NONE", graphics, "0"}, {kDropDoor32, 10, "VT100", graphics, "0"},
      {kDropDoor32, 10, "", graphics, "0"},
  };
  for (const auto& c : cases) {
    const SessionInfoRecord info = Parsed(c.kind, Dos(With(TextFixture(c.kind), c.line, c.text)));
    EXPECT_EQ(info.*c.field, c.want) << "kind " << c.kind << " line " << c.line << " [" << c.text << "]";
  }
}

TEST(DropFileFields, Door32Variants) {
  std::string lfOnly;
  for (const auto& l : kDoor32) lfOnly += l + "\n";
  std::string crOnly;
  for (const auto& l : With(kDoor32, 6, "")) crOnly += l + "\r";
  const auto real = Expect("Real Name", "38400 Baud", "1", "1", "64", 8, 2, 5);
  const auto alias = Expect("AliasName", "38400 Baud", "1", "1", "64", 8, 2, 5);
  const struct {
    const char* what;
    std::string bytes;
    SessionInfoRecord want;
  } cases[] = {
      {"text emulation", Dos(With(kDoor32, 10, "ANSI")), real},
      {"empty name", Dos(With(kDoor32, 6, "")), alias},
      {"blank name", Dos(With(kDoor32, 6, "   ")), alias},
      {"local", Dos(With(With(kDoor32, 1, "0"), 2, "-1")),
       Expect("Real Name", "38400 Baud", "0", "1", "64", 8, 0, -1)},
      {"serial", Dos(With(kDoor32, 1, "1")), Expect("Real Name", "38400 Baud", "1", "1", "64", 8, 1, 5)},
      {"LF only", lfOnly, real},
      {"CR only", crOnly, alias},
      {"no node line, no last line end", Dos(First(kDoor32, 9)) + "1", real},
  };
  for (const auto& c : cases) EXPECT_EQ(Fields(Parsed(kDropDoor32, c.bytes)), Fields(c.want)) << c.what;
}

// A DOOR.SYS of the 52-line form, its alias on line 36.
std::vector<std::string> DoorSys52(const std::string& alias) {
  std::vector<std::string> lines = kDoorSys;
  for (size_t n = lines.size() + 1; n <= 52; ++n) lines.push_back(n == 36 ? alias : "0");
  return lines;
}

// Where a format carries both names, --name picks one, and the other stands
// in when the one picked is blank or, for an alias past the lines the door
// must read, missing. Unless told, the door reads the name as it always has.
TEST(DropFileFields, NameChoice) {
  using enum DropName;
  const std::string bad = ", the caller's name, holds the control byte 27: a name is shown on screens and must be "
                          "plain text";
  std::vector<std::string> overlong = First(DoorSys52("Sal"), 36);
  overlong[32] = std::string(5000, 'x');
  const struct {
    const char* what;
    int kind;
    std::vector<std::string> lines;
    DropName choice;
    std::string want;  // the name, or the error
  } cases[] = {
      {"DOOR.SYS as read", kDropDoorSys, DoorSys52("Sal"), kAsRead, "Sally Forth"},
      {"DOOR.SYS real", kDropDoorSys, DoorSys52("Sal"), kReal, "Sally Forth"},
      {"DOOR.SYS alias", kDropDoorSys, DoorSys52("Sal"), kAlias, "Sal"},
      {"31 lines: no alias", kDropDoorSys, kDoorSys, kAlias, "Sally Forth"},
      {"20 lines: no alias", kDropDoorSys, First(kDoorSys, 20), kAlias, "Sally Forth"},
      {"blank alias", kDropDoorSys, DoorSys52("  "), kAlias, "Sally Forth"},
      {"an overlong line before the alias", kDropDoorSys, overlong, kAlias, "Sally Forth"},
      {"blank name, real", kDropDoorSys, With(DoorSys52("Sal"), 10, ""), kReal, "Sal"},
      {"blank name, as read", kDropDoorSys, With(DoorSys52("Sal"), 10, ""), kAsRead, ""},
      {"escape in an alias not taken", kDropDoorSys, DoorSys52("Sal\x1b"), kReal, "Sally Forth"},
      {"escape in the alias taken", kDropDoorSys, DoorSys52("Sal\x1b"), kAlias, "line 36" + bad},
      {"DOOR32.SYS as read", kDropDoor32, kDoor32, kAsRead, "Real Name"},
      {"DOOR32.SYS real", kDropDoor32, kDoor32, kReal, "Real Name"},
      {"DOOR32.SYS alias", kDropDoor32, kDoor32, kAlias, "AliasName"},
      {"DOOR32.SYS blank alias", kDropDoor32, With(kDoor32, 7, ""), kAlias, "Real Name"},
      {"DOOR32.SYS blank name", kDropDoor32, With(kDoor32, 6, ""), kReal, "AliasName"},
      {"CHAIN.TXT as read", kDropChainTxt, kChainTxt, kAsRead, "Ann Example"},
      {"CHAIN.TXT alias", kDropChainTxt, kChainTxt, kAlias, "DRIFTER"},
      {"CHAIN.TXT blank alias", kDropChainTxt, With(kChainTxt, 2, " "), kAlias, "Ann Example"},
      {"CHAIN.TXT blank name, real", kDropChainTxt, With(kChainTxt, 3, ""), kReal, "DRIFTER"},
      {"CHAIN.TXT blank name, as read", kDropChainTxt, With(kChainTxt, 3, ""), kAsRead, ""},
      {"CHAIN.TXT BEL in an alias not taken", kDropChainTxt, With(kChainTxt, 2, "\x1b\x07"), kAsRead, "Ann Example"},
      {"CHAIN.TXT BEL in the alias taken", kDropChainTxt, With(kChainTxt, 2, "\x1b\x07"), kAlias, "line 2" + bad},
      {"one name only", kDropDorinfo, kDorinfo, kAlias, "HARRY PARKER"},
  };
  for (const auto& c : cases) {
    SessionInfoRecord info;
    std::string error;
    const bool ok = ParseDropFile(c.kind, Dos(c.lines), &info, &error, c.choice);
    EXPECT_EQ(ok ? info.UserName : error, c.want) << c.what;
  }
}

struct Fixture {
  int kind;
  std::string bytes;
  size_t linesRead;  // the last line the door uses; 0 for the PCBOARD.SYS record
};

std::vector<Fixture> AllFixtures() {
  return {{kDropDorinfo, Dos(kDorinfo), 12},   {kDropDoorSys, Dos(kDoorSys), 20},
          {kDropInfoBbs, Dos(kInfoBbs), 8},    {kDropCallinfo, Dos(kCallinfo), 29},
          {kDropSfdoors, Dos(kSfdoors), 10},   {kDropChainTxt, Dos(kChainTxt), 21},
          {kDropPcboard, Pcboard(), 0},        {kDropDoor32, Dos(kDoor32), 10}};
}

// Where line `n` starts in a CR LF file.
size_t LineStart(const std::string& bytes, size_t n) {
  size_t pos = 0;
  for (size_t i = 1; i < n; ++i) pos = bytes.find("\r\n", pos) + 2;
  return pos;
}

// Cut anywhere, a drop file either reads or gives one line of error: it reads
// exactly when the last line the format needs has begun, whichever name is
// asked for: an alias's line may be missing.
TEST(DropFileBroken, EveryTruncationReadsOrGivesOneLine) {
  std::vector<Fixture> fixtures = AllFixtures();
  fixtures.push_back({kDropDoorSys, Dos(DoorSys52("Sal")), 20});
  for (const auto& f : fixtures) {
    const size_t needed = f.linesRead ? LineStart(f.bytes, f.linesRead) + 1 : 127;
    for (size_t len = 0; len <= f.bytes.size(); ++len) {
      for (const DropName choice : {DropName::kAsRead, DropName::kReal, DropName::kAlias}) {
        SessionInfoRecord info;
        std::string error;
        const bool ok = ParseDropFile(f.kind, f.bytes.substr(0, len), &info, &error, choice);
        EXPECT_EQ(ok, len >= needed) << "kind " << f.kind << " cut at " << len << ": " << error;
        if (!ok) {
          EXPECT_FALSE(error.empty());
          EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos) << error;
          EXPECT_EQ(info.DropFileKind, kDropNone) << "a failed parse leaves the record alone";
        }
      }
    }
  }
}

TEST(DropFileBroken, JunkAndLongLines) {
  std::string junk;
  for (int i = 0; i < 1024; ++i) junk += static_cast<char>(i % 256);
  std::string withNul = Dos(kDoorSys);
  withNul[LineStart(withNul, 3)] = '\0';
  std::string pcboardEscape = Pcboard();
  pcboardEscape[88] = '\x1b';
  std::string pcboardNul = Pcboard();  // a NUL inside the name is no padding
  pcboardNul[88] = '\0';
  const struct {
    const char* what;
    int kind;
    std::string bytes;
    const char* error;  // nullptr: the file reads
  } cases[] = {
      {"line read too long", kDropDoorSys, Dos(With(kDoorSys, 10, std::string(4097, 'A'))),
       "has line 10 longer than 4096 bytes"},
      {"longest line", kDropDoorSys, Dos(With(kDoorSys, 10, std::string(4096, 'A'))), nullptr},
      {"long junk after the lines read", kDropDoorSys, Dos(With(kDoorSys, 25, std::string(5000, '\0'))), nullptr},
      {"NUL in a line not read", kDropDoorSys, withNul, nullptr},
      {"escape in a name", kDropDoorSys, Dos(With(kDoorSys, 10, "\x1b[2J")),
       "line 10, the caller's name, holds the control byte 27: a name is shown on screens and must be plain text"},
      {"tab in a name", kDropDoorSys, Dos(With(kDoorSys, 10, "Sally\tForth")), nullptr},
      {"escape in the alias taken", kDropDoor32, Dos(With(With(kDoor32, 6, " "), 7, "Ali\x1b")),
       "line 7, the caller's name, holds the control byte 27: a name is shown on screens and must be plain text"},
      {"escape in the name of a PCBOARD.SYS", kDropPcboard, pcboardEscape,
       "the caller's name (bytes 85-109) holds the control byte 27: a name is shown on screens and must be plain "
       "text"},
      {"NUL inside the name of a PCBOARD.SYS", kDropPcboard, pcboardNul,
       "the caller's name (bytes 85-109) holds the control byte 0: a name is shown on screens and must be plain "
       "text"},
      {"binary junk, ended by its byte 26", kDropChainTxt, junk,
       "ends after line 3; this kind of drop file needs 21 lines"},
      {"only ^Z", kDropDoorSys, "\x1a", "is empty; this kind of drop file needs 20 lines"},
      {"^Z ends the file early", kDropDoorSys, Dos(First(kDoorSys, 4)) + "\x1a" + Dos(kDoorSys),
       "ends after line 4; this kind of drop file needs 20 lines"},
      {"^Z then junk", kDropDoorSys, Dos(kDoorSys) + "\x1a" + junk, nullptr},
      {"short DOOR32.SYS", kDropDoor32, Dos(First(kDoor32, 9)),
       "ends after line 9; this kind of drop file needs 10 lines"},
      {"PCBOARD.SYS is binary", kDropPcboard, junk, nullptr},
  };
  for (const auto& c : cases) {
    SessionInfoRecord info;
    std::string error;
    const bool ok = ParseDropFile(c.kind, c.bytes, &info, &error);
    EXPECT_EQ(ok, c.error == nullptr) << c.what << ": " << error;
    if (c.error) {
      EXPECT_EQ(error, c.error) << c.what;
    }
  }
}

// Each line of a text drop file feeds exactly the fields its format names it
// for. Every line is changed in turn to a few probe values; a field counts as
// read from that line when some probe changes it. This finds a field read
// from a neighbouring line even where a fixture repeats a value there.
TEST(DropFileFields, EachLineFeedsOnlyItsOwnFields) {
  // The fields in which two readings differ, in a fixed order.
  const auto changed = [](const SessionInfoRecord& a, const SessionInfoRecord& b) {
    return std::vector<bool>{a.UserName != b.UserName,         a.BaudText != b.BaudText,
                             a.PortText != b.PortText,         a.GraphicsText != b.GraphicsText,
                             a.MinutesText != b.MinutesText,   a.CommType != b.CommType,
                             a.CommHandle != b.CommHandle};
  };
  const char* const names[] = {"name", "baud", "port", "graphics", "minutes", "comm", "handle"};
  // line -> fields, for each text format; every other line feeds none.
  const std::map<int, std::map<size_t, std::string>> reads = {
      {kDropDorinfo, {{4, "port"}, {5, "baud"}, {7, "name"}, {8, "name"}, {10, "graphics"}, {12, "minutes"}}},
      {kDropDoorSys, {{1, "port"}, {2, "baud"}, {10, "name"}, {19, "minutes"}, {20, "graphics"}}},
      {kDropInfoBbs, {{1, "name"}, {2, "baud"}, {3, "port"}, {5, "port"}, {7, "minutes"}, {8, "graphics"}}},
      {kDropCallinfo, {{1, "name"}, {2, "baud"}, {5, "minutes"}, {6, "graphics"}, {28, "port"}, {29, "port"}}},
      {kDropSfdoors, {{2, "name"}, {5, "baud"}, {6, "port"}, {7, "minutes"}, {10, "graphics"}}},
      {kDropChainTxt, {{3, "name"}, {14, "graphics"}, {16, "minutes"}, {20, "baud"}, {21, "port"}}},
      // Line 7, the alias, stands in only for a blank line 6 (see Door32Variants).
      {kDropDoor32, {{1, "port comm"}, {2, "handle"}, {3, "baud"}, {6, "name"}, {9, "minutes"}, {10, "graphics"}}},
  };
  const char* const probes[] = {"Zq9", "TRUE", "MONO", "LOCAL"};
  // Every text format the door reads is probed, so a new one needs its fixture and its lines here.
  for (const DropFileFormat& format : DropFileFormats()) {
    if (format.recordBytes) continue;
    const int kind = format.kind;
    const std::vector<std::string>& lines = TextFixture(kind);
    ASSERT_FALSE(lines.empty()) << format.name << " has no fixture";
    ASSERT_TRUE(reads.contains(kind)) << format.name << " has no lines to probe";
    const SessionInfoRecord base = Parsed(kind, Dos(lines));
    for (size_t n = 1; n <= lines.size(); ++n) {
      std::vector<bool> any(std::size(names));
      for (const char* probe : probes) {
        const std::vector<bool> c = changed(base, Parsed(kind, Dos(With(lines, n, probe))));
        for (size_t i = 0; i < any.size(); ++i) any[i] = any[i] || c[i];
      }
      std::string fields;
      for (size_t i = 0; i < any.size(); ++i)
        if (any[i]) fields += std::string(fields.empty() ? "" : " ") + names[i];
      const auto want = reads.at(kind).find(n);
      EXPECT_EQ(fields, want == reads.at(kind).end() ? "" : want->second) << format.name << " line " << n;
    }
  }
}

// A control byte is no reason to turn a caller away unless it lands in the
// name, which goes onto screens, the status line, the best-times list and the
// log. Every other line is unused, a number whose leading digits are taken,
// a flag compared whole, or the speed drawn as glyphs on the status line.
TEST(DropFileBroken, ControlBytesAreRefusedOnlyInTheNameTaken) {
  const struct {
    int kind;
    std::vector<std::string> lines;
    std::vector<size_t> nameLines;
  } formats[] = {
      {kDropDorinfo, kDorinfo, {7, 8}}, {kDropDoorSys, kDoorSys, {10}},   {kDropInfoBbs, kInfoBbs, {1}},
      {kDropCallinfo, kCallinfo, {1}},  {kDropSfdoors, kSfdoors, {2}},   {kDropChainTxt, kChainTxt, {3}},
      {kDropDoor32, kDoor32, {6}},  // line 7, the alias, only when line 6 is blank
  };
  for (const auto& f : formats) {
    const SessionInfoRecord clean = Parsed(f.kind, Dos(f.lines));
    for (size_t n = 1; n <= f.lines.size(); ++n) {
      SCOPED_TRACE("kind " + std::to_string(f.kind) + " line " + std::to_string(n));
      SessionInfoRecord info;
      std::string error;
      const bool ok = ParseDropFile(f.kind, Dos(With(f.lines, n, f.lines[n - 1] + "\x1b[2J\x07")), &info, &error);
      if (std::find(f.nameLines.begin(), f.nameLines.end(), n) != f.nameLines.end()) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "line " + std::to_string(n) +
                             ", the caller's name, holds the control byte 27: a name is shown on screens and must "
                             "be plain text");
      } else {
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(info.UserName, clean.UserName);
        EXPECT_EQ(LeadingNumber(info.MinutesText), LeadingNumber(clean.MinutesText)) << info.MinutesText;
      }
    }
  }
}

}  // namespace
