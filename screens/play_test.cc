// The play loop with scripted keys: navigation, quitting, and a game won by
// undoing the scramble read back from what the caller received.

#include "screens/play.h"

#include "door/dropfile.h"
#include "door/keys.h"
#include "door/session.h"
#include "door/timecheck.h"
#include "doorio/output.h"
#include "game/board.h"
#include "game/gamescreen.h"
#include "game/random.h"
#include "screens/prompts.h"
#include "serial/serial.h"
#include "testsupport/fakes.h"
#include "testsupport/fine_clock.h"
#include "testsupport/test_door.h"
#include "testsupport/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <queue>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The marks of the selection map, each named by where it stands and drawn
// with as many blocks as its width. The column marks stand in a line above the
// quadrant marks and the row marks in a column to their right; the routes are
// the door's own all the same ("8" from V2 leads to B4, "6" from a row mark
// goes where "4" goes), so they are data and not worked out from the places.
struct Mark {
  const char* name;
  int row, column, width;
};
constexpr Mark kMarks[] = {
    {"V1", 10, 47, 1}, {"V2", 10, 49, 1}, {"V3", 10, 51, 1}, {"V4", 10, 53, 1},
    {"H1", 10, 57, 2}, {"H2", 12, 57, 2}, {"H3", 14, 57, 2}, {"H4", 16, 57, 2},
    {"B1", 13, 49, 2}, {"B2", 13, 52, 2}, {"B3", 15, 49, 2}, {"B4", 15, 52, 2},
};

// From each mark: where "2", "4", "6" and "8" take it.
struct Route {
  const char* from;
  const char* to[4];
};
constexpr Route kRoutes[] = {
    {"V1", {"B1", "V4", "V2", "B3"}}, {"V2", {"B1", "V1", "V3", "B4"}}, {"V3", {"B2", "V2", "V4", "H4"}},
    {"V4", {"B2", "V3", "H1", "H4"}}, {"H1", {"H2", "V4", "V4", "H4"}}, {"H2", {"H3", "V4", "V4", "H1"}},
    {"H3", {"H4", "B2", "B2", "H2"}}, {"H4", {"H1", "B4", "B4", "H3"}}, {"B1", {"B3", "B2", "B2", "V1"}},
    {"B2", {"B4", "B1", "H3", "V3"}}, {"B3", {"B1", "B4", "B4", "B1"}}, {"B4", {"B2", "B3", "H4", "B2"}},
};
const char* const kNavigationKeys = "2468";

std::string RouteFrom(const std::string& from, char key) {
  for (const Route& route : kRoutes)
    if (from == route.from) return route.to[std::strchr(kNavigationKeys, key) - kNavigationKeys];
  return "";
}

// The fewest keys that lead from one mark to another.
std::string KeysBetween(const std::string& from, const std::string& to) {
  std::map<std::string, std::string> keysTo{{from, ""}};
  std::queue<std::string> todo;
  todo.push(from);
  while (!todo.empty()) {
    std::string at = todo.front();
    todo.pop();
    for (const char* key = kNavigationKeys; *key != '\0'; ++key) {
      std::string next = RouteFrom(at, *key);
      if (keysTo.emplace(next, keysTo[at] + *key).second) todo.push(next);
    }
  }
  return keysTo.at(to);
}

struct DrawnMark {
  std::string name;  // as in kMarks; "row;column xwidth" for anything else
  bool shown;        // blinking red, or else painted over in black
};

