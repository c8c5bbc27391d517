// The configuration file and its dialog, on the fakes: who may answer it,
// what it writes, and what happens when it cannot write.

#include "screens/config.h"

#include "door/dropfile.h"
#include "door/keys.h"
#include "door/session.h"
#include "door/timecheck.h"
#include "doorio/output.h"
#include "platform/files.h"
#include "serial/serial.h"
#include "testsupport/fakes.h"
#include "testsupport/test_door.h"
#include "testsupport/scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

class ConfigTest : public ::testing::Test {
 protected:
  void Open(bool local) {
    OpenTestDoor(seams, {.name = "Ada", .baud = "38400", .port = local ? "0" : "1", .graphics = "1", .minutes = "60"});
  }
  // Keys at the local console.
  void Type(const std::string& keys) {
    for (char c : keys) seams.console.keys.push_back(LocalKey{static_cast<uint8_t>(c), 0, false});
  }
  std::string File() {
    std::string bytes;
    ReadFileBytes(dir.At("ZENDRAL.CFG"), 1000, &bytes);
    return bytes;
  }
  void TearDown() override { CloseTestDoor(); }
  FakeSeams seams;
  ScratchDir dir{true};
};

TEST_F(ConfigTest, TwoLinesAreEnoughEvenWithOneEmpty) {
  for (const char* content : {"Sunny BBS\r\n\r\n", "Sunny BBS\n\nmore lines\n", "Sunny BBS\r\n\r\nThird\r\n"}) {
    dir.Write("zendral.cfg", content);
    Open(false);
    ReadConfiguration("ZENDRAL.CFG");
    EXPECT_FALSE(ConfigurationMissing) << content;
    EXPECT_EQ(BbsName, "Sunny BBS");
    EXPECT_EQ(SysopName, "");
    EXPECT_EQ(seams.line.sent, "") << "nothing shown";
  }
}

TEST_F(ConfigTest, ARemoteCallerIsNeverAskedAndNothingIsWritten) {
  for (const char* content : {"", "Only one line\r\n"}) {
    if (*content) dir.Write("ZENDRAL.CFG", content);
    Open(false);
    ReadConfiguration("ZENDRAL.CFG");
    EXPECT_TRUE(ConfigurationMissing);
    EXPECT_NE(seams.line.sent.find("did not find this file."), std::string::npos);
    EXPECT_EQ(seams.line.sent.find("Do you want to create"), std::string::npos);
    EXPECT_EQ(File(), content);
  }
}

TEST_F(ConfigTest, TheSysopAnswersAtTheConsoleAndTheFileIsReadBack) {
  dir.Write("Zendral.Cfg", "one line only\r\n");
  Open(true);
  // Create; a BBS name first refused, then the right one; the sysop; a key.
  Type("\rfirst try\rnthe sunny side bbs\r\rada o'hara\r\r ");
  ReadConfiguration("ZENDRAL.CFG");
  EXPECT_FALSE(ConfigurationMissing);
  EXPECT_EQ(BbsName, "The Sunny Side Bbs");
  EXPECT_EQ(SysopName, "Ada O'Hara");
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(dir.At("Zendral.Cfg"), 1000, &bytes)) << "the existing spelling is kept";
  EXPECT_EQ(bytes, "The Sunny Side Bbs\r\nAda O'Hara\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.At("ZENDRAL.CFG")));
  EXPECT_TRUE(seams.console.keys.empty());
}

TEST_F(ConfigTest, AControlKeyTypedIntoANameIsWrittenAndReadAsABlank) {
  Open(true);
  Type("\rsunny\a\x1a\r\rada\r\r ");
  ReadConfiguration("ZENDRAL.CFG");
  EXPECT_FALSE(ConfigurationMissing);
  EXPECT_EQ(BbsName.find_first_of("\a\x1a"), std::string::npos) << BbsName;
  EXPECT_EQ(File().find_first_of("\a\x1a"), std::string::npos) << File();
}

TEST_F(ConfigTest, DeclinedOrUnwritableLeavesTheConfigurationMissing) {
  Open(true);
  Type("n");
  ReadConfiguration("ZENDRAL.CFG");
  EXPECT_TRUE(ConfigurationMissing);
  EXPECT_FALSE(std::filesystem::exists(dir.At("ZENDRAL.CFG")));

  // A directory stands where the file would go: said in one line, no loop.
  std::filesystem::create_directory(dir.At("ZENDRAL.CFG"));
  Open(true);
  seams.line.sent.clear();
  Type("\rBBS\r\rSysop\r\r");
  ReadConfiguration("ZENDRAL.CFG");
  EXPECT_TRUE(ConfigurationMissing);
  EXPECT_NE(seams.line.sent.find("Could not write 'ZENDRAL.CFG': "), std::string::npos);
  EXPECT_TRUE(seams.console.keys.empty());
}

