/*
 * Runs the curses console on the slave side of a pseudo-terminal and judges it by the bytes it
 * sends, the keys it decodes and the terminal modes it leaves. A background thread drains the
 * master side into a buffer under a mutex, and the test thread takes new text from there through
 * Output and WaitFor. A test sets the size it needs, calls Open, fills a ScreenBuffer and paints
 * it. Since unchanged cells are not sent again, text missing from the output can mean that it
 * stayed on screen. Tests that stall or hang up the terminal stop and join the reader first.
 */
#include "platform/curses_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Sets an environment variable for the length of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv runs, because setenv may invalidate the pointer getenv
    // returned. The comma puts both assignments under the if.
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    setenv(name, value, 1);
  }
  // A variable that was unset before is removed again rather than left empty, as programs may tell
  // the two apart.
  ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  // Held as a pointer, not a copy, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// A console on the slave side of a pseudo-terminal, with everything curses
// writes collected from the master side.
class CursesConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    // A null locale only queries. The result is copied because a later setlocale call may
    // overwrite the string it points to.
    savedLocale_ = setlocale(LC_CTYPE, nullptr);
    // O_NOCTTY, here and on the slave, keeps the pseudo-terminal from becoming the test process's
    // controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    SetSize(80, 25);
    reader_ = std::thread([this] { Drain(); });
  }

  void TearDown() override {
    // Restored while the reader normally still runs, so the closing output has somewhere to go,
    // and before the slave descriptor is closed.
    if (console_) console_->Restore();
    stop_ = true;
    // Destroying a joinable std::thread ends the program; the check lets through tests that have
    // already joined it.
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    setlocale(LC_CTYPE, savedLocale_.c_str());
  }

  void SetSize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(slave_, TIOCSWINSZ, &size);
  }

  void Open() {
    std::string why;
    console_ = OpenCursesConsole(slave_, slave_, &why);
    ASSERT_TRUE(console_) << why;
  }

  void Drain() {
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      // The 10 ms timeout lets the loop notice stop_ even when the terminal sends nothing.
      if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<size_t>(n));
    }
  }

  // Everything written since the last call.
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    // output_ keeps the whole history; seen_ marks how much of it earlier calls have handed out.
    std::string out = output_.substr(seen_);
    seen_ = output_.size();
    return out;
  }

  // Waits until the terminal has been sent `text` and the output has gone
  // quiet; returns everything sent.
  std::string WaitFor(const std::string& text) {
    std::string all;
    int quiet = 0;
    for (int i = 0; i < 300 && quiet < 3; ++i) {
      std::string more = Output();
      all += more;
      // Counts empty polls in a row once the text has arrived; new output sets the count back to
      // 0. If the text comes in round 5 and rounds 6 to 8 are empty, the loop ends at 3. Without
      // the text it gives up after 300 rounds, about 3 seconds, and returns what it has, so
      // callers must still check the result.
      quiet = more.empty() && all.find(text) != std::string::npos ? quiet + 1 : 0;
      std::this_thread::sleep_for(10ms);
    }
    return all;
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::this_thread::sleep_for(20ms);
  }

  tcflag_t LocalModes() {
    termios t{};
    tcgetattr(slave_, &t);
    return t.c_lflag;
  }

  // Both variables are set while the fixture is constructed, before SetUp and Open, and put back
  // after TearDown. The tests rely on them: this terminal type has the bright colours, and the
  // locale lets box characters go out as UTF-8.
  ScopedEnv term_{"TERM", "xterm-256color"};
  ScopedEnv locale_{"LC_ALL", "C.UTF-8"};
  std::string savedLocale_;
  int master_ = -1, slave_ = -1;
  std::unique_ptr<Console> console_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  // Guards output_ and seen_, which the reader and the test thread share.
  std::mutex mutex_;
  std::string output_;
  size_t seen_ = 0;
};