// The selection marks drawn for the caller, in order.
std::vector<DrawnMark> DrawnMarks(const std::string& sent) {
  static const std::regex drawn(
      "\x1b\\[(\\d+);(\\d+)H\x1b\\[0m(?:(\x1b\\[5m\x1b\\[1m\x1b\\[31m)|\x1b\\[30m)(\xDB{1,2})(?!\xDB)");
  std::vector<DrawnMark> marks;
  for (auto it = std::sregex_iterator(sent.begin(), sent.end(), drawn); it != std::sregex_iterator(); ++it) {
    const int row = std::stoi((*it)[1]), column = std::stoi((*it)[2]), width = static_cast<int>((*it)[4].length());
    std::string name = (*it)[1].str() + ";" + (*it)[2].str() + " x" + std::to_string(width);
    for (const Mark& mark : kMarks)
      if (mark.row == row && mark.column == column && mark.width == width) name = mark.name;
    marks.push_back({name, (*it)[3].matched});
  }
  return marks;
}

struct Move {
  std::string kind;
  int index, direction;
};

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("ZENDRAL.ANS", "\x1b[2J");
    OpenTestDoor(seams, {.name = "Ada", .baud = "38400", .port = "1", .graphics = "1", .minutes = "600"});
    LoadBoardLayout();
    for (int k = 1; k <= 16; ++k) topLeft[{SquareRow[k], SquareColumn[k]}] = k;
    LearnMoveSignatures();
    seams.line.sent.clear();
  }
  void TearDown() override { CloseTestDoor(); }

  // The squares drawn, in order, read from ANSI positionings followed by blocks.
  std::vector<int> DrawnSquares(const std::string& sent) {
    static const std::regex square("\x1b\\[(\\d+);(\\d+)H\xDB{9}");
    std::vector<int> drawn;
    for (auto it = std::sregex_iterator(sent.begin(), sent.end(), square); it != std::sregex_iterator(); ++it) {
      auto found = topLeft.find({std::stoi((*it)[1]), std::stoi((*it)[2])});
      if (found != topLeft.end()) drawn.push_back(found->second);
    }
    return drawn;
  }

  // Each move redraws its four squares in an order no other move has.
  void LearnMoveSignatures() {
    for (const char* kind : {"V", "H", "B"})
      for (int index = 1; index <= 4; ++index)
        for (int direction : {Plus, Minus}) {
          seams.line.sent.clear();
          ApplyMove(kind, index, direction);
          ApplyMove(kind, index, direction == Plus ? Minus : Plus);
          std::vector<int> drawn = DrawnSquares(seams.line.sent);
          drawn.resize(4);
          ASSERT_EQ(signatures.count(drawn), 0u) << kind << index;
          signatures[drawn] = Move{kind, index, direction};
        }
  }

  std::vector<Move> ReadMoves(const std::string& sent) {
    std::vector<int> drawn = DrawnSquares(sent);
    std::vector<Move> moves;
    for (size_t i = 0; i + 4 <= drawn.size(); i += 4) {
      auto found = signatures.find(std::vector<int>(drawn.begin() + i, drawn.begin() + i + 4));
      EXPECT_NE(found, signatures.end());
      if (found != signatures.end()) moves.push_back(found->second);
    }
    return moves;
  }

  // The scramble a game started with `seed` will show, read from its drawing.
  std::vector<Move> ScrambleFor(uint32_t seed) {
    SeedRandom(seed);
    ResetBoard();
    seams.line.sent.clear();
    ScrambleBoard();
    std::vector<Move> moves = ReadMoves(seams.line.sent);
    ResetBoard();
    seams.line.sent.clear();
    return moves;
  }

  // Keys that undo `moves`, starting from the selection V1.
  std::string SolvingKeys(const std::vector<Move>& moves) {
    std::string keys, at = "V1";
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
      std::string to = it->kind + std::to_string(it->index);
      keys += KeysBetween(at, to);
      keys += it->direction == Plus ? '-' : '+';
      at = to;
    }
    return keys;
  }

  void Type(const std::string& keys) {
    for (char c : keys) seams.line.incoming.push_back(static_cast<unsigned char>(c));
  }
  // Keys typed while a screen file streams out belong to that display, so
  // each batch is typed only when its cue goes out to the caller.
  void TypeOnCue(std::vector<std::pair<std::string, std::string>> script) {
    cues = std::move(script);
    seams.line.onSend = [this](std::string_view bytes) {
      if (!cues.empty() && bytes.find(cues.front().first) != std::string_view::npos) {
        Type(cues.front().second);
        cues.erase(cues.begin());
      }
    };
  }

  FakeSeams seams;
  ScratchDir dir{true};
  std::map<std::pair<int, int>, int> topLeft;
  std::map<std::vector<int>, Move> signatures;
  std::vector<std::pair<std::string, std::string>> cues;
};

