// The sysop's chat as both sides type into it: word wrap, the keys that edit
// and end it, and the session going on (or ending) around it.

#include "door/chat.h"

#include "doorio/callerout.h"
#include "doorio/repaint.h"

#include "door/dropfile.h"
#include "door/keys.h"
#include "door/session.h"
#include "door/tables.h"
#include "door/timecheck.h"
#include "doorio/output.h"
#include "platform/screen.h"
#include "serial/serial.h"
#include "testsupport/fakes.h"
#include "testsupport/test_door.h"

#include <gtest/gtest.h>

#include <cstring>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kAltC = 46, kAltH = 35, kAltX = 45, kF1 = 59;

LocalKey Alt(int scan) { return LocalKey{0, static_cast<uint8_t>(scan), true}; }
LocalKey Char(char c) { return LocalKey{static_cast<uint8_t>(c), 0, false}; }
const LocalKey kEsc = Char(27);

std::vector<LocalKey> Keys(const std::string& text) {
  std::vector<LocalKey> keys;
  for (char c : text) keys.push_back(Char(c));
  return keys;
}

// What one turn of the conversation brings.
struct Turn {
  std::vector<LocalKey> keys;   // the sysop's keys
  std::string caller;           // the caller's bytes
  std::function<void()> first;  // run as the turn begins (time passing, a lost carrier)
};

// The keyboard and the caller's line taking turns. The next turn arrives when
// the keyboard is empty and the caller has nothing left to send, and that
// look at the keyboard still finds it empty: the chat's purge of earlier input
// stops there, so the first turn is typed into the chat itself.
class TurnConsole final : public Console {
 public:
  TurnConsole(FakeLine& line, std::deque<LocalKey> before, std::vector<Turn> turns)
      : line_(line), keys_(std::move(before)), turns_(turns.begin(), turns.end()) {}
  bool Present() override { return true; }
  void Paint(const ScreenBuffer&) override {}
  int InputFd() override { return -1; }
  bool PeekKey(LocalKey* key) override {
    // A chat that never waits would go round here for ever.
    if (++looks_ > 200000) throw std::runtime_error("the chat does not wait between passes");
    if (keys_.empty()) {
      if (line_.incoming.empty() && !turns_.empty()) Next();
      return false;
    }
    *key = keys_.front();
    return true;
  }
  bool TakeKey(LocalKey* key) override {
    if (!PeekKey(key)) return false;
    keys_.pop_front();
    return true;
  }
  void Suspend() override {}
  void Resume() override {}
  void Restore() override {}

 private:
  void Next() {
    Turn turn = turns_.front();
    turns_.pop_front();
    if (turn.first) turn.first();
    keys_.assign(turn.keys.begin(), turn.keys.end());
    for (char c : turn.caller) line_.incoming.push_back(static_cast<unsigned char>(c));
  }
  FakeLine& line_;
  std::deque<LocalKey> keys_;
  std::deque<Turn> turns_;
  long looks_ = 0;
};

