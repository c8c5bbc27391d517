/*
 * Runs TakeRloginCaller against a SessionInfo filled with known values and checks what it replaced
 * and what it left. Take does the setting up and the call for each test, always with a null line,
 * so no refusal text is sent. The tests cover a call without a drop file, one with it, and the
 * rules for names.
 */
#include "door/rlogin.h"

#include "door/dropfile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Holds a copy of SessionInfo, since the next Take overwrites the global one.
struct Outcome {
  bool taken;
  SessionInfoRecord info;
};

Outcome Take(const RloginHandshake& h, bool fromDropFile = false, int minutes = 60) {
  SessionInfo = SessionInfoRecord{};
  SessionInfo.UserName = "From The Drop File";
  SessionInfo.BaudText = "0 BAUD,N,8,1";
  // "2" is a value the function never writes itself, so finding it afterwards proves that the
  // field was left alone. The 45 minutes differ from the default of 60 for the same reason.
  SessionInfo.GraphicsText = "2";
  SessionInfo.MinutesText = "45";
  std::string why;
  const bool taken = TakeRloginCaller(h, fromDropFile, minutes, nullptr, &why);
  // Ties the two results together: a reason must be given on refusal and only then.
  EXPECT_EQ(taken, why.empty()) << why;
  return {taken, SessionInfo};
}

TEST(RloginCaller, NamesTheCallerAndMakesUpTheRest) {
  const Outcome o = Take({"Ada Lovelace", "ada", "ansi-bbs/38400"}, false, 90);
  ASSERT_TRUE(o.taken);
  EXPECT_EQ(o.info.UserName, "Ada Lovelace");
  EXPECT_EQ(o.info.BaudText, "38400 Baud");
  EXPECT_EQ(o.info.GraphicsText, "1");
  EXPECT_EQ(o.info.MinutesText, "90");
  // Only "dumb" is served plain text; an unknown type or none gets ANSI.
  EXPECT_EQ(Take({"Ada", "", "DUMB/9600"}).info.GraphicsText, "0");
  EXPECT_EQ(Take({"Ada", "", "syncterm"}).info.GraphicsText, "1");
  // With no speed in the terminal field, the preset baud text survives.
  EXPECT_EQ(Take({"Ada", "", ""}).info.BaudText, "0 BAUD,N,8,1");
  // A client that knows neither sends just the slash (ENiGMA's rlogin client).
  const Outcome slash = Take({"Ada", "Ada", "/"});
  EXPECT_EQ(slash.info.GraphicsText, "1");
  EXPECT_EQ(slash.info.BaudText, "0 BAUD,N,8,1");
}

TEST(RloginCaller, ADropFileGivesAllButTheName) {
  // The terminal field would give "0" for graphics and 300 for the speed if it were used, so the
  // presets checked below show that it is ignored.
  const Outcome o = Take({"Ada Lovelace", "", "dumb/300"}, true);
  ASSERT_TRUE(o.taken);
  EXPECT_EQ(o.info.UserName, "Ada Lovelace");
  EXPECT_EQ(o.info.BaudText, "0 BAUD,N,8,1");
  EXPECT_EQ(o.info.GraphicsText, "2");
  EXPECT_EQ(o.info.MinutesText, "45");
}

TEST(RloginCaller, TheNameRules) {
  struct Case {
    RloginHandshake h;
    bool taken;
    std::string name;
  } cases[] = {
      {{"", "Grace Hopper", "ansi"}, true, "Grace Hopper"},  // the name sent as the server user
      {{"  ", "Grace Hopper", "ansi"}, true, "Grace Hopper"},
      {{"Ada\tLovelace", "", "ansi"}, true, "Ada\tLovelace"},  // a tab is allowed, as in drop files
      {{"", "", "ansi"}, false, ""},
      {{" ", "\t", "ansi"}, false, ""},
      {{"Ada\x1b[2J", "", "ansi"}, false, ""},
      {{"", "Ada\r\n", "ansi"}, false, ""},
  };
  for (const Case& c : cases) {
    const Outcome o = Take(c.h);
    EXPECT_EQ(o.taken, c.taken) << c.h.clientUser << "/" << c.h.serverUser;
    // A refused name must leave the preset one standing.
    EXPECT_EQ(o.info.UserName, c.taken ? c.name : "From The Drop File");
  }
}

}  // namespace