// Rows and columns count from 1, the cell array from 0. Nothing is clipped, so the text must fit
// its row: "Status end" at column 70 fills columns 70 to 79, indexes 69 to 78.
void Put(ScreenBuffer& screen, int row, int column, const char* text, uint8_t attr) {
  for (int i = 0; text[i]; ++i) screen.cell[row - 1][column - 1 + i] = Cell{uint8_t(text[i]), attr};
}

// True when `output` sets `sgr` somewhere before it sends `text`.
bool SetBefore(const std::string& output, const std::string& sgr, const std::string& text) {
  const size_t at = output.find(text);
  // Searches backwards from the first occurrence of the text, so this shows that the sequence was
  // sent earlier, not that it is still in force there.
  return at != std::string::npos && output.rfind(sgr, at) != std::string::npos;
}

TEST_F(CursesConsoleTest, PaintsTheWholeScreenThenOnlyChanges) {
  Open();
  ScreenBuffer screen;
  ClearScreenBuffer(screen, 0x07);
  // Attribute 0x1E is foreground 14 on background 1. In curses_style.cc, 14 & 7 picks COLOR_YELLOW
  // (3) and the bright bit adds 8; this terminal type sends colour 11 as 93, and background
  // COLOR_BLUE (4) as 44.
  Put(screen, 1, 1, "Hello \xC9\xCD\xBB", 0x1E);
  Put(screen, 25, 70, "Status end", 0x70);
  console_->Paint(screen);
  std::string first = WaitFor("Status end");
  EXPECT_NE(first.find("Status end"), std::string::npos);
  EXPECT_NE(first.find("Hello ╔═╗"), std::string::npos);
  // Yellow on blue: PC colour 14 is curses' bright yellow, PC blue is curses 4.
  EXPECT_TRUE(SetBefore(first, "\x1b[93m", "Hello"));
  EXPECT_TRUE(SetBefore(first, "\x1b[44m", "Hello"));

  console_->Paint(screen);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Output(), "") << "nothing changed, nothing to send";

  Put(screen, 12, 40, "\xDB", 0x0C);
  console_->Paint(screen);
  std::string second = WaitFor("█");
  EXPECT_TRUE(SetBefore(second, "\x1b[91m", "█")) << "bright red";
  EXPECT_EQ(second.find("Hello"), std::string::npos);
  // Enough for a cursor move, colour changes and the three UTF-8 bytes of the block, but not for
  // sending an 80-column row again.
  EXPECT_LT(second.size(), 64u);
}

TEST_F(CursesConsoleTest, ReadsKeysAndTimesOutALoneEscape) {
  Open();
  // Three keys in one write: the Up arrow's sequence (scan code 72), a two-byte UTF-8 é (0x82 in
  // code page 437) and ESC x, expected as Alt+X (scan code 45). The bytes must be split correctly
  // without pauses between them.
  Type("\x1b[A\xc3\xa9\x1bx");
  LocalKey key;
  // Peeking must not consume the key: the first TakeKey below still expects the Up arrow.
  ASSERT_TRUE(console_->PeekKey(&key));
  const LocalKey expected[] = {{0, 72, false}, {0x82, 0, false}, {0, 45, true}};
  for (const LocalKey& want : expected) {
    ASSERT_TRUE(console_->TakeKey(&key));
    EXPECT_EQ(key, want);
  }
  EXPECT_FALSE(console_->TakeKey(&key));

  Type("\x1b");
  // With the 20 ms in Type, the ESC is about 30 ms old at the next TakeKey, which must still hold
  // it back; after 30 ms more it must come out as a plain key.
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(console_->TakeKey(&key)) << "an ESC may still begin a sequence";
  std::this_thread::sleep_for(30ms);
  ASSERT_TRUE(console_->TakeKey(&key));
  EXPECT_EQ(key, (LocalKey{27, 0, false}));
}

