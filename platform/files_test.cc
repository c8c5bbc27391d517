/*
 * Checks file look-ups and whole-file reads against real files in a scratch directory, and the
 * wildcard matcher by itself on plain strings. The fixture lays out the same small tree before
 * each file test, with names that differ only in case and directories among the files. The table
 * tests name the row that fails and go on to the next.
 */
#include "platform/files.h"

#include "testsupport/scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>


#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// In *a against banana the star first gives way at the a in position 1, fails on the n after it,
// and is widened until the last a ends both strings.
TEST(FilesWildcard, MatchesLikeDos) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"DOOR.SYS", "door.sys", true},     {"door.sys", "DOOR.SYS", true},
      {"DOOR.SYS", "DOOR.SY", false},     {"DOOR.SY", "DOOR.SYS", false},
      {"DORINFO?.DEF", "DORINFO1.DEF", true}, {"DORINFO?.DEF", "DORINFO.DEF", false},
      {"DORINFO?.DEF", "DORINFO12.DEF", false}, {"*.DEF", "dorinfo1.def", true},
      {"*.DEF", "DORINFO1.DEF.BAK", false}, {"*", "", true},
      {"*", "anything", true},           {"", "", true},
      {"", "a", false},                  {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},        {"*a", "banana", true},
      {"**.SYS", "DOOR.SYS", true},      {"?*", "", false},
      {"*INFO.BBS", "CALLINFO.BBS", true}, {"\xe9*", "\xe9t\xe9", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // Exact and EXACT need a file system that tells case apart. Each file holds its own name,
    // which the read test compares with.
    for (const char* name : {"Door.Sys", "DORINFO1.DEF", "DORINFO2.DEF", "Exact", "EXACT", "sub/Inner.txt"})
      scratch_.Write(name, name);
    // Named like a drop file, so that even an exact spelling has to be turned down for its type.
    fs::create_directories(dir_ / "SFDOORS.DAT");
    fs::create_directories(dir_ / "NodeDir");
  }
  std::string At(const std::string& name) const { return scratch_.At(name); }
  ScratchDir scratch_;
  // Refers into scratch_, so it must stay declared after it.
  const fs::path& dir_ = scratch_.path();
};

TEST_F(Files, FindsExactlyOneRegularFile) {
  const struct {
    const char* path;
    const char* found;  // nullptr: not found
  } cases[] = {
      {"Door.Sys", "Door.Sys"},
      {"DOOR.SYS", "Door.Sys"},
      {"door.sys", "Door.Sys"},
      {"D*.SYS", "Door.Sys"},
      {"dorinfo1.*", "DORINFO1.DEF"},
      {"DORINFO?.DEF", nullptr},    // two match
      {"*.DEF", nullptr},
      {"Exact", "Exact"},           // the exact spelling beats its twin
      {"EXACT", "EXACT"},
      {"exact", nullptr},           // two match without case
      {"SFDOORS.DAT", nullptr},     // a directory
      {"sfdoors.dat", nullptr},
      {"Node*", nullptr},
      {"sub/INNER.TXT", "sub/Inner.txt"},
      {"SUB/Inner.txt", nullptr},   // directories are taken as given
      {"sub", nullptr},
      {"sub/", nullptr},
      {"MISSING.SYS", nullptr},
      {"nowhere/DOOR.SYS", nullptr},
  };
  for (const auto& c : cases) {
    std::string found;
    const bool ok = FindOneFile(At(c.path), &found);
    EXPECT_EQ(ok, c.found != nullptr) << c.path << " gave " << found;
    if (c.found && ok) {
      EXPECT_EQ(found, At(c.found)) << c.path;
    }
  }
  std::string found;
  EXPECT_FALSE(FindOneFile("", &found));
}

TEST_F(Files, RelativePathsLookInTheWorkingDirectory) {
  const fs::path home = fs::current_path();
  fs::current_path(dir_);
  std::string found;
  const bool ok = FindOneFile("door.sys", &found);
  // The working directory belongs to the whole process, so it is put back before an assertion can
  // leave the test.
  fs::current_path(home);
  ASSERT_TRUE(ok);
  EXPECT_EQ(found, "Door.Sys");
}

TEST_F(Files, ReadsAtMostTheLimit) {
  std::string bytes = "old";
  ASSERT_TRUE(ReadFileBytes(At("Door.Sys"), 1000, &bytes));
  EXPECT_EQ(bytes, "Door.Sys");
  // The file has 8 bytes: being cut at the limit counts as success.
  ASSERT_TRUE(ReadFileBytes(At("Door.Sys"), 4, &bytes));
  EXPECT_EQ(bytes, "Door");
  EXPECT_FALSE(ReadFileBytes(At("MISSING"), 10, &bytes));
  // A directory can be opened for reading; it is the type check on the open descriptor that
  // refuses it.
  EXPECT_FALSE(ReadFileBytes(At("NodeDir"), 10, &bytes));
  // A FIFO with no writer is refused at once, not waited on.
  ASSERT_EQ(mkfifo(At("ZENDRAL.CFG").c_str(), 0666), 0);
  EXPECT_FALSE(ReadFileBytes(At("ZENDRAL.CFG"), 10, &bytes));
  // Still the result of the last good read: the bytes are handed over only on success.
  EXPECT_EQ(bytes, "Door");
}

TEST_F(Files, ReadsFilesWhoseSizeSaysLess) {
  // /proc's files give a size of 0 and hold a few hundred bytes: the read
  // goes on past the size the file gave, up to the limit.
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes("/proc/self/status", 1 << 20, &bytes));
  EXPECT_EQ(bytes.rfind("Name:", 0), 0u);
  EXPECT_NE(bytes.find("\nPid:"), std::string::npos);
  std::string head;
  // From a size of 0 the buffer starts at 1 byte and doubles to 64, and the next doubling is
  // capped at 100.
  ASSERT_TRUE(ReadFileBytes("/proc/self/status", 100, &head));
  EXPECT_EQ(head, bytes.substr(0, 100));
}

}  // namespace
