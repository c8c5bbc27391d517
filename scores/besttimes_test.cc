// The best-times list and its data file: the first start, how a won game
// enters, damaged and cut-off files, a write that fails, and many nodes
// finishing games at the same moment.

#include "scores/besttimes.h"

#include "door/calllog.h"
#include "door/dropfile.h"
#include "door/session.h"
#include "door/timecheck.h"
#include "platform/files.h"
#include "platform/savefile.h"
#include "platform/screen.h"
#include "scores/screenfiles.h"
#include "scores/timetext.h"
#include "testsupport/fakes.h"
#include "testsupport/scratch.h"
#include "testsupport/test_door.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Entries = std::vector<BestTime>;

const BestTime kNobody{"Mr. NoBody", "99:59:59"};

// `entries` with placeholders after them up to ten.
Entries Padded(Entries entries) {
  entries.resize(kBestTimesCount, kNobody);
  return entries;
}

// The data file as the door must write it: name and time lines, CR LF each.
std::string DataFile(const Entries& entries) {
  std::string bytes;
  for (const BestTime& e : Padded(entries)) bytes += e.Name + "\r\n" + e.Time + "\r\n";
  return bytes;
}

std::string LfOnly(std::string bytes) {
  std::erase(bytes, '\r');
  return bytes;
}

std::string InMemory() { return DataFile(Entries(std::begin(BestTimes), std::end(BestTimes))); }

std::set<std::string> FilesIn(const std::string& path) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.insert(entry.path().filename());
  return names;
}
std::set<std::string> FilesIn(const ScratchDir& dir) { return FilesIn(dir.path()); }

class BestTimesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DoorSessionReset();
    TimeCheckReset();
    ClearScreenBuffer(VideoMemory(), 7);
    BestTimesReset();
    SessionInfo = SessionInfoRecord{};
  }
  void TearDown() override { BestTimesReset(); }

  std::string Read(const std::string& name) const {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(dir.At(name), 1 << 20, &bytes)) << name;
    return bytes;
  }
  // A game won by `name` in `time` ("hh:mm:ss"), as the play loop reports it.
  // Returns the rank it took.
  int Win(const std::string& name, const std::string& time) {
    SessionInfo.UserName = name;
    return UpdateBestTimesAndScreens(HoursOf(time), MinutesOf(time), SecondsOf(time));
  }
  std::string StatusRow() const { return ConsoleRow(VideoMemory(), 25); }

  FakeSeams seams;
  ScratchDir dir{true};
};

TEST_F(BestTimesTest, FirstStartCreatesPlaceholdersAndTheFirstWinTakesRankOne) {
  LoadBestTimes();
  EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile({}));
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"ZENDRAL.DAT", "ZENDRAL.LCK"})) << "no screens before a game";

  Win("Ada", " 0:05:23");
  EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile({{"Ada", " 0:05:23"}}));
  EXPECT_EQ(Read("ZENDSCRS.ASC"), BestTimesPlainScreen());
  EXPECT_EQ(Read("ZENDSCRS.ANS"), BestTimesAnsiScreen());
}

TEST_F(BestTimesTest, AWonGameEntersByOnePassFromTheBottom) {
  auto minutes = [](int m) {
    char time[16];
    std::snprintf(time, sizeof time, " 0:%02d:00", m);
    return BestTime{"m" + std::to_string(m), time};
  };
  const Entries ordered = {minutes(1), minutes(2), minutes(3), minutes(4), minutes(5),
                           minutes(6), minutes(7), minutes(8), minutes(9), minutes(10)};
  // As a sysop might leave the file after editing it by hand.
  const Entries shuffled = {minutes(5), minutes(1), minutes(9), minutes(3), minutes(8),
                            minutes(2), minutes(7), minutes(4), minutes(6), minutes(10)};
  struct Case {
    const char* what;
    Entries start;
    BestTime won;
    Entries want;
    int rank;  // where the new time landed; 0 for nowhere
  } cases[] = {
      {"equal to rank 10: stays out", ordered, {"New", " 0:10:00"}, ordered, 0},
      {"slower than rank 10: stays out", ordered, {"New", " 1:00:00"}, ordered, 0},
      {"equal to rank 2: lands below it",
       {minutes(1), minutes(2), minutes(3)},
       {"New", " 0:02:00"},
       {minutes(1), minutes(2), {"New", " 0:02:00"}, minutes(3)},
       3},
      {"fastest of a full list",
       ordered,
       {"New", " 0:00:59"},
       {{"New", " 0:00:59"}, minutes(1), minutes(2), minutes(3), minutes(4), minutes(5), minutes(6), minutes(7),
        minutes(8), minutes(9)},
       1},
      {"hand-edited: one pass carries the new time up, no more",
       shuffled,
       {"New", " 0:00:30"},
       {{"New", " 0:00:30"}, minutes(5), minutes(1), minutes(9), minutes(3), minutes(8), minutes(2), minutes(7),
        minutes(4), minutes(6)},
       1},
      {"hand-edited: the pass runs when the time stays out as well",
       shuffled,
       {"New", " 0:20:00"},
       {minutes(1), minutes(5), minutes(2), minutes(9), minutes(3), minutes(8), minutes(4), minutes(7), minutes(6),
        minutes(10)},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Clear();
    dir.Write("ZENDRAL.DAT", DataFile(c.start));
    LoadBestTimes();
    EXPECT_EQ(InMemory(), DataFile(c.start)) << "loaded as it is";

    EXPECT_EQ(Win(c.won.Name, c.won.Time), c.rank);
    EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile(c.want));
    EXPECT_EQ(InMemory(), DataFile(c.want));
    EXPECT_EQ(Read("ZENDSCRS.ASC"), BestTimesPlainScreen()) << "rewritten after every game";
  }
}