class ChatTest : public ::testing::Test {
 protected:
  // Opens the door for a remote caller with `minutes` left; the sysop's and
  // the caller's colours are marked so that every change of typist shows.
  void Open(const std::string& minutes) {
    seams.clock.ticks = 1000 * 18;
    seams.clock.waits = 0;
    // The scripted turns come a tick-second apart at most.
    seams.clock.longestWait = 18;
    seams.line.carrierLost = false;
    seams.line.dtrDrops = 0;
    OpenTestDoor(seams, {.name = "Ada Lovelace", .baud = "38400 Baud", .port = "1", .graphics = "1", .minutes = minutes}, [](DoorTables& tables) {
      tables.messages[kMsgSysopChatColour] = "<S>";
      tables.messages[kMsgCallerChatColour] = "<C>";
    });
    SetSysopChatHook(SysopChat);
    seams.line.sent.clear();
  }
  void Script(std::vector<Turn> turns, std::deque<LocalKey> before = {}) {
    console = std::make_unique<TurnConsole>(seams.line, std::move(before), std::move(turns));
    SetConsole(console.get());
  }
  void TearDown() override {
    SetConsole(nullptr);
    SetTimeCheckHook(nullptr);
    SerialSetStallHook(nullptr);
  }
  // What the caller saw between the sysop's greeting and the chat's end.
  std::string Typed() const {
    const std::string& sent = seams.line.sent;
    const std::string greeting = "this is the Sysop.\r\n\r\n", end = "\r\n\r\nSysop Chat Mode Ended.";
    size_t from = sent.find(greeting), to = sent.rfind(end);
    if (from == std::string::npos || to == std::string::npos) return "<no chat in: " + sent + ">";
    from += greeting.size();
    return sent.substr(from, to - from);
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  FakeSeams seams;
  std::unique_ptr<TurnConsole> console;
};

std::string Rub(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\b \b";
  return s;
}

TEST_F(ChatTest, EnteringAndLeavingTellsTheCallerAndTheSysopAndGivesTheScreenBack) {
  Open("180");
  DoorPrint("\x1b[5;10H\x1b[1;33mThe menu\x1b[0m\x1b[7;3H");
  seams.line.sent.clear();
  const ScreenBuffer before = VideoMemory();
  std::string during;
  Script({{{kEsc}, "", [&during] {
             for (int row = 1; row <= 23; ++row) during += ScreenRow(VideoMemory(), row);
           }}});
  SysopChat();
  const std::string repaint = RepaintBytes(before, 1, 0x07);
  EXPECT_EQ(seams.line.sent,
            "\x1b[2J\x1b[H\r\n\r\nSysop Chat Mode Entered...\r\n"
            "\r\nHello Ada Lovelace, this is the Sysop.\r\n\r\n"
            "<S>"
            "\r\n\r\nSysop Chat Mode Ended.\r\n\r\n" +
                std::string(EncodeForCaller(repaint)));
  EXPECT_NE(during.find("\xFE ESC to End Chat Mode"), std::string::npos) << "the sysop's hint, shown locally";
  EXPECT_EQ(seams.line.sent.find("ESC to End"), std::string::npos) << "and only locally";
  EXPECT_EQ(std::memcmp(VideoMemory().cell, before.cell, sizeof before.cell), 0) << "the screen as it was";
  EXPECT_EQ(VideoMemory().cursorRow, 7);
  EXPECT_EQ(VideoMemory().cursorColumn, 3);
  EXPECT_EQ(DoorSettings[kChatRunning], 0);
}

TEST_F(ChatTest, WhatEachSideTypesReachesTheCaller) {
  struct Case {
    const char* what;
    std::vector<Turn> turns;
    std::string typed;  // what the caller sees, colour marks included
  } cases[] = {
      {"the caller's ESC is ignored, the sysop's ends the chat",
       {{{}, "a\x1b", nullptr}, {{Char('b'), kEsc}, "", nullptr}},
       "<C>a<S>b"},
      {"backspace rubs out only what the line holds",
       {{Keys("\b\bx\b\b"), "", nullptr}, {{kEsc}, "", nullptr}},
       "<S>x" + Rub(1)},
      {"return starts a new line",
       {{Keys("ab\rc"), "", nullptr}, {{kEsc}, "", nullptr}},
       "<S>ab\r\nc"},
      {"a function key does nothing",
       {{{LocalKey{0, kF1, false}, Char('a'), kEsc}, "", nullptr}},
       "<S>a"},
      {"the sysop's key wins over the caller's in the same pass",
       {{{Char('s')}, "c", nullptr}, {{kEsc}, "", nullptr}},
       "<S>s"},
      {"Alt-C inside a chat does nothing",
       {{{Alt(kAltC)}, "", nullptr}, {{Char('x'), kEsc}, "", nullptr}},
       "<S>x"},
  };
  for (Case& c : cases) {
    Open("180");
    Script(c.turns);
    SysopChat();
    EXPECT_EQ(Typed(), c.typed) << c.what;
    EXPECT_EQ(Count(seams.line.sent, "Chat Mode Entered"), 1u) << c.what;
  }
}

TEST_F(ChatTest, TheLineWrapsAtTheRightEdge) {
  const std::string a69(69, 'a'), b9(9, 'b'), b78(78, 'b');
  struct Case {
    const char* what;
    std::string keys;
    std::string typed;
  } cases[] = {
      // 79 characters with a blank at 70, then one more: the begun word moves down.
      {"a word moves to the next line", a69 + " " + b9 + "c", a69 + " " + b9 + Rub(9) + "\r\n" + b9 + "c"},
      {"a blank as the 80th character only breaks the line", std::string(79, 'a') + " x",
       std::string(79, 'a') + "\r\nx"},
      {"a blank at 79 leaves nothing to rub out", std::string(78, 'a') + " b",
       std::string(78, 'a') + " \r\nb"},
      // Without a blank the 80th is shown and the terminal wraps it; the next
      // line starts empty, so its blank in front is where it breaks.
      {"80 without a blank, then a line that breaks at its start", std::string(80, 'a') + " " + b78 + "c",
       std::string(80, 'a') + " " + b78 + Rub(78) + "\r\n" + b78 + "c"},
  };
  for (Case& c : cases) {
    Open("180");
    std::vector<LocalKey> keys = Keys(c.keys);
    keys.push_back(kEsc);
    Script({{keys, "", nullptr}});
    SysopChat();
    EXPECT_EQ(Typed(), "<S>" + c.typed) << c.what;
  }
}

TEST_F(ChatTest, AChatInAWaitPausesTheClockAndTheWaitGoesOn) {
  Open("180");
  std::string statusDuringChat;
  Script(
      {
          {Keys("hello"), "", [&] { seams.clock.ticks += 300 * 18; }},
          {{kEsc}, "", [&] { statusDuringChat = ConsoleRow(VideoMemory(), 25).substr(71); }},
          {{Char('z')}, "", nullptr},
      },
      {Alt(kAltC), Char('#')});
  seams.line.incoming = {'%'};  // typed before the chat: thrown away
  int before = MinutesLeft();
  EXPECT_EQ(DoorGetKey(), "z");
  EXPECT_EQ(statusDuringChat, " Paused  ");
  EXPECT_EQ(MinutesLeft(), before) << "the five minutes of chat are given back";
  EXPECT_EQ(DoorSettings[kChatRunning], 0);
  EXPECT_EQ(DoorSettings[kClockRunning], 1) << "the clock runs again";
  EXPECT_EQ(seams.line.sent.find("inactivity"), std::string::npos)
      << "the wait measures its idle time from the chat's end";
  EXPECT_EQ(Typed(), "<S>hello");
}

TEST_F(ChatTest, TheSessionCanEndInsideAChat) {
  struct Case {
    const char* what;
    std::vector<Turn> turns;  // none: the chat idles until the time is up
    std::string sent, status;  // evidence in what was sent and on row 25
    int dtrDrops;
  } cases[] = {
      {"Alt-H", {{{Alt(kAltH)}, "", nullptr}}, "", "Returning to BBS", 1},
      // Pressed right after a character: the pass that finds it leaves it for the next poll.
      {"Alt-X while typing", {{Keys("a"), "", nullptr}, {{Alt(kAltX)}, "", nullptr}}, "", "Returning to BBS", 0},
      {"carrier loss", {{{}, "", [&] { seams.line.carrierLost = true; }}}, "", "Returning to BBS", 0},
      {"time limit", {}, "Time Limit Exceeded", "", 1},
  };
  for (Case& c : cases) {
    Open("2");
    Script(c.turns);
    EXPECT_EQ(RunToExit([] { SysopChat(); }), 0) << c.what;
    EXPECT_NE(seams.line.sent.find(c.sent), std::string::npos) << c.what;
    EXPECT_NE(ConsoleRow(VideoMemory(), 25).find(c.status), std::string::npos) << c.what;
    EXPECT_EQ(seams.line.dtrDrops, c.dtrDrops) << c.what;
  }
  // The two minutes ran out in passes that slept to the next tick-second.
  EXPECT_LT(seams.clock.waits, 2 * 60 + 55 + 20);
}

}  // namespace