TEST_F(CursesConsoleTest, SmallTerminalGetsANoticeAndFollowsResizes) {
  SetSize(60, 20);
  Open();
  ScreenBuffer screen;
  ClearScreenBuffer(screen, 0x07);
  console_->Paint(screen);
  EXPECT_NE(WaitFor("needs 80x25").find("Console 60x20: the door needs 80x25"), std::string::npos);

  SetSize(70, 22);
  // The pseudo-terminal is not this process's controlling terminal, so changing its size sends no
  // signal here. raise returns after any handler has run, so the next Paint can act on the new
  // size.
  raise(SIGWINCH);
  console_->Paint(screen);
  EXPECT_NE(WaitFor("needs 80x25").find("Console 70x22: the door needs 80x25"), std::string::npos);

  SetSize(80, 25);
  raise(SIGWINCH);
  Put(screen, 25, 1, "Bottom row", 0x07);
  console_->Paint(screen);
  std::string full = WaitFor("Bottom row");
  EXPECT_NE(full.find("Bottom row"), std::string::npos);
  EXPECT_EQ(full.find("needs"), std::string::npos);
}

// The status line is shown over the caller's last rows, on the console only.
// While the caller's cursor stands above it the caller's rows stay in place;
// once the cursor goes below (a notice under a prompt on row 23 scrolls the
// caller's screen), the caller's rows move up until the cursor's row is the
// last one above the status line, and move back when the cursor comes up.
TEST_F(CursesConsoleTest, StatusLineCoversTheCallersLastRowsAndTheCursorsRowStaysInSight) {
  Open();
  ScreenBuffer screen;
  ClearScreenBuffer(screen, 0x07);
  Put(screen, 1, 1, "Caller top", 0x07);
  Put(screen, 23, 1, "[Press a Key]", 0x0D);
  Put(screen, 25, 1, "Caller bottom", 0x07);
  for (int row : {24, 25}) screen.statusCovers[row - 1] = true;
  for (int c = 0; c < 11; ++c) screen.status[24][c] = Cell{static_cast<uint8_t>(" Ada status"[c]), 0x1B};
  // Row 23 is the last one above the two covered rows, so nothing has to move yet.
  screen.cursorRow = 23;
  screen.cursorColumn = 14;
  console_->Paint(screen);
  std::string shown = WaitFor("Ada status");
  EXPECT_NE(shown.find("Ada status"), std::string::npos);
  EXPECT_NE(shown.find("[Press a Key]"), std::string::npos);
  EXPECT_EQ(shown.find("Caller bottom"), std::string::npos) << "row 25 is the status line's";

  // The rows must move up by 25 - 23 = 2, which brings row 25 to screen row 23 and pushes "Caller
  // top" out of sight. That is why its return can be seen in the output further down.
  screen.cursorRow = 25;
  screen.cursorColumn = 1;
  console_->Paint(screen);
  shown = WaitFor("Caller bottom");
  EXPECT_NE(shown.find("Caller bottom"), std::string::npos) << "the cursor's row in sight";
  EXPECT_EQ(shown.find("Ada status"), std::string::npos) << "the status line stays";

  screen.cursorRow = 5;
  console_->Paint(screen);
  shown = WaitFor("Caller top");
  EXPECT_NE(shown.find("Caller top"), std::string::npos) << "the caller's rows back in place";

  for (bool& covers : screen.statusCovers) covers = false;
  console_->Paint(screen);
  shown = WaitFor("Caller bottom");
  EXPECT_NE(shown.find("Caller bottom"), std::string::npos) << "no status line: the caller's row 25";
}

