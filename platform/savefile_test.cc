#include "platform/savefile.h"

#include "platform/files.h"
#include "testsupport/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(SaveFileTest, ReplacesWholeOrLeavesTheOldFile) {
  ScratchDir dir;
  std::string path = dir.At("ZENDRAL.CFG"), why, bytes;
  dir.Write("ZENDRAL.CFG", "old\r\n");
  ASSERT_TRUE(SaveFile(path, "new\r\nlines\r\n", &why)) << why;
  ASSERT_TRUE(ReadFileBytes(path, 100, &bytes));
  EXPECT_EQ(bytes, "new\r\nlines\r\n");

  // A directory where the file should go: the rename fails, nothing is lost
  // and no temporary file is left behind.
  std::filesystem::create_directory(dir.At("BUSY"));
  dir.Write("BUSY/keep", "x");
  EXPECT_FALSE(SaveFile(dir.At("BUSY"), "data", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir.At("BUSY")));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1) << "only ZENDRAL.CFG";

  // A directory that does not exist: the temporary file cannot be made.
  EXPECT_FALSE(SaveFile(dir.At("no/such/dir/file"), "data", &why));
}
