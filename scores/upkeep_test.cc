// The sysop's upkeep of the list: shown as text, emptied with a backup,
// under the lock the doors take.

#include "scores/upkeep.h"

#include "door/dropfile.h"
#include "door/session.h"
#include "platform/files.h"
#include "scores/besttimes.h"
#include "scores/screenfiles.h"
#include "scores/winspool.h"
#include "testsupport/scratch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Ten entries, each a name line and a time line ended by CRLF: two real times, then eight
// placeholders. Eve's name carries an escape sequence, so the listing has to turn a control byte
// into visible text.
constexpr const char* kTwoTimes =
    "Ada Lovelace\r\n 0:04:05\r\nEve\x1b[2J\r\n 1:00:00\r\n"
    "Mr. NoBody\r\n99:59:59\r\nMr. NoBody\r\n99:59:59\r\nMr. NoBody\r\n99:59:59\r\nMr. NoBody\r\n99:59:59\r\n"
    "Mr. NoBody\r\n99:59:59\r\nMr. NoBody\r\n99:59:59\r\nMr. NoBody\r\n99:59:59\r\nMr. NoBody\r\n99:59:59\r\n";

// Spelled out byte by byte rather than built from kBestTimesPlaceholder, so a change to that
// constant or to the file's layout makes the comparisons fail.
std::string Placeholders() {
  std::string bytes;
  for (int i = 0; i < kBestTimesCount; ++i) bytes += "Mr. NoBody\r\n99:59:59\r\n";
  return bytes;
}

class UpkeepTest : public ::testing::Test {
 protected:
  void TearDown() override {
    BestTimesReset();
    DoorSessionReset();
  }
  // EXPECT, not ASSERT: gtest's ASSERT macros return without a value and cannot stand in a
  // function that returns a string.
  std::string Read(const std::string& name) const {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(dir.At(name), 1 << 20, &bytes)) << name;
    return bytes;
  }
  // The screens a door writes for an ANSI caller over an empty list.
  static std::pair<std::string, std::string> EmptyListScreens() {
    // Overwrites the globals SessionInfo and BestTimes. The table is filled after StartupHandOver
    // and before the two screens are built from it.
    SessionInfo = SessionInfoRecord{};
    SessionInfo.GraphicsText = "1";
    StartupHandOver();
    for (BestTime& e : BestTimes) e = kBestTimesPlaceholder;
    return {BestTimesAnsiScreen(), BestTimesPlainScreen()};
  }

  ScratchDir dir{true};
};