TEST_F(BestTimesTest, TheFileIsRewrittenWholeUnderItsOwnSpelling) {
  const Entries start = {{"A name far longer than the screens show", " 0:01:00"}, {"Bo", " 0:02:00"}};
  dir.Write("Zendral.Dat", DataFile(start) + "line 21\r\nline 22\r\n");
  LoadBestTimes();
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"Zendral.Dat", "ZENDRAL.LCK"}));

  // A line break in a name would shift every line after it; it is kept as blanks.
  Win("Cy\r\nDi", " 0:01:30");
  EXPECT_EQ(Read("Zendral.Dat"), DataFile({start[0], {"Cy  Di", " 0:01:30"}, start[1]}))
      << "long name whole, lines past the twentieth gone";
  EXPECT_EQ(FilesIn(dir),
            (std::set<std::string>{"Zendral.Dat", "ZENDRAL.LCK", "ZENDRAL.WIN", "ZENDSCRS.ANS", "ZENDSCRS.ASC"}));
}

// What reads is kept; where the file first goes wrong is told by its line,
// for the sysop to mend.
TEST_F(BestTimesTest, DamagedEntriesAreLeftOutAndPlaceholdersFillTheEnd) {
  const BestTime a{"Ann", " 0:01:00"}, b{"Bob", " 0:02:00"}, c{"Cat", "00:03:00"};
  const std::string good = DataFile({a, b, c});
  const std::string missing = " is missing: the list is twenty lines, a name and then its time for each of ten places";
  struct Case {
    const char* what;
    std::string bytes;
    std::string damage;  // "line N ...", empty for a whole file
    Entries want;
  } cases[] = {
      {"as the door writes it", good, "", {a, b, c}},
      {"LF line ends", LfOnly(good), "", {a, b, c}},
      {"last line without its end", good.substr(0, good.size() - 2), "", {a, b, c}},
      {"anything past line 20", good + std::string("junk\0\r\n", 7), "", {a, b, c}},
      {"names are free text", DataFile({{" \x1b\xB0 x ", " 0:01:00"}}), "", {{" \x1b\xB0 x ", " 0:01:00"}}},
      {"NUL in a name", DataFile({a, {std::string("B\0b", 3), " 0:02:00"}, c}), "line 3 (a name) holds a NUL byte",
       {a, c}},
      {"a time as a sysop typed it", DataFile({a, {"Bob", "0:02:00"}, c}), "", {a, {"Bob", "0:02:00"}, c}},
      {"a time with letters", DataFile({a, {"Bob", " 0:0x:00"}, c}), "", {a, {"Bob", " 0:0x:00"}, c}},
      {"a time without a digit", DataFile({a, {"Bob", "two min"}, c}), "line 4 (a time, hh:mm:ss) holds no digit",
       {a, c}},
      {"an empty time", DataFile({a, {"Bob", ""}, c}), "line 4 (a time, hh:mm:ss) holds no digit", {a, c}},
      {"NUL in a time", DataFile({a, {"Bob", std::string(" 0:02\0:00", 9)}, c}), "line 4 (a time) holds a NUL byte",
       {a, c}},
      {"an overlong name", DataFile({a, b, {std::string(5000, 'C'), "00:03:00"}}),
       "line 5 (a name) is longer than 4096 bytes", {a, b}},
      {"two faults: the first is told", DataFile({a, {"Bob", ""}, {std::string(5000, 'C'), "00:03:00"}}),
       "line 4 (a time, hh:mm:ss) holds no digit", {a}},
      {"a time cut with the file", good.substr(0, good.size() - 5), "line 20 (a time) is cut short where the file ends",
       {a, b, c}},
      {"nineteen lines", good.substr(0, good.size() - 10), "line 20" + missing, {a, b, c}},
      {"empty", "", "line 1" + missing, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BestTime table[kBestTimesCount];
    BestTimesDamage damage;
    EXPECT_EQ(ParseBestTimes(k.bytes, table, &damage), k.damage.empty());
    EXPECT_EQ(damage.line == 0 ? "" : "line " + std::to_string(damage.line) + " " + damage.fault, k.damage);
    EXPECT_EQ(DataFile(Entries(std::begin(table), std::end(table))), DataFile(k.want));
  }
}

TEST_F(BestTimesTest, ADamagedFileIsKeptAsItWasBeforeTheFirstRewrite) {
  const std::string damaged = DataFile({{"Ann", " 0:01:00"}, {"Bob", " 0:02:00"}}).substr(0, 60);
  dir.Write("ZENDRAL.DAT", damaged);
  LoadBestTimes();
  EXPECT_EQ(Read("ZENDRAL.DAT"), damaged) << "loading changes nothing";
  EXPECT_EQ(FilesIn(dir).count("ZENDRAL.BAD"), 0u);

  Win("Cy", " 0:03:00");
  EXPECT_EQ(Read("ZENDRAL.BAD"), damaged);
  EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile({{"Ann", " 0:01:00"}, {"Bob", " 0:02:00"}, {"Cy", " 0:03:00"}}));
  EXPECT_NE(StatusRow().find("ZENDRAL.BAD"), std::string::npos) << StatusRow();

  // A data file that is a link to a file elsewhere: ZENDRAL.BAD is a copy of
  // what the door read, not a second link to that file.
  ScratchDir elsewhere;
  elsewhere.Write("list", damaged);
  dir.Clear();
  std::filesystem::create_symlink(elsewhere.At("list"), dir.At("ZENDRAL.DAT"));
  LoadBestTimes();
  Win("Cy", " 0:03:00");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.At("ZENDRAL.BAD"))));
  EXPECT_EQ(Read("ZENDRAL.BAD"), damaged);
}

