// Screen files and the one-key prompt as the caller sees them on the fake
// line: pieces and lines, pause and stop keys, the More prompt, missing files.

#include "door/display.h"

#include "door/dropfile.h"
#include "door/keys.h"
#include "door/session.h"
#include "door/timecheck.h"
#include "doorio/callerout.h"
#include "doorio/output.h"
#include "platform/clock.h"
#include "serial/serial.h"
#include "testsupport/fakes.h"
#include "testsupport/test_door.h"
#include "testsupport/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The hints start with a form feed, which an ANSI caller gets as clear and home.
const std::string kStopHint = "\x1b[2J\x1b[HPress S to Stop or P to Pause\r\n\r\n";
const std::string kPauseHint = "\x1b[2J\x1b[HPress P to Pause\r\n\r\n";
const std::string kMore = "More Y/N ? ";
const std::string kMoreErase(12, '\b');
const std::string kNotFound = "\r\n\r\nData file not found.\r\n\r\n";

// The fake clock with a hook on every wait, for a key that arrives while
// nothing is sent (a pause).
class HookedClock final : public Clock {
 public:
  explicit HookedClock(FakeClock& inner) : inner_(inner) {}
  std::function<void()> onWait;
  uint32_t TickCount() override { return inner_.TickCount(); }
  TimeOfDay Now() override { return inner_.Now(); }
  void WaitForInputOrTick(const int* fds, int count, int ticks) override {
    inner_.WaitForInputOrTick(fds, count, ticks);
    if (onWait) onWait();
  }

 private:
  FakeClock& inner_;
};

std::string Lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "L" + std::to_string(i) + "\r\n";
  return text;
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seams.clock.ticks = 1000 * 18 + 5;
    OpenTestDoor(seams, {.name = "Ada Lovelace", .baud = "38400 Baud", .port = "1", .graphics = "1", .minutes = "180"});
    seams.line.onSend = [this](std::string_view bytes) {
      sends.emplace_back(bytes);
      if (onSend) onSend(bytes);
    };
    SetClock(&clock);
  }
  void TearDown() override { CloseTestDoor(); }
  uint32_t Second() const { return seams.clock.ticks / 18; }

  FakeSeams seams;
  HookedClock clock{seams.clock};
  ScratchDir scratch{true};
  std::vector<std::string> sends;                // each send to the caller, in order
  std::function<void(std::string_view)> onSend;   // sees each send after it is recorded
};

// Twelve-byte pieces on a line that holds output back or does not say; on one
// with room, pieces as large as the room, never smaller than twelve.
TEST_F(DisplayTest, RawFileGoesOutUnchangedAfterTheHintInPiecesTheLineCanTake) {
  const std::string bytes("\x1b[1;31mRed\r\n\0\x01Ztwelve!!!!", 25);
  scratch.Write("MENU.ANS", bytes);
  const struct {
    size_t room;
    std::vector<size_t> pieces;
    bool utf8 = false;  // a UTF-8 caller may need three bytes for one
  } cases[] = {
      {0, {12, 12, 1}},
      {5, {12, 12, 1}},
      {16, {16, 9}},
      {64 * 1024, {25}},
      {48, {16, 9}, true},
  };
  for (const auto& c : cases) {
    seams.line.room = c.room;
    CallerOutputReset(true, c.utf8);
    for (int pauseOnly : {0, 1}) {
      sends.clear();
      DoorShowFile("menu.ans", pauseOnly);
      std::vector<std::string> want = {pauseOnly ? kPauseHint : kStopHint};
      size_t at = 0;
      for (size_t n : c.pieces) {
        want.push_back(bytes.substr(at, n));
        at += n;
      }
      EXPECT_EQ(sends, want) << "room " << c.room << ", pauseOnly " << pauseOnly;
    }
  }
}

