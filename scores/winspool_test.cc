// The folder wins wait in: what a spool file must hold to be filed, and where
// the folder is used at all.

#include "scores/winspool.h"

#include "door/dropfile.h"
#include "door/session.h"
#include "door/timecheck.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "scores/besttimes.h"
#include "scores/screenfiles.h"
#include "scores/timetext.h"
#include "testsupport/fakes.h"
#include "testsupport/scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<BestTime>;

const BestTime kBo{"Bo", " 0:00:50"}, kCy{"Cy", " 0:00:30"};
constexpr uid_t kNobody = 65534;

std::string DataFile(Entries entries) {
  entries.resize(kBestTimesCount, BestTime{"Mr. NoBody", "99:59:59"});
  std::string bytes;
  for (const BestTime& e : entries) bytes += e.Name + "\r\n" + e.Time + "\r\n";
  return bytes;
}

std::set<std::string> FilesIn(const std::string& path) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.insert(entry.path().filename());
  return names;
}

std::string Read(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(path, 1 << 20, &bytes)) << path;
  return bytes;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class WinSpoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DoorSessionReset();
    TimeCheckReset();
    ClearScreenBuffer(VideoMemory(), 7);
    BestTimesReset();
    SessionInfo = SessionInfoRecord{};
  }
  void TearDown() override { BestTimesReset(); }

  // A door's start (or its return to the menu) and a game won by Cy, as the
  // play loop reports it.
  void StartAndWin() {
    LoadBestTimes(WriteBestTimesScreens);
    SessionInfo.UserName = kCy.Name;
    UpdateBestTimesAndScreens(HoursOf(kCy.Time), MinutesOf(kCy.Time), SecondsOf(kCy.Time));
  }

  FakeSeams seams;
  ScratchDir dir{true};
};