// Whatever length a crash or a full disk cut the file to, it loads, the
// entries that are whole are used and the cut-off file is kept.
TEST_F(BestTimesTest, AFileCutAtAnyLengthLoadsAndIsKept) {
  Entries entries;
  std::vector<size_t> timeEnds;  // where each entry's time text ends in the file
  std::string full;
  for (int i = 1; i <= kBestTimesCount; ++i) {
    entries.push_back({"Caller " + std::to_string(i), " 0:0" + std::to_string(i - 1) + ":00"});
    full += entries.back().Name + "\r\n" + entries.back().Time;
    timeEnds.push_back(full.size());
    full += "\r\n";
  }
  for (size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length));
    dir.Clear();
    const std::string cut = full.substr(0, length);
    dir.Write("ZENDRAL.DAT", cut);
    BestTimesReset();
    LoadBestTimes();
    const Entries whole(entries.begin(), entries.begin() + std::count_if(timeEnds.begin(), timeEnds.end(),
                                                                        [&](size_t end) { return end <= length; }));
    EXPECT_EQ(InMemory(), DataFile(whole));

    Win("Slow", "99:59:59");  // enters nowhere, but the file is rewritten
    EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile(whole));
    const bool damaged = length < full.size() - 2;
    ASSERT_EQ(FilesIn(dir).count("ZENDRAL.BAD"), damaged ? 1u : 0u);
    if (damaged) {
      EXPECT_EQ(Read("ZENDRAL.BAD"), cut);
    }
  }
}

TEST_F(BestTimesTest, AFailedWriteLeavesTheOldFileAndTheGameGoesOn) {
  const std::string good = DataFile({{"Ann", " 0:01:00"}, {"Bob", " 0:02:00"}});
  const std::string damaged = good.substr(0, 30);
  rlimit unlimited{};
  getrlimit(RLIMIT_FSIZE, &unlimited);
  struct Case {
    const char* what;
    std::string start;
    std::function<void()> breakIt, mendIt;
    std::string message;
  } cases[] = {
      {"the temporary file cannot be made", good,
       [&] { std::filesystem::create_directory(dir.At(TemporaryNameFor("ZENDRAL.DAT"))); }, [] {},
       "Could not save ZENDRAL.DAT: Is a directory"},
      {"the disk fills while writing", good,
       [&] {
         // Writes past 175 bytes fail as on a full disk; the signal that would
         // come with them is not what a full disk sends.
         signal(SIGXFSZ, SIG_IGN);
         rlimit small = unlimited;
         small.rlim_cur = 175;  // room for the win's own small files and the filing note (160), not the list (198)
         setrlimit(RLIMIT_FSIZE, &small);
       },
       [&] {
         setrlimit(RLIMIT_FSIZE, &unlimited);
         signal(SIGXFSZ, SIG_DFL);
       },
       "Could not save ZENDRAL.DAT: File too large"},
      {"the damaged file's copy cannot be made", damaged,
       [&] { std::filesystem::create_directory(dir.At(TemporaryNameFor("ZENDRAL.BAD"))); }, [] {},
       "Could not save ZENDRAL.BAD: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Clear();
    dir.Write("ZENDRAL.DAT", c.start);
    LoadBestTimes();
    c.breakIt();
    Win("Cy", " 0:00:30");
    c.mendIt();

    EXPECT_EQ(Read("ZENDRAL.DAT"), c.start);
    EXPECT_NE(StatusRow().find(c.message), std::string::npos) << StatusRow();
    for (const std::string& name : FilesIn(dir)) {
      const bool leftOver = std::filesystem::is_regular_file(dir.At(name)) && name.ends_with(".TMP");
      EXPECT_FALSE(leftOver) << name;
    }
    EXPECT_EQ(BestTimes[0].Name, "Cy") << "the session goes on with the game entered";
  }
}

// Thirty-two nodes finish a game at the same moment: none waits for another,
// every result is shown at once and kept, and the next door to start files
// what is still waiting.
TEST_F(BestTimesTest, NodesFinishingTogetherAllKeepTheirResults) {
  Entries all = {{"Old 1", " 0:00:40"}, {"Old 2", " 0:20:00"}, {"Old 3", " 2:00:00"}};
  dir.Write("ZENDRAL.DAT", DataFile(all));
  LoadBestTimes();

  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> nodes;
  for (int node = 0; node < 32; ++node) {
    const int seconds = 30 + node * 37;
    char time[16];
    std::snprintf(time, sizeof time, "%2d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    all.push_back({"Node " + std::to_string(node), time});
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char ignored;
      while (read(go[0], &ignored, 1) < 0 && errno == EINTR) {
      }
      Win(all.back().Name, all.back().Time);
      _exit(0);
    }
    nodes.push_back(pid);
  }
  close(go[0]);
  close(go[1]);  // every node starts now
  for (pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::stable_sort(all.begin(), all.end(),
                   [](const BestTime& x, const BestTime& y) { return TimeToSeconds(x.Time) < TimeToSeconds(y.Time); });
  const Entries best(all.begin(), all.begin() + kBestTimesCount);
  BestTime shown[kBestTimesCount];
  ASSERT_TRUE(ParseBestTimes(Read("ZENDRAL.DAT"), shown));
  MergeWaitingWins(shown);
  EXPECT_EQ(DataFile(Entries(std::begin(shown), std::end(shown))), DataFile(best)) << "filed or waiting, all shown";

  LoadBestTimes(WriteBestTimesScreens);
  EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile(best));
  EXPECT_EQ(Read("ZENDSCRS.ASC"), BestTimesPlainScreen());
  EXPECT_EQ(FilesIn(dir),
            (std::set<std::string>{"ZENDRAL.DAT", "ZENDRAL.LCK", "ZENDRAL.WIN", "ZENDSCRS.ANS", "ZENDSCRS.ASC"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.At("ZENDRAL.WIN")));
}

// A sysop's hand-edited times are read field by field as the list compares
// them, and stay as they were typed; the file is not damaged by them.
TEST_F(BestTimesTest, HandEditedTimesAreRankedByTheirNumbersAndKeptAsTyped) {
  const Entries edited = {{"Ann", "0:05:23"}, {"Bob", " 0: 5:23"}, {"Cat", "1:2:3"}};
  EXPECT_EQ(TimeToSeconds("0:05:23"), 303);
  EXPECT_EQ(TimeToSeconds(" 0: 5:23"), 323);
  dir.Write("ZENDRAL.DAT", DataFile(edited));
  LoadBestTimes();
  EXPECT_EQ(InMemory(), DataFile(edited));

  EXPECT_EQ(Win("New", " 0:05:10"), 2) << "310 s: after 303 s, before 323 s";
  EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile({edited[0], {"New", " 0:05:10"}, edited[1], edited[2]}));
  EXPECT_EQ(FilesIn(dir).count("ZENDRAL.BAD"), 0u);
}

// Runs `body` in a child process that is killed after `seconds`, so that a
// wait that never ends fails the test instead of hanging it. Returns the
// child's exit code; failures in the child fail the test.
int InChild(const std::function<void()>& body, unsigned seconds = 20) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(seconds);
    body();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "hung: killed by signal " << WTERMSIG(status);
  if (!WIFEXITED(status)) return -1;
  EXPECT_NE(WEXITSTATUS(status), 1) << "failures in the child, above";
  return WEXITSTATUS(status);
}