TEST_F(DisplayTest, StopKeyEndsOnlyTheStoppableFormsAfterTheCurrentPiece) {
  scratch.Write("screen.ans", std::string(36, '#'));
  scratch.Write("help.txt", "one\r\ntwo\r\nthree\r\n");
  const struct {
    bool paged;
    int pauseOnly;
    char key;
    bool local;
    bool stops;
  } cases[] = {
      {false, 0, 's', false, true}, {false, 0, 'S', true, true},   {true, 0, 's', false, true},
      {true, 0, 'S', true, true},   {false, 1, 's', false, false}, {false, 1, 'S', true, false},
      {true, 1, 's', false, false}, {false, 0, 'x', false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "paged " << c.paged << " pauseOnly " << c.pauseOnly << " key " << c.key
                                    << " local " << c.local);
    sends.clear();
    seams.line.purgedOutput = 0;
    onSend = [&](std::string_view) {
      if (sends.size() != 2) return;
      if (c.local)
        seams.console.keys.push_back(LocalKey{static_cast<uint8_t>(c.key), 0, false});
      else
        seams.line.incoming.push_back(c.key);
    };
    if (c.paged)
      DoorShowFilePaged("help.txt", c.pauseOnly);
    else
      DoorShowFile("screen.ans", c.pauseOnly);
    EXPECT_EQ(sends.size(), c.stops ? 2u : 4u);
    EXPECT_EQ(seams.line.purgedOutput, c.stops ? 1 : 0) << "a stop drops what the line still holds";
    EXPECT_TRUE(seams.line.incoming.empty() && seams.console.keys.empty()) << "every key is taken";
  }
}

// However much room the line has, a key typed ahead of a screen file is
// seen after its first piece of 4 KB: "s" lets no more go out, "p" pauses
// there. A key typed later, while the line takes whole pieces, is seen once
// the clock has moved on.
TEST_F(DisplayTest, KeysTypedAheadActAfterTheFirstFourKilobytesHoweverLargeTheRoom) {
  constexpr size_t kFirst = 4096;
  std::string bytes;
  for (size_t i = 0; bytes.size() < 64 * 1024; ++i) bytes += static_cast<char>('A' + i % 26);
  scratch.Write("menu.ans", bytes);
  seams.line.room = 1 << 20;
  const struct {
    const char* typed;
    bool local;
    int pauseOnly;
    bool utf8;
    size_t out;       // the file's bytes sent
    uint32_t paused;  // tick-seconds between the first piece and the second
  } cases[] = {
      {"s", false, 0, false, kFirst, 0},
      {"S", true, 0, false, kFirst, 0},
      {"s", false, 0, true, kFirst, 0},
      {"p", false, 0, false, bytes.size(), 15},
      {"P", true, 1, true, bytes.size(), 15},
      {"s", false, 1, false, bytes.size(), 0},  // no stop in this form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "typed " << c.typed << " local " << c.local << " pauseOnly " << c.pauseOnly
                                    << " utf8 " << c.utf8);
    CallerOutputReset(true, c.utf8);
    sends.clear();
    seams.line.purgedOutput = 0;
    if (c.local)
      seams.console.keys.push_back(LocalKey{static_cast<uint8_t>(*c.typed), 0, false});
    else
      seams.line.incoming.push_back(*c.typed);
    std::vector<uint32_t> at;
    onSend = [&](std::string_view) { at.push_back(Second()); };
    DoorShowFile("menu.ans", c.pauseOnly);
    ASSERT_GE(sends.size(), 2u);
    EXPECT_EQ(sends[1].size(), kFirst);
    size_t out = 0;
    for (size_t i = 1; i < sends.size(); ++i) out += sends[i].size();
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(seams.line.purgedOutput, c.out < bytes.size() ? 1 : 0);
    if (sends.size() > 2) {
      EXPECT_EQ(at[2] - at[1], c.paused);
    }
    EXPECT_TRUE(seams.line.incoming.empty() && seams.console.keys.empty());
  }

  // "s" typed as the third piece goes out: seen after it once the clock has
  // moved on, else after the last piece of the block, here the file's last.
  for (const bool clockMoves : {true, false}) {
    SCOPED_TRACE(testing::Message() << "clock moves " << clockMoves);
    CallerOutputReset(true, false);
    sends.clear();
    onSend = [&](std::string_view) {
      if (sends.size() != 4) return;
      seams.line.incoming.push_back('s');
      if (clockMoves) ++seams.clock.ticks;
    };
    DoorShowFile("menu.ans");
    EXPECT_EQ(sends.size(), clockMoves ? 4u : 1 + bytes.size() / kFirst);
    EXPECT_TRUE(seams.line.incoming.empty());
  }
}

