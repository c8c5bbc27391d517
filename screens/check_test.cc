// --check's warning of a door directory on a file system with little room.

#include "screens/check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Hands RoomWarning made-up figures instead of asking a real disk, and compares the whole text, so
// a change of wording fails each row that warns.
TEST(RoomWarningTest, LittleRoomLeftIsWarnedOfWithWhatIsLeft) {
  // The wide type carries into products such as 100 * kGB, which no 32-bit integer holds.
  constexpr unsigned long long kMB = 1024 * 1024, kGB = 1024 * kMB;
  // 1 GB of 100 GB is 1 %, warned of though far above 10 MB; 9 MB of 100 MB is 9 %, so only the 10
  // MB floor catches it.
  const struct {
    const char* what;
    // Filled by position: bytes free, bytes in all, files free, files in all, read-only.
    FileSystemRoom room;
    std::string says;  // "" for no warning
  } cases[] = {
      {"room", {40 * kGB, 100 * kGB, 500000, 1000000, false}, ""},
      {"under 2 % of a large disk", {1 * kGB, 100 * kGB, 500000, 1000000, false}, "(1.0 GB free of 100.0 GB)"},
      {"under 10 MB of a small one", {9 * kMB, 100 * kMB, 500000, 1000000, false}, "(9.0 MB free of 100.0 MB)"},
      {"full", {0, 512 * 1024, 100000, 100000, false}, "(0 bytes free of 512.0 KB)"},
      {"files running out", {40 * kGB, 100 * kGB, 999, 1000000, false},
       "(room for 999 more files of 1000000)"},
      {"a file system that does not count files", {40 * kGB, 100 * kGB, 0, 0, false}, ""},
      {"read-only: a problem of its own", {0, 100 * kGB, 0, 1000, true}, ""},
  };
  for (const auto& c : cases) {
    const std::string warning = RoomWarning(c.room, "/srv/door");
    if (c.says.empty()) {
      EXPECT_EQ(warning, "") << c.what;
    } else {
      EXPECT_EQ(warning, "the file system of /srv/door is nearly full " + c.says +
                             ": a win the disk cannot take is lost when its door ends; make room there")
          << c.what;
    }
  }
}

}  // namespace