constexpr int kSkipped = 77;

// Another process (another open file) holds the lock throughout: nothing
// waits for it, the wins wait in their folder, shown and ranked as they will
// be filed; once it is let go, the next wait for a key files them.
TEST_F(BestTimesTest, ALockHeldElsewhereDelaysOnlyTheFiling) {
  const Entries start = {{"Ann", " 0:01:00"}};
  dir.Write("ZENDRAL.DAT", DataFile(start));
  const int other = open(dir.At("ZENDRAL.LCK").c_str(), O_RDONLY | O_CREAT, 0666);
  ASSERT_EQ(flock(other, LOCK_EX), 0);

  LoadBestTimes(WriteBestTimesScreens);
  EXPECT_EQ(InMemory(), DataFile(start));
  EXPECT_EQ(Win("Cy", " 0:01:00"), 2) << "an equal time ranks below the one filed before it";
  EXPECT_EQ(Win("Di", " 0:00:20"), 1);
  const Entries want = {{"Di", " 0:00:20"}, {"Ann", " 0:01:00"}, {"Cy", " 0:01:00"}};
  EXPECT_EQ(InMemory(), DataFile(want));
  EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile(start)) << "the list is not touched without the lock";
  std::string shown;
  ASSERT_TRUE(UnfiledBestTimesScreen(&shown));
  EXPECT_EQ(shown, BestTimesAnsiScreen());
  FileWaitingWins(WriteBestTimesScreens);
  EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile(start));

  close(other);
  FileWaitingWins(WriteBestTimesScreens);
  EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile(want));
  EXPECT_EQ(Read("ZENDSCRS.ANS"), shown);
  EXPECT_FALSE(UnfiledBestTimesScreen(&shown));
  EXPECT_TRUE(std::filesystem::is_empty(dir.At("ZENDRAL.WIN")));
  EXPECT_EQ(StatusRow().find("lock"), std::string::npos) << StatusRow();
}