TEST_F(DisplayTest, PauseLastsFifteenSecondsOrUntilTheNextKeyWhichIsThrownAway) {
  scratch.Write("screen.ans", std::string(36, '#'));
  scratch.Write("help.txt", "one\r\ntwo\r\nthree\r\n");
  const struct {
    bool paged;
    const char* typed;  // with the first piece or line
    int keyAfter;       // tick-seconds into the pause when "s" is pressed; 0 for never
    uint32_t gap;       // tick-seconds between the first piece and the second
  } cases[] = {
      {false, "p", 0, 15},
      {false, "P", 3, 3},
      {false, "ps", 0, 15},  // what was typed with the P goes too
      {true, "p", 0, 15},
      {true, "p", 7, 7},
  };
  // The key comes within a tick-second of the last wait: each wait is one.
  seams.clock.longestWait = 18;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "paged " << c.paged << " typed " << c.typed << " key after " << c.keyAfter);
    sends.clear();
    seams.line.purgedOutput = 0;
    std::vector<uint32_t> at;
    int waits = -1;  // counted from the pause on
    onSend = [&](std::string_view) {
      at.push_back(Second());
      if (sends.size() != 2) return;
      for (const char* k = c.typed; *k; ++k) seams.line.incoming.push_back(*k);
      waits = 0;
    };
    clock.onWait = [&] {
      if (waits >= 0 && ++waits == c.keyAfter) seams.line.incoming.push_back('s');
    };
    if (c.paged)
      DoorShowFilePaged("help.txt");
    else
      DoorShowFile("screen.ans");
    clock.onWait = nullptr;
    ASSERT_EQ(sends.size(), 4u) << "the display goes on to the end";
    EXPECT_EQ(at[2] - at[1], c.gap);
    EXPECT_EQ(at[3], at[2]) << "only one pause";
    EXPECT_EQ(seams.line.purgedOutput, 0) << "the S that ended the pause did not stop the display";
    EXPECT_TRUE(seams.line.incoming.empty());
  }
}

TEST_F(DisplayTest, MoreAfterTwentyLinesThenEveryTwentyTwo) {
  for (int count : {20, 21, 42, 43, 65, 66}) {
    SCOPED_TRACE(count);
    std::string file;
    for (int i = 1; i <= count; ++i) file += "L" + std::to_string(i) + "\n";
    scratch.Write("help.txt", file);
    sends.clear();
    onSend = [&](std::string_view bytes) {
      if (bytes == kMore) seams.line.incoming.push_back('\r');
    };
    DoorShowFilePaged("help.txt");
    std::vector<std::string> want = {kStopHint};
    for (int i = 1; i <= count; ++i) {
      if (i == 21 || i == 43 || i == 65) {
        want.push_back(kMore);
        want.push_back(kMoreErase);
      }
      want.push_back("L" + std::to_string(i) + "\r\n");
    }
    EXPECT_EQ(sends, want);
  }
}