// The start-time field: the first thing drawn once a game is under way.
const char* const kClockShown = "\x1b[20;17H";

class NavigationTest : public PlayTest {};

TEST_F(NavigationTest, EveryRouteOfTheSelectionMap) {
  // Each key pressed once from each mark, reached by the fewest keys from the last.
  std::string keys, at = "V1";
  for (const Route& route : kRoutes)
    for (int k = 0; k < 4; ++k) {
      keys += KeysBetween(at, route.from) + kNavigationKeys[k];
      at = route.to[k];
    }
  SeedRandom(1000);
  TypeOnCue({{kClockShown, keys + "Qyn"}});
  PlayGame();
  // V1 is shown as the game begins; each key paints the mark over and shows
  // the next one, and "Q" paints over the last.
  std::vector<DrawnMark> marks = DrawnMarks(seams.line.sent);
  ASSERT_EQ(marks.size(), 2 * keys.size() + 2);
  EXPECT_EQ(marks.front().name, "V1");
  std::set<std::string> pressed;
  for (size_t i = 0; i <= keys.size(); ++i) {
    const DrawnMark &shown = marks[2 * i], &erased = marks[2 * i + 1];
    EXPECT_TRUE(shown.shown && !erased.shown && erased.name == shown.name)
        << "mark " << i << ": " << shown.name << " shown, then " << erased.name << " painted over";
    if (i == keys.size()) break;
    const std::string& next = marks[2 * i + 2].name;
    EXPECT_EQ(next, RouteFrom(shown.name, keys[i])) << "from " << shown.name << " key " << keys[i];
    pressed.insert(shown.name + keys[i]);
  }
  EXPECT_EQ(pressed.size(), 4 * std::size(kRoutes));
}

TEST_F(PlayTest, OtherKeysOnlyTickTheClockAndQuitCanBeDeclinedOrConfirmed) {
  SeedRandom(1000);
  TypeOnCue({{kClockShown, "x\rQ\rQyn"}});
  PlayGame();
  const std::string& sent = seams.line.sent;
  size_t firstQuit = sent.find("Quit Game? [y/N]");
  ASSERT_NE(firstQuit, std::string::npos);
  EXPECT_NE(sent.find(" NO\r\n", firstQuit), std::string::npos) << "Enter keeps the game going";
  size_t secondQuit = sent.find("Quit Game? [y/N]", firstQuit + 1);
  ASSERT_NE(secondQuit, std::string::npos);
  size_t yes = sent.find(" YES\r\n", secondQuit);
  ASSERT_NE(yes, std::string::npos);
  EXPECT_NE(sent.find("\x1b[23;1H\x1b[0m\x1b[1m\x1b[31mView HiScores? [Y/n] NO\r\n", yes), std::string::npos);
  EXPECT_TRUE(QuitRequested);
  EXPECT_TRUE(seams.line.incoming.empty());
  // "x" and Enter were read and ignored: the mark on V1 was drawn once and
  // erased once, by the "Q" that followed them.
  std::string beforeQuit = sent.substr(0, firstQuit);
  size_t marks = 0;
  for (size_t at = 0; (at = beforeQuit.find("\x1b[10;47H", at)) != std::string::npos; ++at) ++marks;
  EXPECT_EQ(marks, 2u);
}