// Only what a door writes is filed: a time in any other form would rank as a
// game nobody played, and a file of more lines, or a link, is not one a door
// wrote. Such a file is kept aside like any other that does not read. A blank
// name is one a door does write (a drop file may give one) and is filed as
// it is.
TEST_F(WinSpoolTest, OnlyAWinAsADoorWritesItIsFiled) {
  const std::string extra = SpoolFileBytes("Eve", " 0:00:10");
  const struct {
    const char* what;
    std::string bytes;  // of 2.WIN, between Bo's win in 1.WIN and Cy's in 3.WIN
    Entries filed;      // the list after the filing; empty: 2.WIN is kept aside
    bool link = false;  // 2.WIN is a link to a file of these bytes outside the folder
  } cases[] = {
      {"a negative time", SpoolFileBytes("Eve", "-1:-1:-1"), {}},
      {"minutes past 59", SpoolFileBytes("Eve", " 0:75:00"), {}},
      {"seconds past 59", SpoolFileBytes("Eve", " 0:00:60"), {}},
      {"hours of three digits", SpoolFileBytes("Eve", "100:00:00"), {}},
      {"a signed hour", SpoolFileBytes("Eve", "+1:00:00"), {}},
      {"a fraction", SpoolFileBytes("Eve", " 0:00:.5"), {}},
      {"no digits", SpoolFileBytes("Eve", "  :  :  "), {}},
      {"more after the time", SpoolFileBytes("Eve", " 0:00:10 or so"), {}},
      {"two fields", SpoolFileBytes("Eve", " 0:10"), {}},
      {"a line more", extra + "Eve\r\n", {}},
      {"an empty line more", extra + "\r\n", {}},
      {"a link to a win", extra, {}, true},
      {"hours zero-padded", SpoolFileBytes("Eve", "05:04:03"), {kCy, kBo, {"Eve", "05:04:03"}}},
      {"the longest time the list holds", SpoolFileBytes("Eve", "99:59:58"), {kCy, kBo, {"Eve", "99:59:58"}}},
      {"a blank name", SpoolFileBytes("", " 0:00:10"), {{"", " 0:00:10"}, kCy, kBo}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Clear();
    ASSERT_EQ(DeliverWin({"1.WIN", kBo.Name, kBo.Time}), 0);
    if (c.link) {
      dir.Write("win elsewhere", c.bytes);
      fs::create_symlink("../win elsewhere", dir.At("ZENDRAL.WIN/2.WIN"));
    } else {
      dir.Write("ZENDRAL.WIN/2.WIN", c.bytes);
    }
    ASSERT_EQ(DeliverWin({"3.WIN", kCy.Name, kCy.Time}), 0);
    BestTimesReset();
    LoadBestTimes(WriteBestTimesScreens);
    const bool aside = c.filed.empty();
    EXPECT_EQ(Read(dir.At("ZENDRAL.DAT")), DataFile(aside ? Entries{kCy, kBo} : c.filed));
    EXPECT_EQ(FilesIn(dir.At("ZENDRAL.WIN")), aside ? std::set<std::string>{"2.WIN.bad"} : std::set<std::string>{});
  }
}

// The folder is found by its name in the door directory. Where anyone else
// could have put something of their own under that name, the door neither
// writes its win there nor renames or removes what it finds: the win goes
// straight into the list, and standard error says why, once.
TEST_F(WinSpoolTest, TheFolderIsUsedOnlyWhereNoOtherUserCouldStandInForIt) {
  const bool root = geteuid() == 0;
  const auto folder = [&] {
    fs::create_directory(dir.At("ZENDRAL.WIN"));
    return dir.At("ZENDRAL.WIN");
  };
  const auto othersFolder = [&] {
    const std::string place = folder();
    EXPECT_EQ(chown(place.c_str(), kNobody, kNobody), 0);
    return place;
  };
  const auto doorDirectory = [&](mode_t mode, uid_t owner) {
    EXPECT_EQ(chmod(dir.path().c_str(), mode), 0);
    if (root) {
      EXPECT_EQ(chown(dir.path().c_str(), owner, 0), 0);
    }
  };
  const struct {
    const char* what;
    bool needsRoot;                      // the case is that of a door run as root
    bool asNobody;                       // the door runs as another user than the folder's
    std::function<std::string()> plant;  // makes what stands under the folder's name; where it leads
    const char* refusal;                 // said on standard error; "" when the folder is used
  } cases[] = {
      {"the door's own folder", false, false, folder, ""},
      {"a link to a folder of someone's choice", false, false,
       [&] {
         fs::create_directory(dir.At("elsewhere"));
         fs::create_directory_symlink("elsewhere", dir.At("ZENDRAL.WIN"));
         return dir.At("elsewhere");
       },
       "ZENDRAL.WIN is a symbolic link, which the door never follows"},
      {"root's folder in a sticky directory open to all", true, false,
       [&] { doorDirectory(01777, 0); return folder(); }, ""},
      {"another user's folder in a sticky directory open to all", true, false,
       [&] { doorDirectory(01777, 0); return othersFolder(); },
       "ZENDRAL.WIN belongs to nobody, and a door run as root does not use a folder another user could replace: "
       "run the door as nobody"},
      {"root's folder where others may rename it", true, false,
       [&] { doorDirectory(0777, 0); return folder(); },
       "ZENDRAL.WIN is in a directory that lets other users rename what is in it (it has no sticky bit)"},
      {"root's folder in another user's directory", true, false,
       [&] { doorDirectory(0755, kNobody); return folder(); },
       "ZENDRAL.WIN is in a directory of nobody, who may put another folder in its place"},
      {"a node of another user sharing the folder", true, true,
       [&] {
         doorDirectory(01777, 0);
         const std::string place = folder();
         EXPECT_EQ(chmod(place.c_str(), 0777), 0);
         return place;
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue;  // no other user to be
    doorDirectory(0700, 0);
    dir.Clear();
    const std::string place = c.plant();
    const std::string bo = SpoolFileBytes(kBo.Name, kBo.Time);
    const fs::path inside = fs::path(place).lexically_relative(dir.path());
    dir.Write((inside / "1.WIN").string(), bo);
    dir.Write((inside / "2.WIN").string(), "not a win\r\n");

    BestTimesReset();
    testing::internal::CaptureStderr();
    if (c.asNobody) {
      const pid_t child = fork();
      if (child == 0) {
        if (setegid(kNobody) != 0 || seteuid(kNobody) != 0) _exit(2);
        StartAndWin();
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      StartAndWin();
      SayWinSpoolRefusal();  // as a door says it at its start
      StartAndWin();
      SayWinSpoolRefusal();  // and at its end
    }
    const std::string said = testing::internal::GetCapturedStderr();

    if (*c.refusal == '\0') {
      EXPECT_EQ(Read(dir.At("ZENDRAL.DAT")), DataFile(c.asNobody ? Entries{kCy, kBo} : Entries{kCy, kCy, kBo}));
      EXPECT_EQ(FilesIn(place), std::set<std::string>{"2.WIN.bad"});
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(Read(dir.At("ZENDRAL.DAT")), DataFile({kCy, kCy}));
      EXPECT_EQ(FilesIn(place), (std::set<std::string>{"1.WIN", "2.WIN"}));
      EXPECT_EQ(Read(place + "/1.WIN"), bo);
      EXPECT_EQ(Count(said, c.refusal), 1u) << said;
      EXPECT_EQ(Count(said, "zendral: in " + dir.path().string() + ", "), 1u) << said;
    }
  }
  doorDirectory(0700, 0);
}

}  // namespace
