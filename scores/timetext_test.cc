// Time texts as the clocks and the best-times table use them, including the
// short and odd texts a hand-edited best-times file may hold.

#include "scores/timetext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TimeTextTest, FieldsAreTakenByPositionAndJoinedAsTheyAre) {
  struct Case {
    std::string text, hours, minutes, seconds;
  } cases[] = {
      {"09:58:30", "09", "58", "30"},
      {" 1:00:05", " 1", "00", "05"},
      {"12:34:5", "12", "34", "5"},
      {"12:3", "12", "3", ""},
      {"12:", "12", "", ""},
      {"7", "7", "", ""},
      {"", "", "", ""},
      {"01:02:03 and more", "01", "02", "03"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HoursOf(c.text), c.hours) << '"' << c.text << '"';
    EXPECT_EQ(MinutesOf(c.text), c.minutes) << '"' << c.text << '"';
    EXPECT_EQ(SecondsOf(c.text), c.seconds) << '"' << c.text << '"';
  }
  EXPECT_EQ(JoinTime(" 0", "03", "35"), " 0:03:35");
  EXPECT_EQ(JoinTime("", "7", "xyz"), ":7:xyz") << "nothing added or checked";
}

TEST(TimeTextTest, SecondsAreReadFromEachFieldsLeadingNumber) {
  struct Case {
    std::string text;
    int32_t seconds;
  } cases[] = {
      {"00:00:00", 0},
      {" 0:05:23", 323},
      {"10:02:05", 36125},
      {"99:59:59", 359999},
      {"12:3", 43380},
      {"1", 3600},
      {"", 0},
      {"ab:cd:ef", 0},
      {" 5:x9: 7", 18007},  // a field that starts with no number counts 0
      {"-1:00:00", -3600},
      {"+2:00:00", 7200},
      {"1.:1.:1.", 3661},
      // Halves go to the even neighbour: 0.5 down to 0, and -59.5 down to
      // -60 where rounding half up would give -59.
      {"0:00:0.5", 0},
      {"00:00:.5", 0},
      {"00:-1:.5", -60},
      {".5:.5:.5", 1830},  // 1800 + 30 + 0.5
  };
  for (const Case& c : cases) EXPECT_EQ(TimeToSeconds(c.text), c.seconds) << '"' << c.text << '"';
}

}  // namespace