TEST_F(PlayTest, ConsoleArrowKeysMoveTheSelectionAsTheDigitsDo) {
  // From V1, one key each; other two-byte keys (Home here) are not commands.
  struct Case {
    uint8_t scan;
    const char* to;
  } cases[] = {{72, "B3"}, {80, "B1"}, {75, "V4"}, {77, "V2"}, {71, "V1"}};
  for (const Case& c : cases) {
    SeedRandom(1000);
    seams.line.sent.clear();
    // The sysop presses the key once the game is under way, then the caller quits.
    bool pressed = false;
    seams.line.onSend = [&](std::string_view bytes) {
      if (pressed || bytes.find(kClockShown) == std::string_view::npos) return;
      pressed = true;
      seams.console.keys.push_back(LocalKey{0, c.scan, false});
      Type("Qyn");
    };
    PlayGame();
    EXPECT_EQ(SelectionKind + std::to_string(SelectionIndex), c.to) << "scan code " << int{c.scan};
    EXPECT_TRUE(seams.console.keys.empty());
  }
}

TEST_F(PlayTest, TheClocksGoOnEachSecondWhileTheGameWaitsButNotDuringAQuestion) {
  FineClock clock;
  clock.ms = 300;  // the seconds of the wall clock do not begin with the game
  SetClock(&clock);
  SeedRandom(1000);
  int64_t shownAt = -1, askedAt = -1, answeredAt = -1;
  seams.line.onSend = [&](std::string_view bytes) {
    if (shownAt < 0 && bytes.find(kClockShown) != std::string_view::npos) shownAt = clock.ms;
  };
  // Each wait with when it began and row 20 as it stood meanwhile. The
  // caller quits after 5.5 s of thought and answers the question 3 s later.
  std::vector<std::pair<int64_t, std::string>> waits;
  int64_t began = clock.ms;
  clock.onWait = [&] {
    EXPECT_EQ(seams.line.unflushed, 0u) << "the redraw is on the line before the door sleeps";
    waits.emplace_back(began, ScreenRow(VideoMemory(), 20));
    began = clock.ms;
    if (shownAt >= 0 && askedAt < 0 && clock.ms >= shownAt + 5500) {
      Type("Q");
      askedAt = clock.ms;
    } else if (askedAt >= 0 && answeredAt < 0 && clock.ms >= askedAt + 3000) {
      Type("yn");
      answeredAt = clock.ms;
    }
  };
  PlayGame();
  ASSERT_GE(answeredAt, 0);
  // The clock's fields as the screen shows them: this backdrop draws no separators.
  auto timeAt = [](int64_t ms) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d %02d %02d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60));
    return std::string(text);
  };
  std::set<std::string> elapsedShown;
  std::string rowWhenAsked;  // row 20 through the question
  int gameWaits = 0;
  int64_t lastGameWait = shownAt;
  for (const auto& [at, row] : waits) {
    if (at < shownAt) continue;
    if (at < askedAt) {
      // The redraw comes before the first wait of each second.
      ++gameWaits;
      lastGameWait = at;
      EXPECT_EQ(row.substr(44, 8), timeAt(at)) << "time now, wait at " << at << " ms";
      EXPECT_EQ(row.substr(69, 8), " " + timeAt(at / 1000 * 1000 - shownAt / 1000 * 1000).substr(1))
          << "elapsed, wait at " << at << " ms";
      elapsedShown.insert(row.substr(69, 8));
    } else if (at < answeredAt) {
      // The key may come as a second begins, before the wait has redrawn
      // the clocks: they stop at the moment of the key.
      if (rowWhenAsked.empty()) {
        rowWhenAsked = row;
        EXPECT_EQ(row.substr(44, 8), timeAt(askedAt)) << "time now, when the question came";
      }
      EXPECT_EQ(row, rowWhenAsked) << "the clocks stand still while the question waits, at " << at << " ms";
    }
  }
  // Every second of the 5.5 s shown, none skipped.
  std::set<std::string> everySecond;
  for (int64_t second = 0; second <= lastGameWait / 1000 - shownAt / 1000; ++second)
    everySecond.insert(" " + timeAt(second * 1000).substr(1));
  EXPECT_EQ(elapsedShown, everySecond);
  EXPECT_GE(everySecond.size(), 6u);
  EXPECT_LE(gameWaits, 6 * 3) << "a wake at each second and at each tick-second, no more";
}