TEST(ParseConfigurationTest, TakesTwoLinesOfANamesLength) {
  using namespace std::string_literals;
  const std::string longest(4096, 'x');
  struct Case {
    std::string bytes;
    bool reads;
    std::string bbs, sysop;
  } cases[] = {
      {"Sunny BBS\r\nAda\r\n", true, "Sunny BBS", "Ada"},
      {"Sunny BBS\nAda", true, "Sunny BBS", "Ada"},  // the last line may lack its end
      // Only LF ends a line; a lone CR, like every control byte, is made a blank.
      {"Sunny\rside\r\r\nAda\r\n", true, "Sunny side ", "Ada"},
      // Nothing the credits show may clear a caller's screen or end a file.
      {"Sunny\x1b[2J BBS\r\nAda\x1a\x07\t\x7f\x9b\x00!\r\n"s, true, "Sunny [2J BBS", "Ada      !"},
      {"Sunny BBS\r\n", false, "", ""},
      {"", false, "", ""},
      {longest + "\r\n" + longest + "\r\n", true, longest, longest},
      {longest + "x\r\nAda\r\n", false, "", ""},
      {"Sunny BBS\r\n" + longest + "x", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string bbs, sysop;
    ASSERT_EQ(ParseConfiguration(c.bytes, &bbs, &sysop), c.reads) << c.bytes.substr(0, 40);
    if (c.reads) {
      EXPECT_EQ(bbs, c.bbs);
      EXPECT_EQ(sysop, c.sysop);
    }
  }
}

}  // namespace

// Names given on the command line are written in the case given, and read
// back as the door reads its file; anything the dialog could not have taken
// writes nothing.
TEST(ConfigureDoorTest, NamesAreWrittenAsGivenOrRefused) {
  using namespace std::string_literals;
  struct Case {
    std::string bbs, sysop;
    std::string file;  // empty: refused
    std::string why;   // part of the refusal
  } cases[] = {
      {"The ACME BBS of Dr. McCoy", "Sy McCoy", "The ACME BBS of Dr. McCoy\r\nSy McCoy\r\n", ""},
      {"sunny side bbs", "ada lovelace", "sunny side bbs\r\nada lovelace\r\n", ""},
      {"o'neil's\tboard", "x\x1b[2Jy", "o'neil's board\r\nx [2Jy\r\n", ""},
      {"caf\xC3\xA9 \xE2\x95\x90", "\xC3\x89mile", "caf\x82 \xCD\r\n\x90mile\r\n", ""},  // UTF-8 to CP437
      {"caf\x82", "ada", "caf\x82\r\nada\r\n", ""},  // already CP437
      {"", "", "\r\n\r\n", ""},
      {std::string(60, 'b'), "ada", std::string(60, 'b') + "\r\nada\r\n", ""},
      {std::string(61, 'b'), "ada", "", "the BBS's name is 61 characters long; at most 60"},
      {"bbs", "\xE2\x82\xAC" "ada", "", "the sysop's name holds a character"},
  };
  for (const Case& c : cases) {
    ScratchDir dir(true);
    std::string bbs = c.bbs, sysop = c.sysop;
    const std::string why = ConfigureDoor(kConfigurationFile, &bbs, &sysop);
    std::string file;
    ReadFileBytes(dir.At("ZENDRAL.CFG"), 1000, &file);
    EXPECT_EQ(file, c.file) << c.bbs;
    if (c.file.empty()) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      continue;
    }
    EXPECT_EQ(why, "");
    std::string readBbs, readSysop;
    ASSERT_TRUE(ParseConfiguration(file, &readBbs, &readSysop));
    EXPECT_EQ(readBbs, bbs);
    EXPECT_EQ(readSysop, sysop);
    EXPECT_EQ(ConfigurationProblem(kConfigurationFile), "");
  }
}

TEST(ConfigureDoorTest, WhatKeepsTheFileFromBeingReadIsNamed) {
  ScratchDir dir(true);
  EXPECT_EQ(ConfigurationProblem(kConfigurationFile), "ZENDRAL.CFG is missing");
  dir.Write("zendral.cfg", "Only one line\r\n");
  EXPECT_EQ(ConfigurationProblem(kConfigurationFile), "zendral.cfg does not hold the two names");
  std::filesystem::remove(dir.At("zendral.cfg"));
  std::filesystem::create_directory(dir.At("ZENDRAL.CFG"));
  EXPECT_EQ(ConfigurationProblem(kConfigurationFile), "ZENDRAL.CFG is a directory, not a file");
  std::filesystem::remove(dir.At("ZENDRAL.CFG"));
  ASSERT_EQ(mkfifo(dir.At("ZENDRAL.CFG").c_str(), 0600), 0);
  EXPECT_EQ(ConfigurationProblem(kConfigurationFile), "ZENDRAL.CFG is a FIFO, not a file");
  std::filesystem::remove(dir.At("ZENDRAL.CFG"));
  std::filesystem::create_directory(dir.At("ZENDRAL.CFG"));
  // The same directory makes the command line's names unwritable: said, not hidden.
  std::string bbs = "BBS", sysop = "Ada";
  EXPECT_NE(ConfigureDoor(kConfigurationFile, &bbs, &sysop).find("cannot write ZENDRAL.CFG: "), std::string::npos);
}