TEST_F(UpkeepTest, TheListIsShownOneRankALineWithControlBytesMadeVisible) {
  std::string text, error;
  EXPECT_EQ(ListBestTimes(&text, &error), 1);
  EXPECT_NE(error.find("is no door directory"), std::string::npos) << error;
  dir.Write("ZENINTRO.ANS", "");
  error.clear();
  EXPECT_EQ(ListBestTimes(&text, &error), 1);
  EXPECT_NE(error.find("ZENDRAL.DAT not found"), std::string::npos) << error;

  dir.Write("zendral.dat", kTwoTimes);
  error.clear();
  EXPECT_EQ(ListBestTimes(&text, &error), 0) << error;
  EXPECT_EQ(text.rfind(" 1.  0:04:05  Ada Lovelace\n 2.  1:00:00  Eve^[[2J\n 3. 99:59:59  Mr. NoBody\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("\n10. 99:59:59  Mr. NoBody\n"), std::string::npos) << text;

  // A time is shown as safely as a name.
  std::string edited = kTwoTimes;
  edited.replace(edited.find(" 1:00:00"), 8, "\x1b[2J1:00");
  dir.Write("zendral.dat", edited);
  EXPECT_EQ(ListBestTimes(&text, &error), 0) << error;
  EXPECT_NE(text.find(" 2. ^[[2J1:00  Eve^[[2J\n"), std::string::npos) << text;

  dir.Write("zendral.dat", std::string(kTwoTimes).substr(0, 40));
  EXPECT_EQ(ListBestTimes(&text, &error), 1);
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_EQ(text.substr(0, 28), " 1.  0:04:05  Ada Lovelace\n ") << "what reads is still listed";
}

TEST_F(UpkeepTest, AResetKeepsTheOldListAndWritesBothScreens) {
  dir.Write("ZENDRAL.DAT", kTwoTimes);
  std::string text, error;
  EXPECT_EQ(ResetBestTimes(&text, &error), 0) << error;
  EXPECT_NE(text.find("ZENDRAL.BAK"), std::string::npos) << text;
  EXPECT_EQ(Read("ZENDRAL.BAK"), kTwoTimes);
  EXPECT_EQ(Read("ZENDRAL.DAT"), Placeholders());
  const auto [ansi, plain] = EmptyListScreens();
  EXPECT_EQ(Read("ZENDSCRS.ANS"), ansi);
  EXPECT_EQ(Read("ZENDSCRS.ASC"), plain);

  // Emptying an empty list keeps the backup of the last list that held times.
  EXPECT_EQ(ResetBestTimes(&text, &error), 0) << error;
  EXPECT_EQ(text.find("ZENDRAL.BAK"), std::string::npos) << text;
  EXPECT_EQ(Read("ZENDRAL.BAK"), kTwoTimes);

  // A folder with nothing of a door in it gets no list of its own.
  dir.Clear();
  EXPECT_EQ(ResetBestTimes(&text, &error), 1);
  EXPECT_NE(error.find("is no door directory"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "written outside a door directory";

  // A fresh door directory (its screens laid out): the list and its screens,
  // nothing to back up.
  dir.Write("Zendmenu.ans", "");
  error.clear();
  EXPECT_EQ(ResetBestTimes(&text, &error), 0) << error;
  EXPECT_EQ(Read("ZENDRAL.DAT"), Placeholders());
  EXPECT_EQ(Read("ZENDSCRS.ANS"), ansi);
  EXPECT_FALSE(std::filesystem::exists(dir.At("ZENDRAL.BAK")));
}

TEST_F(UpkeepTest, WithoutItsBackupTheListIsLeftAsItIs) {
  dir.Write("ZENDRAL.DAT", kTwoTimes);
  // A directory that already has the backup's name cannot give way to a plain file, so the copy
  // fails whatever user runs the test.
  std::filesystem::create_directory(dir.At("ZENDRAL.BAK"));
  std::string text, error;
  EXPECT_EQ(ResetBestTimes(&text, &error), 1);
  EXPECT_NE(error.find("cannot keep the old list as ZENDRAL.BAK"), std::string::npos) << error;
  EXPECT_EQ(Read("ZENDRAL.DAT"), kTwoTimes);
  EXPECT_FALSE(std::filesystem::exists(dir.At("ZENDSCRS.ANS")));
}

TEST_F(UpkeepTest, AResetWaitsForADoorThatHoldsTheLock) {
  dir.Write("ZENDRAL.DAT", kTwoTimes);
  // An flock lock belongs to the open file, not to the process. The reset opens the lock file for
  // itself, so this descriptor shuts it out even from a thread of the same program.
  const int door = open(dir.At("ZENDRAL.LCK").c_str(), O_RDONLY | O_CREAT, 0666);
  ASSERT_GE(door, 0);
  ASSERT_EQ(flock(door, LOCK_EX), 0);
  std::atomic<bool> done = false;
  int code = -1;
  std::thread reset([&] {
    std::string text, error;
    // A plain int will do: it is read only after join(), which orders the write before the read.
    code = ResetBestTimes(&text, &error);
    done = true;
  });
  // Long enough for a reset that ignored the lock to finish and show itself in `done`.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done) << "reset while a door held the lock";
  EXPECT_EQ(Read("ZENDRAL.DAT"), kTwoTimes);
  // Closing the only descriptor of this open file drops the lock, which lets the waiting thread go
  // on.
  close(door);
  reset.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Read("ZENDRAL.DAT"), Placeholders());
}

// A lock another process holds for good: the reset gives up after a few
// seconds, says so and changes nothing.
TEST_F(UpkeepTest, AResetGivesUpOnALockHeldThroughout) {
  dir.Write("ZENDRAL.DAT", kTwoTimes);
  const int door = open(dir.At("ZENDRAL.LCK").c_str(), O_RDONLY | O_CREAT, 0666);
  ASSERT_GE(door, 0);
  ASSERT_EQ(flock(door, LOCK_EX), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // If the reset hangs, SIGALRM ends the child, WIFEXITED is then false and the parent reports
    // it instead of waiting for ever.
    alarm(10);
    std::string text, error;
    const int code = ResetBestTimes(&text, &error);
    EXPECT_EQ(code, 1);
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    // The child's failed expectations stay in its own copy of gtest, so the exit code carries them
    // over. _exit runs no destructors, which leaves the scratch directory to the parent.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "hung or failed: " << status;
  close(door);
  EXPECT_EQ(Read("ZENDRAL.DAT"), kTwoTimes);
  EXPECT_FALSE(std::filesystem::exists(dir.At("ZENDRAL.BAK")));
  EXPECT_FALSE(std::filesystem::exists(dir.At("ZENDSCRS.ANS")));
}

// A damaged list is kept as it was; wins still waiting to be filed are
// listed where they will go, and a reset files them into the copy it keeps.
TEST_F(UpkeepTest, AResetKeepsADamagedListAndTheWinsThatWaited) {
  // Unlike an intact list of placeholders, this one gets a backup although it holds no real time:
  // the nine missing entries make it damaged.
  const std::string damaged = "Mr. NoBody\r\n99:59:59\r\n";  // nothing but a placeholder reads
  dir.Write("ZENDRAL.DAT", damaged);
  std::string text, error;
  EXPECT_EQ(ResetBestTimes(&text, &error), 0) << error;
  EXPECT_EQ(Read("ZENDRAL.BAK"), damaged);

  dir.Write("ZENDRAL.DAT", kTwoTimes);
  // Thirty seconds beats Ada's 0:04:05, so the waiting win must be listed first and push the
  // others down a rank.
  ASSERT_EQ(DeliverWin({"1.WIN", "Cy", " 0:00:30"}), 0);
  EXPECT_EQ(ListBestTimes(&text, &error), 0) << error;
  EXPECT_EQ(text.rfind(" 1.  0:00:30  Cy\n 2.  0:04:05  Ada Lovelace\n", 0), 0u) << text;

  EXPECT_EQ(ResetBestTimes(&text, &error), 0) << error;
  std::string kept = kTwoTimes;
  // The list stays at ten entries: Cy's goes in front and the last placeholder falls off the end.
  kept = "Cy\r\n 0:00:30\r\n" + kept.substr(0, kept.size() - std::string("Mr. NoBody\r\n99:59:59\r\n").size());
  EXPECT_EQ(Read("ZENDRAL.BAK"), kept);
  EXPECT_EQ(Read("ZENDRAL.DAT"), Placeholders());
  // The folder stays but the win's file is gone; left there, it would be filed again into the
  // emptied list.
  EXPECT_TRUE(std::filesystem::is_empty(dir.At("ZENDRAL.WIN")));
}

}  // namespace

namespace {

// A door killed at each step of a filing: `--scores` lists each win once,
// whether the list or the spool files hold it then, until the next door
// finishes the filing.
TEST_F(UpkeepTest, AfterADoorKilledMidFilingEachWinIsListedOnce) {
  const std::string before = Placeholders();
  std::string after = before;
  after.replace(0, std::strlen("Mr. NoBody\r\n99:59:59\r\n"), "Cy\r\n 0:00:30\r\n");
  const struct {
    const char* what;
    bool replaced, removed;  // the list replaced, the win's spool file removed
  } cases[] = {
      {"killed after the note", false, false},
      {"killed after the list was replaced", true, false},
      {"killed as it removed the spool file", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Clear();
    dir.Write("ZENDRAL.DAT", c.replaced ? after : before);
    std::filesystem::create_directory(dir.At("ZENDRAL.WIN"));
    if (!c.removed) {
      ASSERT_EQ(DeliverWin({"1.WIN", "Cy", " 0:00:30"}), 0);
    }
    ASSERT_TRUE(NoteFiling(&before, after, {"1.WIN"}));
    ASSERT_EQ(DeliverWin({"2.WIN", "Di", " 0:00:40"}), 0);
    std::string text, error;
    EXPECT_EQ(ListBestTimes(&text, &error), 0) << error;
    EXPECT_EQ(text.rfind(" 1.  0:00:30  Cy\n 2.  0:00:40  Di\n 3. 99:59:59  Mr. NoBody\n", 0), 0u) << text;
  }
}

}  // namespace
