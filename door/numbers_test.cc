/*
 * Checks both text helpers with tables of input and expected result, one row for each rule or edge
 * case.
 */
#include "door/numbers.h"

#include <gtest/gtest.h>

#include <string>

TEST(LeadingNumberTest, Cases) {
  // A tab or a plus sign is not skipped, so the digits after it are never reached and the result
  // is 0.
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

TEST(ProperNameTest, Cases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"ALPHA BETA", "Alpha Beta"},
      {"deLuca", "Deluca"},
      {"o'hara van-dyke jr.x", "O'Hara Van-Dyke Jr.X"},
      {"x", "X"},
      {"trailing-", "Trailing-"},
      {" lead", " Lead"},
      {"\x8e\x84LF", "\x8e\x84lf"},  // CP437 letters are left alone
  };
  for (Case c : cases) {
    // The function rewrites its argument, so it gets a copy; the result and the copy must both
    // match.
    std::string name = c.in;
    EXPECT_EQ(ProperName(name), c.out) << c.in;
    EXPECT_EQ(name, c.out);
  }
}