// A lock file that is not a plain file of the door's own is not used: it
// neither hangs the door nor leads it elsewhere, and wins wait in their
// folder. A new one is the group's.
TEST_F(BestTimesTest, TheLockFileIsAPlainFileOrNotUsedAtAll) {
  ScratchDir elsewhere;
  struct Case {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(dir.At("ZENDRAL.LCK").c_str(), 0666), 0); }},
      {"a link to a file elsewhere",
       [&] { std::filesystem::create_symlink(elsewhere.At("victim"), dir.At("ZENDRAL.LCK")); }},
      {"a directory", [&] { std::filesystem::create_directory(dir.At("ZENDRAL.LCK")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Clear();
    ClearScreenBuffer(VideoMemory(), 7);
    dir.Write("ZENDRAL.DAT", DataFile({{"Ann", " 0:01:00"}}));
    c.plant();
    InChild([&] {
      LoadBestTimes();
      EXPECT_EQ(InMemory(), DataFile({{"Ann", " 0:01:00"}}));
      EXPECT_NE(StatusRow().find("wins wait in ZENDRAL.WIN"), std::string::npos) << StatusRow();
      EXPECT_EQ(Win("Cy", " 0:00:30"), 1);
      EXPECT_EQ(InMemory(), DataFile({{"Cy", " 0:00:30"}, {"Ann", " 0:01:00"}}));
      EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile({{"Ann", " 0:01:00"}}));
    }, 5);
    EXPECT_FALSE(std::filesystem::exists(elsewhere.At("victim")));
  }

  dir.Clear();
  const mode_t before = umask(0);
  LoadBestTimes();
  umask(before);
  struct stat st {};
  ASSERT_EQ(lstat(dir.At("ZENDRAL.LCK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// A door killed while saving leaves its temporary file; the next door to
// load removes those of its own files whose door is gone, and nothing else.
TEST_F(BestTimesTest, TemporaryFilesOfDoorsThatDiedAreRemovedAtLoad) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), live = std::to_string(getppid());
  const std::vector<std::string> removed = {
      "ZENDRAL.DAT." + dead + ".TMP", "zendscrs.ans." + dead + ".TMP", "ZENDSCRS.ASC." + dead + ".TMP",
      "ZENDRAL.BAD." + dead + ".TMP", "Zendral.Cfg." + dead + ".TMP", "ZENDRAL.BAK." + dead + ".TMP",
  };
  const std::vector<std::string> kept = {
      "ZENDRAL.DAT." + live + ".TMP",         "OTHER.DAT." + dead + ".TMP",  "ZENDRAL.DAT." + dead,
      "ZENDRAL.DAT." + dead + ".TMP.x",       "ZENDRAL.DAT.x" + dead + ".TMP", "ZENDRAL.DAT.0.TMP",
      "ZENDRAL.DAT.-" + dead + ".TMP",        "ZENDRAL.DAT.99999999999999999999.TMP", "ZENDRAL.DAT..TMP",
  };
  dir.Write("ZENDRAL.DAT", DataFile({{"Ann", " 0:01:00"}}));
  for (const std::string& name : removed) dir.Write(name, "half");
  for (const std::string& name : kept) dir.Write(name, "keep");
  std::filesystem::create_symlink(dir.At("ZENDRAL.DAT"), dir.At("ZENDRAL.BAK." + dead + ".TMP.link"));

  LoadBestTimes();
  const std::set<std::string> left = FilesIn(dir);
  for (const std::string& name : removed) EXPECT_EQ(left.count(name), 0u) << name;
  for (const std::string& name : kept) EXPECT_EQ(left.count(name), 1u) << name;
  EXPECT_EQ(InMemory(), DataFile({{"Ann", " 0:01:00"}}));
}

// A damaged file larger than the room left on the disk is kept as
// ZENDRAL.BAD all the same, and the next win is saved.
TEST_F(BestTimesTest, ADamagedFileIsKeptWithoutRoomForACopy) {
  const int code = InChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0 || chdir(dir.path().c_str()) != 0) {
      _exit(kSkipped);
    }
    const std::string damaged = std::string(150 * 1024, 'x') + "\r\n";  // one line, far too long
    dir.Write("ZENDRAL.DAT", damaged);
    LoadBestTimes();
    Win("Cy", " 0:00:30");
    EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile({{"Cy", " 0:00:30"}})) << StatusRow();
    EXPECT_EQ(Read("ZENDRAL.BAD").size(), damaged.size());
    EXPECT_TRUE(Read("ZENDRAL.BAD") == damaged);
    EXPECT_NE(StatusRow().find("kept as ZENDRAL.BAD"), std::string::npos) << StatusRow();
  });
  if (code == kSkipped) GTEST_SKIP() << "no tmpfs of this test's own can be mounted here";
}

// A win waiting in the folder, under a name that sorts by `order`.
void Spool(const std::string& order, const BestTime& win) {
  ASSERT_EQ(DeliverWin({order + ".WIN", win.Name, win.Time}), 0);
}

