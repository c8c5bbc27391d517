#include "platform/savefile.h"

#include "platform/files.h"
#include "testsupport/scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

TEST(SaveFileTest, ReplacesWholeOrLeavesTheOldFile) {
  ScratchDir dir;
  std::string path = dir.At("ZENDRAL.CFG"), bytes;
  dir.Write("ZENDRAL.CFG", "old\r\n");
  ASSERT_EQ(SaveDoorFile(path, "new\r\nlines\r\n"), 0);
  ASSERT_TRUE(ReadFileBytes(path, 100, &bytes));
  EXPECT_EQ(bytes, "new\r\nlines\r\n");

  // The file as the directory spells it is the one replaced, not joined by
  // a second under the door's spelling.
  dir.Write("Zendscrs.asc", "old");
  ASSERT_EQ(SaveDoorFile(dir.At("ZENDSCRS.ASC"), "new"), 0);
  ASSERT_TRUE(ReadFileBytes(dir.At("Zendscrs.asc"), 100, &bytes));
  EXPECT_EQ(bytes, "new");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.At("ZENDSCRS.ASC"))));

  // A directory where the file should go: the rename fails, nothing is lost
  // and no temporary file is left behind.
  std::filesystem::create_directory(dir.At("BUSY"));
  dir.Write("BUSY/keep", "x");
  EXPECT_NE(SaveDoorFile(dir.At("BUSY"), "data"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.At("BUSY")));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2) << "only ZENDRAL.CFG and Zendscrs.asc";

  // A directory that does not exist: the temporary file cannot be made.
  EXPECT_NE(SaveDoorFile(dir.At("no/such/dir/file"), "data"), 0);
}

namespace {

std::string Contents(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(path, 1 << 20, &bytes)) << path;
  return bytes;
}

struct Umask {
  explicit Umask(mode_t mask) : before(umask(mask)) {}
  ~Umask() { umask(before); }
  mode_t before;
};

}  // namespace

// Whatever another local user leaves under the temporary file's name, the
// save writes a file of its own there: a link is removed, never followed.
TEST(SaveFileTest, WhatStandsInTheTemporaryFilesPlaceIsReplacedNeverFollowed) {
  ScratchDir dir, elsewhere;
  const std::string victim = elsewhere.At("victim");
  struct Case {
    const char* what;
    std::function<void(const std::string& temp)> plant;
    std::string victimAfter;  // what `victim` must still hold; empty: it must not exist
  } cases[] = {
      {"a link to a file elsewhere",
       [&](const std::string& temp) {
         elsewhere.Write("victim", "not the door's");
         std::filesystem::create_symlink(victim, temp);
       },
       "not the door's"},
      {"a link to a file not yet there", [&](const std::string& temp) { std::filesystem::create_symlink(victim, temp); },
       ""},
      {"a file a killed door left", [&](const std::string& temp) { dir.Write(std::filesystem::path(temp).filename(), "half"); },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Clear();
    elsewhere.Clear();
    const std::string path = dir.At("ZENDRAL.DAT");
    dir.Write("ZENDRAL.DAT", "old");
    c.plant(TemporaryNameFor(path));
    ASSERT_EQ(SaveDoorFile(path, "new"), 0);

    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << "the data file is a file";
    EXPECT_EQ(Contents(path), "new");
    if (c.victimAfter.empty()) {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(victim)));
    } else {
      EXPECT_EQ(Contents(victim), c.victimAfter);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(TemporaryNameFor(path))));
  }
}

// A file's permissions carry over when it is replaced, a link's target's do not.
TEST(SaveFileTest, OnlyARegularFileHandsItsPermissionsOn) {
  ScratchDir dir;
  Umask mask(022);
  dir.Write("ZENDRAL.CFG", "old");
  chmod(dir.At("ZENDRAL.CFG").c_str(), 0640);
  dir.Write("setuid", "x");
  chmod(dir.At("setuid").c_str(), 04755);
  std::filesystem::create_symlink(dir.At("setuid"), dir.At("ZENDSCRS.ANS"));

  ASSERT_EQ(SaveDoorFile(dir.At("ZENDRAL.CFG"), "new"), 0);
  ASSERT_EQ(SaveDoorFile(dir.At("ZENDSCRS.ANS"), "new"), 0);
  struct stat st {};
  ASSERT_EQ(lstat(dir.At("ZENDRAL.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(lstat(dir.At("ZENDSCRS.ANS").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file's mode, not the link target's";
}

// Temporary files left by a process that is gone are removed; a live
// process's are kept, whoever it runs as. Run as an unprivileged user, for
// whom another user's process answers EPERM rather than being gone.
TEST(SaveFileTest, OnlyTheTemporariesOfProcessesThatAreGoneAreRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  constexpr uid_t kNobody = 65534;
  ScratchDir dir;
  ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
  const std::string gone = "ZENDRAL.DAT.999999991.TMP";     // no process has that id
  const std::string others = "ZENDRAL.DAT.1.TMP";            // init: root's, alive
  const std::string unrelated = "NOTES.TXT.999999991.TMP";   // not a door file's
  for (const std::string& name : {gone, others, unrelated}) dir.Write(name, "x");
  const pid_t child = fork();
  if (child == 0) {
    const bool dropped = setresgid(kNobody, kNobody, kNobody) == 0 && setresuid(kNobody, kNobody, kNobody) == 0;
    // Its own temporary file, of a process that is there and its own.
    const std::string own = "ZENDRAL.CFG." + std::to_string(getpid()) + ".TMP";
    const bool made = dropped && SaveDoorFile(dir.At("ZENDRAL.CFG"), "") == 0 &&
                      link(dir.At("ZENDRAL.CFG").c_str(), dir.At(own).c_str()) == 0;
    const int removed = made ? RemoveAbandonedTemporaries(dir.path().string(), {"ZENDRAL.DAT", "ZENDRAL.CFG"}) : -1;
    _exit(removed == 1 && std::filesystem::exists(dir.At(own)) ? 0 : 10 + removed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_FALSE(std::filesystem::exists(dir.At(gone)));
  EXPECT_TRUE(std::filesystem::exists(dir.At(others))) << "another user's live process keeps its file";
  EXPECT_TRUE(std::filesystem::exists(dir.At(unrelated)));
}