// 80 x 24, the usual default: the door's 23 rows and, last, the status row
// with the caller's name, speed and time; only the title row is left out.
TEST_F(CursesConsoleTest, TerminalOneRowShortLeavesOutOnlyTheStatusTitle) {
  SetSize(80, 24);
  Open();
  ScreenBuffer screen;
  ClearScreenBuffer(screen, 0x07);
  Put(screen, 23, 1, "Row 23 of the door", 0x07);
  for (int row : {24, 25}) screen.statusCovers[row - 1] = true;
  for (int c = 0; c < 10; ++c) {
    // Index 23 is row 24, the title that a 24-row terminal drops; index 24 is row 25, which must
    // then appear on the terminal's last row.
    screen.status[23][c] = Cell{static_cast<uint8_t>("Title row "[c]), 0x1B};
    screen.status[24][c] = Cell{static_cast<uint8_t>("Name, time"[c]), 0x1B};
  }
  console_->Paint(screen);
  std::string shown = WaitFor("Name, time");
  EXPECT_NE(shown.find("Row 23 of the door"), std::string::npos);
  EXPECT_NE(shown.find("Name, time"), std::string::npos);
  EXPECT_EQ(shown.find("Title row"), std::string::npos);
  EXPECT_EQ(shown.find("needs"), std::string::npos) << "no size notice";

  SetSize(80, 25);
  raise(SIGWINCH);
  console_->Paint(screen);
  shown = WaitFor("Name, time");
  EXPECT_NE(shown.find("Title row"), std::string::npos) << "a full console shows the title again";

  // With the status row kept, 23 rows would leave 22 for the door's 23, so the size notice takes
  // over.
  SetSize(80, 23);
  raise(SIGWINCH);
  console_->Paint(screen);
  EXPECT_NE(WaitFor("needs 80x25").find("Console 80x23: the door needs 80x25"), std::string::npos);
}

TEST_F(CursesConsoleTest, HandsTheTerminalBackAndTakesItAgain) {
  const tcflag_t cooked = LocalModes();
  ASSERT_TRUE(cooked & ICANON);
  Open();
  EXPECT_FALSE(LocalModes() & (ICANON | ECHO));
  ScreenBuffer screen;
  ClearScreenBuffer(screen, 0x07);
  Put(screen, 3, 3, "Kept", 0x07);
  console_->Paint(screen);
  // Uses up the first "Kept", so the one awaited after Resume can only come from the new painting.
  WaitFor("Kept");

  console_->Suspend();
  EXPECT_EQ(LocalModes(), cooked);
  // poll() ignores a negative descriptor, so a suspended console does not wake a caller waiting on
  // it.
  EXPECT_EQ(console_->InputFd(), -1);
  console_->Resume();
  EXPECT_FALSE(LocalModes() & ICANON);
  EXPECT_NE(WaitFor("Kept").find("Kept"), std::string::npos) << "resume paints everything anew";

  ConsoleEmergencyRestore();
  EXPECT_EQ(LocalModes(), cooked);
  EXPECT_NE(WaitFor("\x1b[?1049l").find("\x1b[?1049l"), std::string::npos);

  // Restore must cope with a terminal the emergency path has already reset, and with being called
  // twice.
  console_->Restore();
  console_->Restore();
  EXPECT_EQ(LocalModes(), cooked);
  EXPECT_NE(fcntl(slave_, F_GETFD), -1) << "the door's own descriptor stays open";
  EXPECT_FALSE(console_->Present());
}