// Waiting wins are filed in the order they were won, each as a won game
// enters (an equal time below the one filed before it); what the door shows
// before the filing is the same list.
TEST_F(BestTimesTest, WaitingWinsAreShownAndFiledInTheOrderTheyWereWon) {
  const BestTime ann{"Ann", " 0:01:00"}, bob{"Bob", " 0:02:00"};
  struct Case {
    const char* what;
    Entries list;
    std::vector<std::pair<std::string, BestTime>> waiting;  // file order, win
    Entries want;
  } cases[] = {
      {"equal times: the earlier win above, the list's own entry above both",
       {ann},
       {{"2", {"Late", " 0:01:00"}}, {"1", {"Early", " 0:01:00"}}},
       {ann, {"Early", " 0:01:00"}, {"Late", " 0:01:00"}}},
      {"more wins than places: the slowest fall off",
       {ann, bob},
       {{"1", {"W1", " 0:00:10"}}, {"2", {"W2", " 0:03:00"}}, {"3", {"W3", " 0:00:05"}}, {"4", {"W4", " 0:04:00"}},
        {"5", {"W5", " 0:05:00"}}, {"6", {"W6", " 0:06:00"}}, {"7", {"W7", " 0:07:00"}}, {"8", {"W8", " 0:08:00"}},
        {"9", {"W9", " 0:09:00"}}},
       {{"W3", " 0:00:05"}, {"W1", " 0:00:10"}, ann, bob, {"W2", " 0:03:00"}, {"W4", " 0:04:00"},
        {"W5", " 0:05:00"}, {"W6", " 0:06:00"}, {"W7", " 0:07:00"}, {"W8", " 0:08:00"}}},
      {"no list yet", {}, {{"1", {"Cy", " 0:00:30"}}}, {{"Cy", " 0:00:30"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Clear();
    if (!c.list.empty()) dir.Write("ZENDRAL.DAT", DataFile(c.list));
    for (const auto& [order, win] : c.waiting) Spool(order, win);
    const int other = open(dir.At("ZENDRAL.LCK").c_str(), O_RDONLY | O_CREAT, 0666);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    LoadBestTimes(WriteBestTimesScreens);
    EXPECT_EQ(InMemory(), DataFile(c.want)) << "shown before the filing";
    BestTime listed[kBestTimesCount];
    ParseBestTimes(c.list.empty() ? DataFile({}) : Read("ZENDRAL.DAT"), listed);
    EXPECT_EQ(MergeWaitingWins(listed), static_cast<int>(c.waiting.size()));
    EXPECT_EQ(DataFile(Entries(std::begin(listed), std::end(listed))), DataFile(c.want));
    close(other);

    BestTimesReset();
    LoadBestTimes(WriteBestTimesScreens);
    EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile(c.want));
    EXPECT_EQ(Read("ZENDSCRS.ASC"), BestTimesPlainScreen());
    EXPECT_TRUE(std::filesystem::is_empty(dir.At("ZENDRAL.WIN")));
  }
}

// Wherever a door was killed, the next one to start finds the list and its
// screens agreeing and every win filed exactly once.
TEST_F(BestTimesTest, AfterAKillAnywhereTheNextDoorFilesEachWinOnce) {
  const Entries before = {{"Ann", " 0:01:00"}};
  const Entries after = {{"Cy", " 0:00:30"}, {"Ann", " 0:01:00"}};
  const auto oldScreens = [&] {
    std::copy(Padded(before).begin(), Padded(before).end(), BestTimes);
    WriteBestTimesScreens();
    for (const char* name : {"ZENDSCRS.ANS", "ZENDSCRS.ASC"}) {
      std::filesystem::last_write_time(dir.At(name), std::filesystem::file_time_type::clock::now() -
                                                         std::chrono::hours(1));
    }
  };
  const auto filingNoted = [&] {
    std::string list = DataFile(before);
    ASSERT_TRUE(NoteFiling(&list, DataFile(after), {"1.WIN"}));
  };
  struct Case {
    const char* what;
    std::function<void()> leave;  // the directory as the killed door left it, besides the waiting win
  } cases[] = {
      {"after the win was delivered", [&] { dir.Write("ZENDRAL.DAT", DataFile(before)); oldScreens(); }},
      {"after the filing was noted, before the list was replaced",
       [&] { dir.Write("ZENDRAL.DAT", DataFile(before)); oldScreens(); filingNoted(); }},
      {"after the list was replaced, before the screens",
       [&] { oldScreens(); filingNoted(); dir.Write("ZENDRAL.DAT", DataFile(after)); }},
      {"after the screens, before the win's file was removed",
       [&] {
         filingNoted();
         dir.Write("ZENDRAL.DAT", DataFile(after));
         std::copy(Padded(after).begin(), Padded(after).end(), BestTimes);
         WriteBestTimesScreens();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Clear();
    Spool("1", {"Cy", " 0:00:30"});
    c.leave();
    BestTimesReset();
    LoadBestTimes(WriteBestTimesScreens);
    EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile(after));
    EXPECT_EQ(InMemory(), DataFile(after));
    EXPECT_EQ(Read("ZENDSCRS.ANS"), BestTimesAnsiScreen());
    EXPECT_EQ(Read("ZENDSCRS.ASC"), BestTimesPlainScreen());
    EXPECT_TRUE(std::filesystem::is_empty(dir.At("ZENDRAL.WIN")));
  }
}

// A spool file that does not read is kept aside and said; it stops neither
// the filing nor the good wins beside it. What is read of one is bounded.
TEST_F(BestTimesTest, ASpoolFileThatDoesNotReadIsKeptAside) {
  const std::string good = SpoolFileBytes("Cy", " 0:00:30");
  struct Case {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"cut short", [&] { dir.Write("ZENDRAL.WIN/2.WIN", good.substr(0, good.size() - 1)); }},
      {"not a win", [&] { dir.Write("ZENDRAL.WIN/2.WIN", "hello\r\n"); }},
      {"a name too long", [&] {
         dir.Write("ZENDRAL.WIN/2.WIN", "ZENDRAL WIN\r\n" + std::string(5000, 'x') + "\r\n 0:00:01\r\n");
       }},
      {"endless", [&] { dir.Write("ZENDRAL.WIN/2.WIN", good + std::string(1 << 20, 'x')); }},
      {"a directory", [&] { std::filesystem::create_directory(dir.At("ZENDRAL.WIN/2.WIN")); }},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(dir.At("ZENDRAL.WIN/2.WIN").c_str(), 0666), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Clear();
    ClearScreenBuffer(VideoMemory(), 7);
    dir.Write("ZENDRAL.DAT", DataFile({{"Ann", " 0:01:00"}}));
    Spool("1", {"Bo", " 0:00:50"});
    c.plant();
    Spool("3", {"Cy", " 0:00:30"});
    BestTimesReset();
    LoadBestTimes(WriteBestTimesScreens);
    EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile({{"Cy", " 0:00:30"}, {"Bo", " 0:00:50"}, {"Ann", " 0:01:00"}}));
    EXPECT_EQ(FilesIn(dir.At("ZENDRAL.WIN")), (std::set<std::string>{"2.WIN.bad"}));
    EXPECT_NE(StatusRow().find("2.WIN did not read; kept aside as 2.WIN.bad"), std::string::npos) << StatusRow();
  }
}

}  // namespace

namespace {

std::vector<std::string> LogLines(const ScratchDir& dir) {
  std::string bytes;
  std::vector<std::string> lines;
  if (!ReadFileBytes(dir.At(kCallLogFile), 1 << 20, &bytes)) return lines;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find('\n', at);
    lines.push_back(bytes.substr(at, end - at));
    at = end == std::string::npos ? bytes.size() : end + 1;
  }
  return lines;
}

// The log's lines that say "won", from "pid N: " on.
std::vector<std::string> WonLines(const ScratchDir& dir) {
  std::vector<std::string> won;
  for (const std::string& line : LogLines(dir)) {
    const size_t at = line.find(" pid ");
    if (at != std::string::npos && line.find(": won in ", at) != std::string::npos) won.push_back(line.substr(at + 1));
  }
  return won;
}

std::string Pid() { return "pid " + std::to_string(getpid()) + ": "; }

