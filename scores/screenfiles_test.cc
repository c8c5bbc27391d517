// The two best-times screen files, byte for byte, for an ANSI caller and a
// plain one: names cut and filled to their field, control bytes in a name
// made harmless, and ranks 8-10 without the picture beside them.

#include "scores/screenfiles.h"

#include "door/dropfile.h"
#include "door/session.h"
#include "platform/files.h"
#include "scores/besttimes.h"
#include "testsupport/fakes.h"
#include "testsupport/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Taken whole before any test moves into a scratch directory: a build that
// names sources by relative paths (ccache with a base directory) would
// otherwise look for the fixtures from there.
const std::filesystem::path kTestData =
    std::filesystem::absolute(std::filesystem::path(__FILE__).parent_path() / "testdata");

std::string Fixture(const std::string& name) {
  const auto path = kTestData / name;
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(path.string(), 1 << 20, &bytes)) << path;
  return bytes;
}

std::string Written(const ScratchDir& dir, const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(dir.At(name), 1 << 20, &bytes)) << name;
  return bytes;
}

// Where two files part, for a message that points at the fault.
std::string FirstDifference(const std::string& got, const std::string& want) {
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const size_t line = static_cast<size_t>(std::count(want.begin(), want.begin() + at, '\n')) + 1;
  return "first difference at byte " + std::to_string(at) + " (line " + std::to_string(line) + ")";
}

TEST(ScreenFilesTest, BothFilesMatchTheExpectedScreensForEitherCaller) {
  FakeSeams seams;
  ScratchDir dir{true};
  const BestTime table[kBestTimesCount] = {
      {"Maximilian von Habsburger", " 0:01:07"},  // 25 characters: cut to 21
      {"Ada", " 0:02:15"},                        // filled with 18 blanks
      {"", " 0:03:00"},
      {"Eve\x1b[2J", " 0:04:59"},  // would clear the next caller's screen
      {"Ren\x82"
       "e",
       " 1:10:00"},  // code page 437 passes as it is
      {"Sys\top\x7f", "12:00:00"},
      {"Kai", "23:59:59"},
      {"Mr. NoBody", "99:59:59"},
      {"Mr. NoBody", "99:59:59"},
      {"Mr. NoBody", "99:59:59"},
  };
  std::copy(std::begin(table), std::end(table), BestTimes);

  struct Case {
    std::string graphics, ansiFixture;
  } cases[] = {{"1", "ansi_caller.ans"}, {"0", "plain_caller.ans"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("graphics " + c.graphics);
    SessionInfo = SessionInfoRecord{};
    SessionInfo.UserName = "Ada";
    SessionInfo.GraphicsText = c.graphics;
    StartupHandOver();  // fills AnsiCodes as the caller's terminal has them
    dir.Clear();

    WriteBestTimesScreens();
    const std::string ansi = Written(dir, "ZENDSCRS.ANS"), wantAnsi = Fixture(c.ansiFixture);
    EXPECT_EQ(ansi, wantAnsi) << FirstDifference(ansi, wantAnsi);
    const std::string plain = Written(dir, "ZENDSCRS.ASC"), wantPlain = Fixture("either_caller.asc");
    EXPECT_EQ(plain, wantPlain) << FirstDifference(plain, wantPlain);
    EXPECT_EQ(ansi.find("Eve\x1b"), std::string::npos);
  }
  BestTimesReset();
}

// A hand-edited ZENDRAL.DAT can hold any byte. None that a terminal acts on
// goes into the screens raw: ESC and BEL, ^Z (which ends a DOS text file),
// line breaks, and 0x9B, the CSI of terminals that take 8-bit controls.
TEST(ScreenFilesTest, NoControlByteOfANameGetsIntoTheScreens) {
  FakeSeams seams;
  SessionInfo = SessionInfoRecord{};
  SessionInfo.GraphicsText = "1";
  StartupHandOver();
  for (const char byte : {'\x1b', '\x07', '\x1a', '\r', '\n', '\x00', '\x9b', '\x7f'}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(byte)));
    for (BestTime& entry : BestTimes) entry = BestTime{"Mr. NoBody", "99:59:59"};
    BestTimes[3].Name = std::string("Eve") + byte + "2J";
    for (const std::string& screen : {BestTimesAnsiScreen(), BestTimesPlainScreen()}) {
      EXPECT_NE(screen.find("Eve?2J"), std::string::npos);
      if (byte != '\x1b' && byte != '\r' && byte != '\n') {
        EXPECT_EQ(screen.find(byte), std::string::npos);
      }
    }
  }
  BestTimesReset();
}

// Times as a sysop may type them into the data file keep their eight
// columns: the screens' rows stay as long as with the door's own times.
TEST(ScreenFilesTest, HandTypedTimesKeepToTheirColumns) {
  FakeSeams seams;
  ScratchDir dir{true};
  SessionInfo = SessionInfoRecord{};
  SessionInfo.GraphicsText = "0";
  StartupHandOver();
  auto rowLengths = [](const std::string& screen) {
    std::vector<size_t> lengths;
    for (size_t at = 0, end; (end = screen.find("\r\n", at)) != std::string::npos; at = end + 2)
      lengths.push_back(end - at);
    return lengths;
  };
  for (BestTime& entry : BestTimes) entry = BestTime{"Ann", " 0:05:23"};
  const std::vector<size_t> usual = rowLengths(BestTimesPlainScreen());
  const char* typed[] = {"0:05:23", " 0: 5:23", "\x1b[2J1:00", "five minutes and a bit", ""};
  for (int i = 0; i < kBestTimesCount; ++i) BestTimes[i].Time = typed[i % 5];
  const std::string plain = BestTimesPlainScreen();
  EXPECT_EQ(rowLengths(plain), usual);
  EXPECT_NE(plain.find("?[2J1:00"), std::string::npos);
  EXPECT_EQ(BestTimesAnsiScreen().find("\x1b[2J1"), std::string::npos);
  BestTimesReset();
}

TEST(ScreenFilesTest, ExistingScreensAreReplacedUnderTheirOwnSpelling) {
  FakeSeams seams;
  ScratchDir dir{true};
  for (BestTime& entry : BestTimes) entry = BestTime{"Mr. NoBody", "99:59:59"};
  dir.Write("zendscrs.ans", "old");
  dir.Write("ZendScrs.Asc", "old");

  WriteBestTimesScreens();
  EXPECT_EQ(Written(dir, "zendscrs.ans"), BestTimesAnsiScreen());
  EXPECT_EQ(Written(dir, "ZendScrs.Asc"), BestTimesPlainScreen());
  const auto files = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  EXPECT_EQ(files, 2) << "no second copy under the upper-case name, no temporary file left";
  BestTimesReset();
}

}  // namespace