TEST_F(DisplayTest, MoreAnswersEchoAndGoOnOrEnd) {
  scratch.Write("best.txt", Lines(1, 20) + "ab\r\nL22\r\n");
  const struct {
    const char* typed;
    const char* echo;
    bool goesOn;
  } cases[] = {
      {"\r", "", true},
      {"y", "Y", true},
      {"xY", "Y", true},
      {"n", "N", false},
      {"qN", "N", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    sends.clear();
    onSend = [&](std::string_view bytes) {
      if (bytes != kMore) return;
      for (const char* k = c.typed; *k; ++k) seams.line.incoming.push_back(*k);
    };
    DoorShowFilePaged("best.txt", 1);
    std::vector<std::string> want = {kMore};
    if (*c.echo) want.push_back(c.echo);
    want.push_back(kMoreErase);
    if (c.goesOn) {
      want.push_back("ab\r\n");
      want.push_back("L22\r\n");
    }
    ASSERT_GE(sends.size(), 21u);
    EXPECT_EQ(sends[0], kPauseHint);
    // Nothing clears the prompt: a line shorter than it leaves its rest on
    // the caller's screen.
    EXPECT_EQ(std::vector<std::string>(sends.begin() + 21, sends.end()), want);
    EXPECT_TRUE(seams.line.incoming.empty()) << "keys outside Y, N and Enter are taken and ignored";
  }
}

TEST_F(DisplayTest, PagedLinesEndAtLfOrCrLfAcrossReadBlocks) {
  // The long line's CR is the last byte of the first 4096-byte block, its LF
  // the first byte of the next.
  const std::string longLine(4085, 'x');
  scratch.Write("help.txt", "one\r\n\na\rb\n" + longLine + "\r\nlast");
  DoorShowFilePaged("help.txt", 1);
  const std::vector<std::string> want = {kPauseHint, "one\r\n", "\r\n", "a\rb\r\n", longLine + "\r\n", "last\r\n"};
  EXPECT_EQ(sends, want);
}

// Art from art packs carries a SAUCE record after a ^Z: the screen ends at
// the first ^Z, wherever it falls, in either form.
TEST_F(DisplayTest, ScreenFileEndsAtItsFirstCtrlZ) {
  const std::string sauce = std::string("\x1a") + "SAUCE00Title" + std::string(100, ' ') + "\r\nmore\x1a";
  const std::string block(20000, 'a');  // past the first read of the file
  const struct {
    std::string file;
    std::string raw;    // what follows the hint, shown raw
    std::string paged;  // and shown paged
  } cases[] = {
      {"menu\r\n" + sauce, "menu\r\n", "menu\r\n"},
      {sauce, "", ""},
      {"ab" + sauce, "ab", "ab\r\n"},
      {block + "\r\n" + block + sauce, block + "\r\n" + block, block + "\r\n" + block + "\r\n"},
  };
  seams.line.room = 64 * 1024;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw.substr(0, 10));
    scratch.Write("art.ans", c.file);
    for (bool paged : {false, true}) {
      sends.clear();
      if (paged)
        DoorShowFilePaged("art.ans", 1);
      else
        DoorShowFile("art.ans", 1);
      ASSERT_FALSE(sends.empty());
      EXPECT_EQ(sends[0], kPauseHint);
      std::string shown;
      for (size_t i = 1; i < sends.size(); ++i) shown += sends[i];
      const std::string& want = paged ? c.paged : c.raw;
      EXPECT_TRUE(shown == want) << (paged ? "paged: " : "raw: ") << shown.size() << " bytes shown, not "
                                 << want.size() << ", ending "
                                 << testing::PrintToString(shown.substr(shown.size() - std::min<size_t>(shown.size(), 16)));
    }
  }
}

// A line is sent as it is read, a piece at a time: a file without line
// breaks costs no more memory than a piece, the stop key works inside a
// long line, and the More count goes by whole lines.
TEST_F(DisplayTest, LongPagedLineGoesOutInBoundedPiecesAndCountsAsOne) {
  // The CR of the long line is the last byte of a piece, its LF the first
  // of the next: the line still ends in one CR LF.
  const std::string longLine(3 * 4096 - 1, 'x');
  scratch.Write("help.txt", Lines(1, 19) + longLine + "\r\nL21\r\nL22\r\n");
  onSend = [&](std::string_view bytes) {
    if (bytes == kMore) seams.line.incoming.push_back('\r');
  };
  DoorShowFilePaged("help.txt", 1);
  std::string shown;
  size_t longest = 0;
  for (size_t i = 1; i < sends.size(); ++i) {
    shown += sends[i];
    longest = std::max(longest, sends[i].size());
  }
  EXPECT_TRUE(shown == Lines(1, 19) + longLine + "\r\n" + kMore + kMoreErase + "L21\r\nL22\r\n")
      << testing::PrintToString(shown.substr(shown.size() - std::min<size_t>(shown.size(), 40)));
  EXPECT_LE(longest, 4096u + 2);

  scratch.Write("huge.txt", std::string(8 << 20, 'y'));
  sends.clear();
  seams.line.purgedOutput = 0;
  onSend = [&](std::string_view) {
    if (sends.size() == 2) seams.line.incoming.push_back('s');
  };
  DoorShowFilePaged("huge.txt");
  size_t sent = 0;
  for (const auto& piece : sends) sent += piece.size();
  EXPECT_LT(sent, 64u * 1024) << "S stops inside the line";
  EXPECT_EQ(seams.line.purgedOutput, 1);
}

