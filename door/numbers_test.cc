#include "door/numbers.h"

#include <gtest/gtest.h>

TEST(LeadingNumberTest, Cases) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"", 0},          {"COM1", 0},     {" 45", 45},    {"  -12x", -12},    {"180", 180},
      {"-", 0},         {"1 2", 1},      {"\t5", 0},     {"+7", 0},          {"00042", 42},
      {"99999999999999", 2147483647},    {"-99999999999999", -2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << '"' << c.text << '"';
}
