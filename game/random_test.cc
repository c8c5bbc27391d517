#include "game/random.h"

#include <gtest/gtest.h>

TEST(RandomTest, SameSeedSameSequenceAndEveryDrawInRange) {
  SeedRandom(42000);
  double first[8];
  for (double& d : first) d = NextRandom();
  SeedRandom(42000);
  for (double d : first) EXPECT_EQ(NextRandom(), d);

  // Uniform enough for a scramble: each tenth of [0, 1) gets its share.
  SeedRandom(7);
  int buckets[10] = {};
  for (int i = 0; i < 100000; ++i) {
    double d = NextRandom();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
    ++buckets[static_cast<int>(d * 10)];
  }
  for (int count : buckets) EXPECT_NEAR(count, 10000, 500);
}