// A plain-text caller's cursor cannot go back to the clocks, so a redraw
// would print them where it stands: ten seconds of thought send nothing to
// such a caller, and a redraw each second to an ANSI or AVATAR one.
TEST_F(PlayTest, AWaitingGameSendsAPlainCallerNothing) {
  const struct {
    const char* graphics;
    std::string_view clockAt;  // how the start time's place is sent; empty: never
  } cases[] = {{"0", ""}, {"1", "\x1b[20;17H"}, {"2", "\x16\x08\x14\x11"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "graphics " << c.graphics);
    CloseTestDoor();
    OpenTestDoor(seams, {.name = "Ada", .baud = "38400", .port = "1", .graphics = c.graphics, .minutes = "600"});
    FineClock clock;
    clock.ms = 300;
    SetClock(&clock);
    SeedRandom(1000);
    StartTime = {};  // set once the scramble is over and the game begins
    int64_t waitingSince = -1;
    size_t sentThen = 0;
    std::optional<std::string> sentWhileWaiting;
    clock.onWait = [&] {
      if (StartTime.Hours.empty() || sentWhileWaiting) return;
      if (waitingSince < 0) {
        waitingSince = clock.ms;
        sentThen = seams.line.sent.size();
      } else if (clock.ms >= waitingSince + 10000) {
        sentWhileWaiting = seams.line.sent.substr(sentThen);
        Type("Qyn");
      }
    };
    PlayGame();
    SetClock(nullptr);
    ASSERT_TRUE(sentWhileWaiting) << "the game never waited ten seconds";
    int redraws = 0;
    for (size_t at = 0; !c.clockAt.empty() && (at = sentWhileWaiting->find(c.clockAt, at)) != std::string::npos; ++at)
      ++redraws;
    if (c.clockAt.empty()) {
      EXPECT_EQ(*sentWhileWaiting, "");
    } else {
      EXPECT_EQ(redraws, 10);
    }
  }
}

TEST_F(PlayTest, UndoingTheScrambleWinsAndPlayAgainStartsANewGame) {
  std::vector<Move> scramble = ScrambleFor(4242);
  ASSERT_FALSE(scramble.empty());
  std::string keys = SolvingKeys(scramble);
  SeedRandom(4242);
  // After the win: Enter plays again; the second game is left at once.
  TypeOnCue({{kClockShown, keys}, {"Play Again?", "\r"}, {kClockShown, "Qyn"}});
  PlayGame();
  const std::string& sent = seams.line.sent;
  size_t playAgain = sent.find("Play Again? [Y/n] YES\r\n");
  ASSERT_NE(playAgain, std::string::npos) << "no win";
  // The caller's moves, read back, are exactly the undo of the scramble.
  std::vector<Move> played = ReadMoves(sent.substr(0, playAgain));
  ASSERT_GE(played.size(), scramble.size());
  std::vector<Move> mine(played.end() - static_cast<long>(scramble.size()), played.end());
  for (size_t i = 0; i < scramble.size(); ++i) {
    const Move& undo = scramble[scramble.size() - 1 - i];
    EXPECT_EQ(mine[i].kind, undo.kind);
    EXPECT_EQ(mine[i].index, undo.index);
    EXPECT_NE(mine[i].direction, undo.direction);
  }
  // A new game: the backdrop again and a fresh scramble after the answer.
  EXPECT_GT(ReadMoves(sent.substr(playAgain)).size(), 0u);
  EXPECT_NE(sent.find("Quit Game? [y/N] YES", playAgain), std::string::npos);
}

}  // namespace