TEST_F(DisplayTest, MissingOrUnreadableFileShowsTheNoticeAndWaitsSeventyTwoTicks) {
  namespace fs = std::filesystem;
  fs::create_directory("folder.ans");
  fs::create_symlink("/proc/self/mem", "unreadable.ans");  // opens, but the first read fails
  fs::create_symlink("nowhere.ans", "dangling.ans");
  scratch.Write("twice.ans", "a");
  scratch.Write("TWICE.ANS", "b");
  const struct {
    const char* name;
    bool paged;
  } cases[] = {
      {"absent.ans", false}, {"absent.ans", true},     {"folder.ans", false}, {"unreadable.ans", false},
      {"unreadable.ans", true}, {"dangling.ans", false}, {"Twice.Ans", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " paged " << c.paged);
    seams.line.sent.clear();
    uint32_t before = seams.clock.ticks;
    if (c.paged)
      DoorShowFilePaged(c.name);
    else
      DoorShowFile(c.name);
    EXPECT_EQ(seams.line.sent, kNotFound);
    EXPECT_EQ(seams.clock.ticks - before, 72u);
  }
}

TEST_F(DisplayTest, PromptKeyWaitsForOneOfItsKeys) {
  const struct {
    const char* prompt;
    const char* keys;
    const char* typed;
    const char* chosen;
    std::vector<std::string> pieces;
  } cases[] = {
      {"Quit Game?", "YN", "xy", "Y", {"Quit Game?"}},
      {"Quit Game?", "yn", "N", "N", {"Quit Game?"}},
      {"Pause or Stop?", "PS", "p", "P", {"Pause or Sto", "p?"}},  // P and S are no display keys here
      {kMore.c_str(), "YN\r", "\r", "\r", {kMore}},
      {"Twenty-five characters!!!", "Q", "Q", "Q", {"Twenty-five ", "characters!!", "!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    sends.clear();
    seams.line.purgedOutput = 0;
    // Typed before the prompt is out: taken only once it is.
    for (const char* k = c.typed; *k; ++k) seams.line.incoming.push_back(*k);
    EXPECT_EQ(DoorPromptKey(c.prompt, c.keys), c.chosen);
    EXPECT_EQ(sends, c.pieces);
    EXPECT_TRUE(seams.line.incoming.empty());
    EXPECT_EQ(seams.line.purgedOutput, 1);
  }
}

TEST_F(DisplayTest, DisplayWithKeysHandsBackTheChosenKeyAndTheRawMode) {
  std::string keys = "abc";
  int16_t mode = kDisplayPrompt;
  seams.line.incoming.push_back('b');
  DisplayWithKeys("Pick one: ", mode, keys);
  EXPECT_EQ(keys, "B");
  EXPECT_EQ(mode, kDisplayPrompt);

  scratch.Write("help.txt", "x\n");
  const struct {
    DisplayModes paged, raw;
  } forms[] = {{kDisplayPagedStop, kDisplayRawStop}, {kDisplayPagedPause, kDisplayRawPause}};
  for (auto [paged, raw] : forms) {
    mode = paged;
    keys = "";
    DisplayWithKeys("help.txt", mode, keys);
    EXPECT_EQ(mode, raw);
  }
}

}  // namespace