// Takes every byte left on the file system of the working directory.
void FillDisk() {
  const int fd = open("FILLER", O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(fd, 0);
  static const std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
}

// A process id no process has: a child's, once it is gone.
long DeadPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace

// On a full disk a win goes neither into its folder nor into the list: it
// is kept in memory, and goes into the call log only once it is kept, with
// the rank it took then. A door that ends tries again for a while; a win it
// still cannot keep is logged as lost, with no rank, and named for standard
// error.
TEST_F(BestTimesTest, AWinTheDiskWillNotTakeIsLoggedOnceKeptOrAsLost) {
  const int code = InChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0 || chdir(dir.path().c_str()) != 0) {
      _exit(kSkipped);
    }
    OpenTestDoor(seams, {.name = "Ada Lovelace"});
    CallLogStart("socket");
    const BestTime ann{"Ann", " 0:01:00"};
    dir.Write("ZENDRAL.DAT", DataFile({ann}));
    LoadBestTimes(WriteBestTimesScreens);
    int waits = 0;
    const auto room = [&] { std::filesystem::remove(dir.At("FILLER")); };
    struct Case {
      const char* what;
      const char* time;
      std::function<void()> meanwhile;       // between the win and the door's end
      std::function<void(int)> atEachWait;   // while the door ends
      int waitsWanted;
      Entries listed;                        // the list afterwards, waiting wins entered
      std::string logged;                    // the win's line in the call log
    } cases[] = {
        {"room comes back before the next wait for a key", " 0:00:50",
         [&] {
           room();
           FileWaitingWins(WriteBestTimesScreens);
         },
         [&](int) { ++waits; }, 0, {{"Ada Lovelace", " 0:00:50"}, ann}, "won in  0:00:50; rank 1"},
        {"room comes back while the door ends", " 0:00:40", [] {},
         [&](int ms) {
           EXPECT_EQ(ms, 250);
           if (++waits == 2) room();
         },
         2, {{"Ada Lovelace", " 0:00:40"}, {"Ada Lovelace", " 0:00:50"}, ann}, "won in  0:00:40; rank 1"},
        {"no room ever", " 0:00:30", [] {}, [&](int) { ++waits; }, 4,
         {{"Ada Lovelace", " 0:00:40"}, {"Ada Lovelace", " 0:00:50"}, ann},
         "won in  0:00:30; lost, not saved: No space left on device"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const std::vector<std::string> before = WonLines(dir);
      waits = 0;
      FillDisk();
      EXPECT_EQ(Win("Ada Lovelace", c.time), 1) << "shown at once where it goes";
      EXPECT_NE(StatusRow().find("Could not save ZENDRAL.DAT: No space left on device"), std::string::npos)
          << StatusRow();
      EXPECT_EQ(WonLines(dir), before) << "nothing logged while it is on no disk";
      c.meanwhile();
      SaveWinsBeforeTheEnd(1000, 250, c.atEachWait, WriteBestTimesScreens);
      EXPECT_EQ(waits, c.waitsWanted);
      std::vector<std::string> want = before;
      want.push_back(Pid() + c.logged);
      EXPECT_EQ(WonLines(dir), want);
      room();
      BestTime shown[kBestTimesCount];
      ReadShownList(shown);
      EXPECT_EQ(DataFile(Entries(std::begin(shown), std::end(shown))), DataFile(c.listed));
      EXPECT_EQ(LostWinsReport().empty(), c.logged.find("lost") == std::string::npos) << LostWinsReport();
    }
    EXPECT_EQ(LostWinsReport(), "zendral: a win was lost, saved neither in " + dir.path().string() +
                                    "/ZENDRAL.WIN nor in the list (No space left on device): Ada Lovelace in  0:00:30\n");
    CloseTestDoor();
    CallLogReset();
  });
  if (code == kSkipped) GTEST_SKIP() << "no tmpfs of this test's own can be mounted here";
}

// Another door is filing, or was killed while filing, a win (Bea's) when
// this door wins: whatever step that filing stands at, this door logs the
// rank the list gives its win, and the list it shows has each win once.
TEST_F(BestTimesTest, AWinBesideAnotherDoorsFilingTakesTheRankTheListGivesIt) {
  const BestTime ann{"Ann", " 0:01:00"}, bea{"Bea", " 0:00:20"}, cy{"Cy", " 0:00:30"};
  const Entries before = {ann}, after = {bea, ann};
  const std::string other = "0000000000000000001-0000000001-000001.WIN";  // Bea's, made first
  struct Case {
    const char* what;
    bool noted, replaced, removed;  // the other filing's steps done: the note, the list, Bea's file
    Entries listed;                 // what ZENDRAL.DAT holds then
  } cases[] = {
      {"Bea's win waiting", false, false, false, before},
      {"the filing noted", true, false, false, before},
      {"the list replaced", true, true, false, after},
      {"Bea's file removed", true, true, true, after},
      {"the filing done", false, true, true, after},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Clear();
    BestTimesReset();
    OpenTestDoor(seams, {.name = "Cy"});
    CallLogStart("socket");
    dir.Write("ZENDRAL.DAT", DataFile(c.replaced ? after : before));
    if (!c.removed) {
      ASSERT_EQ(DeliverWin({other, bea.Name, bea.Time}), 0);
    }
    std::filesystem::create_directory(dir.At("ZENDRAL.WIN"));
    if (c.noted) {
      const std::string list = DataFile(before);
      ASSERT_TRUE(NoteFiling(&list, DataFile(after), {other}));
    }
    const int lock = open(dir.At("ZENDRAL.LCK").c_str(), O_RDONLY | O_CREAT, 0666);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);  // the other door holds it throughout

    EXPECT_EQ(Win(cy.Name, cy.Time), 2);
    EXPECT_EQ(WonLines(dir), std::vector<std::string>{Pid() + "won in  0:00:30; rank 2"});
    const std::string want = DataFile({bea, cy, ann});
    EXPECT_EQ(InMemory(), want);
    BestTime shown[kBestTimesCount];
    ReadShownList(shown);
    EXPECT_EQ(DataFile(Entries(std::begin(shown), std::end(shown))), want);
    std::string screen;
    ASSERT_TRUE(UnfiledBestTimesScreen(&screen));
    EXPECT_EQ(screen, BestTimesAnsiScreen());
    close(lock);
    CloseTestDoor();
    CallLogReset();
  }
}