TEST_F(CursesConsoleTest, ATerminalThatTakesNothingNeverHoldsUpThePaintsNorTheClose) {
  Open();
  // O_NONBLOCK belongs to the open file, not to one descriptor, so setting it would also affect
  // everyone else sharing the terminal.
  EXPECT_EQ(fcntl(slave_, F_GETFL) & O_NONBLOCK, 0) << "the terminal's shared file stays blocking";
  stop_ = true;  // nobody reads the terminal any more
  reader_.join();
  ScreenBuffer screen;
  ClearScreenBuffer(screen, 0x07);
  // Far more than a pseudo-terminal holds: every frame changes every row.
  bool waited = false;
  auto flood = [&] {
    for (int i = 0; i < 300; ++i) {
      const std::string text = std::to_string(i) + std::string(70, static_cast<char>('A' + i % 26));
      // The colour runs from 1 to 15, never black on black, and changes with each frame. The text
      // is at most 73 characters, so it fits the row. All 300 frames together would come to at
      // least 300 × 23 × 71 = 489,900 characters.
      for (int row = 1; row <= 23; ++row) Put(screen, row, 1, text.c_str(), static_cast<uint8_t>(1 + (i + row) % 15));
      console_->Paint(screen);
      waited = waited || console_->OutputFd() >= 0;
    }
  };
  const auto start = std::chrono::steady_clock::now();
  flood();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_TRUE(waited) << "output waited for the terminal";

  // Read again, the terminal gets the newest screen: frames were left out,
  // never bytes from the middle of one.
  Put(screen, 12, 20, " The newest screen ", 0x1E);
  stop_ = false;
  reader_ = std::thread([this] { Drain(); });
  for (int i = 0; i < 100 && console_->OutputFd() >= 0; ++i) {
    pollfd p{console_->OutputFd(), POLLOUT, 0};
    poll(&p, 1, 50);
    // Paint also moves the waiting output along; OutputFd goes back to -1 once nothing is left to
    // send.
    console_->Paint(screen);
  }
  EXPECT_EQ(console_->OutputFd(), -1);
  console_->Paint(screen);
  EXPECT_NE(WaitFor(" The newest screen ").find(" The newest screen "), std::string::npos);

  // Closing on a stalled terminal gives up soon and still puts its modes back.
  stop_ = true;
  reader_.join();
  flood();
  const auto closing = std::chrono::steady_clock::now();
  console_->Restore();
  EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s);
  EXPECT_TRUE(LocalModes() & ICANON);
}

TEST_F(CursesConsoleTest, GoesQuietWhenTheTerminalHangsUp) {
  Open();
  stop_ = true;
  reader_.join();
  close(master_);
  // Keeps TearDown from closing the same descriptor number a second time.
  master_ = -1;
  LocalKey key;
  // The hang-up is noticed while looking for a key, so this call has to come before the checks on
  // Present and InputFd.
  EXPECT_FALSE(console_->PeekKey(&key));
  EXPECT_FALSE(console_->Present());
  EXPECT_EQ(console_->InputFd(), -1) << "a dead descriptor would keep waking the door";
}

TEST_F(CursesConsoleTest, RefusesWhatIsNoTerminal) {
  std::string why;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  EXPECT_FALSE(OpenCursesConsole(pipeFds[0], pipeFds[1], &why));
  EXPECT_EQ(why, "not a terminal");
  close(pipeFds[0]);
  close(pipeFds[1]);
  {
    // The inner scope puts the fixture's TERM back at its end, which the last Open of this test
    // depends on.
    ScopedEnv unknown("TERM", "no-such-terminal");
    EXPECT_FALSE(OpenCursesConsole(slave_, slave_, &why));
    EXPECT_NE(why.find("no-such-terminal"), std::string::npos) << why;
  }
  // Terminal types without cursor addressing (dumb) or colours (vt100) are
  // refused before anything reaches the terminal.
  const std::string needs = "needs cursor addressing and colours (try TERM=xterm or linux)";
  for (const char* term : {"dumb", "vt100"}) {
    ScopedEnv type("TERM", term);
    EXPECT_FALSE(OpenCursesConsole(slave_, slave_, &why)) << term;
    EXPECT_EQ(why, "TERM=" + std::string(term) + " cannot serve as the console: it " + needs);
  }
  {
    ScopedEnv empty("TERM", "");
    EXPECT_FALSE(OpenCursesConsole(slave_, slave_, &why));
    EXPECT_EQ(why, "TERM is not set: the console needs a terminal type with cursor addressing and colours "
                   "(try TERM=xterm or linux)");
  }
  // Gives the reader time to collect stray bytes; without the pause, empty output would prove
  // little.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Output(), "");
  Open();  // a failed attempt leaves nothing behind
}

}  // namespace