// While one process files win after win, another reads the list with its
// waiting wins over and over: it never sees a win twice (the list replaced,
// its file not yet removed) nor misses one (the list read before it was
// replaced, the folder after the file went).
TEST_F(BestTimesTest, AReaderBesideFilingsSeesEachWinOnce) {
  dir.Write("ZENDRAL.DAT", DataFile({}));
  constexpr int kRounds = 300;
  const pid_t filer = fork();
  ASSERT_GE(filer, 0);
  if (filer == 0) {
    for (int round = 1; round <= kRounds; ++round) {
      char time[16];
      std::snprintf(time, sizeof time, "%2d:%02d:%02d", 0, (kRounds - round) / 60, (kRounds - round) % 60);
      if (DeliverWin({NewSpoolFileName(), "W" + std::to_string(round), time}) != 0) _exit(2);
      BestTimesReset();
      LoadBestTimes();  // files it under the lock
    }
    _exit(0);
  }
  int newest = 0, reads = 0;
  std::string fault;
  for (int status = 0; fault.empty();) {
    const bool done = waitpid(filer, &status, WNOHANG) == filer;
    BestTime shown[kBestTimesCount];
    ReadShownList(shown);
    ++reads;
    std::set<std::string> names;
    for (const BestTime& e : shown) {
      if (e.Name == kNobody.Name) continue;
      if (!names.insert(e.Name).second) fault = e.Name + " shown twice";
    }
    // Each win is faster than the last: the newest is at the top.
    const int top = shown[0].Name == kNobody.Name ? 0 : std::stoi(shown[0].Name.substr(1));
    if (top < newest) fault = "W" + std::to_string(newest) + " missing after it was shown";
    newest = std::max(newest, top);
    if (done) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      break;
    }
  }
  if (!fault.empty()) {
    kill(filer, SIGKILL);
    waitpid(filer, nullptr, 0);
  }
  EXPECT_EQ(fault, "") << "after " << reads << " reads";
  EXPECT_EQ(newest, kRounds);
}

// A door killed after its filing replaced the list and before it logged its
// win leaves the note naming it: whoever finishes the filing logs the win
// under the killed door's process id, once, as filed after its door ended;
// where the list was not yet replaced, the filing afresh logs it with the
// rank it takes then. A door still running logs its own.
TEST_F(BestTimesTest, AWinItsKilledDoorNeverLoggedIsLoggedByWhoeverFinishesTheFiling) {
  const BestTime ann{"Ann", " 0:01:00"}, bea{"Bea", " 0:00:20"}, cy{"Cy", " 0:00:30"};
  const long dead = DeadPid();
  const std::string beaFile = "0000000000000000001-" + std::to_string(dead) + "-000001.WIN";
  const std::string cyFile = "0000000000000000002-0000000001-000001.WIN";
  struct Case {
    const char* what;
    long pid;            // the noting door's
    bool spooled;        // Bea's win was in its folder (not in its door's memory alone)
    bool replaced;       // the list replaced
    bool fileLeft;       // Bea's spool file still there
    std::string logged;  // the line whoever finishes writes, "" for none
  } cases[] = {
      {"killed before logging", dead, true, true, true, "won in  0:00:20; rank 1; filed after its door ended"},
      {"killed before logging a win held in memory", dead, false, true, false,
       "won in  0:00:20; rank 1; filed after its door ended"},
      {"killed before the list was replaced: filed afresh, with Cy's win that came meanwhile", dead, true, false, true,
       "won in  0:00:20; rank 1; filed after its door ended"},
      {"killed before replacing a list with a win held in memory", dead, false, false, false,
       "won in  0:00:20; rank 1; filed after its door ended"},
      {"killed after logging, as its file went", dead, true, true, false, ""},
      {"its door still running", getppid(), true, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Clear();
    BestTimesReset();
    const std::string file = c.pid == dead ? beaFile : "0000000000000000001-" + std::to_string(c.pid) + "-000001.WIN";
    const std::string list = DataFile({ann});
    dir.Write("ZENDRAL.DAT", c.replaced ? DataFile({bea, ann}) : list);
    std::filesystem::create_directory(dir.At("ZENDRAL.WIN"));
    if (c.fileLeft) {
      ASSERT_EQ(DeliverWin({file, bea.Name, bea.Time}), 0);
    }
    ASSERT_TRUE(NoteFiling(&list, DataFile({bea, ann}), c.spooled ? std::vector<std::string>{file}
                                                                    : std::vector<std::string>{},
                           {{c.pid, file, 1, bea.Name, bea.Time}}));
    ASSERT_EQ(DeliverWin({cyFile, cy.Name, cy.Time}), 0);  // another win waiting meanwhile

    LoadBestTimes(WriteBestTimesScreens);
    EXPECT_EQ(Read("ZENDRAL.DAT"), DataFile({bea, cy, ann}));
    std::vector<std::string> want;
    if (!c.logged.empty()) want.push_back("pid " + std::to_string(c.pid) + ": " + c.logged);
    EXPECT_EQ(WonLines(dir), want);
    EXPECT_TRUE(std::filesystem::is_empty(dir.At("ZENDRAL.WIN")));
  }
}
