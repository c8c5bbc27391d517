#include "platform/curses_console.h"

#include "platform/curses_style.h"
#include "platform/keydecoder.h"
#include "platform/signals.h"
#include "platform/term_type.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// How long a lone ESC waits for the rest of a sequence before it counts as
// the Escape key; terminals send a whole sequence in one burst.
constexpr long kEscapeWaitNs = 25'000'000;

// How long closing the console waits for a stalled terminal to take the
// last bytes (the terminal's own modes and screen back) before it gives up.
constexpr int kCloseDrainMs = 200;
// How long the shell waits for the same before it takes the terminal.
constexpr int kSuspendDrainMs = 1000;
// Room asked for in the pipe curses writes into: far more than one frame,
// which is all it ever holds.
constexpr int kPipeRoom = 1 << 20;

struct ConsoleState {
  bool open;                      // a console is up; there is only ever one
  SCREEN* screen;                 // the curses screen on the sysop's terminal
  FILE* in;                       // curses' input, on our own duplicated descriptor
  FILE* out;                      // curses' output: the write end of `pipeIn`
  int inFd;                       // descriptor the keys are read from (the duplicate)
  int outFd;                      // the terminal, blocking: sized, moded, lent to the shell
  int writeFd;                    // the terminal opened anew, non-blocking: the screen goes here
  bool writeReopened;             // writeFd is a file of its own (else a duplicate of outFd)
  int pipeIn;                     // curses' output arrives on this pipe's read end
  std::string pending;            // curses' output not yet taken by the terminal
  size_t sent;                    // bytes of `pending` already written
  termios raw;                    // the console's modes on the terminal
  termios saved;                  // the terminal's modes when the console opened
  struct sigaction oldWinch;      // SIGWINCH handling before ours, put back on close
  bool utf8;                      // the locale is UTF-8: cells go out as Unicode
  bool hungUp;                    // the terminal went away: nothing painted, no keys
  bool suspended;                 // the terminal is lent to the shell (Suspend)
  CellStyle style;                // how each attribute and character byte is shown
  Cell shown[kScreenRows][kScreenColumns];  // cells as last painted, by terminal line
  bool shownValid;                // shown matches the terminal (else paint everything)
  int shownCursorRow;             // cursor as last painted, 1-based
  int shownCursorColumn;
  int cursorVisible;              // last curs_set value, -1 before the first
  int rows;                       // terminal lines that show buffer rows
  int columns;                    // buffer columns that fit on the terminal
  int leftOut;                    // buffer row not shown to make room, 0 for none
  bool notice;                    // the terminal's last line holds the size notice
  KeyDecoder decoder;             // key bytes not yet whole keys
  std::deque<LocalKey> keys;      // decoded keys not yet taken
  timespec lastByte;              // when the last key byte arrived
  volatile sig_atomic_t resized;  // SIGWINCH came: size the screen anew at the next paint
  volatile sig_atomic_t armed;    // ConsoleEmergencyRestore may act
  char reset[96];                 // terminal's own reset strings, ready for the emergency
  size_t resetLength;
};

ConsoleState state;

void ResetState() {
  state.open = false;
  state.screen = nullptr;
  state.in = state.out = nullptr;
  state.inFd = state.outFd = state.writeFd = state.pipeIn = -1;
  state.writeReopened = false;
  state.pending.clear();
  state.pending.shrink_to_fit();
  state.sent = 0;
  state.utf8 = state.hungUp = state.suspended = false;
  state.shownValid = false;
  state.shownCursorRow = state.shownCursorColumn = 0;
  state.cursorVisible = -1;
  state.rows = state.columns = 0;
  state.leftOut = 0;
  state.notice = false;
  KeyDecoderReset(state.decoder, true);
  state.keys.clear();
  state.lastByte = timespec{};
  state.resized = 0;
  state.armed = 0;
  state.resetLength = 0;
}

void OnWinch(int) {
  state.resized = 1;
  WakeWaits();
}

long ElapsedNs(const timespec& since) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since.tv_sec) * 1'000'000'000L + (now.tv_nsec - since.tv_nsec);
}

// Appends a terminfo string for the emergency reset, without its padding
// ("$<5>"), which only curses knows how to turn into delays. One that does
// not fit is left out whole: half an escape sequence is worse than none.
void AddReset(const char* capability) {
  const char* s = tigetstr(capability);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
  std::string text;
  for (; *s; ++s) {
    const char* close = s[0] == '$' && s[1] == '<' ? std::strchr(s, '>') : nullptr;
    if (close)
      s = close;
    else
      text += *s;
  }
  if (text.size() > sizeof state.reset - state.resetLength) return;
  std::memcpy(state.reset + state.resetLength, text.data(), text.size());
  state.resetLength += text.size();
}

// Works out how much of the buffer fits and whether the last line must
// carry the size notice instead. A terminal one line short (80 x 24, the
// usual default) goes without the status title, so that its last line holds
// the status row that matters: the caller's name, speed and time left.
void Layout() {
  state.notice = LINES < kScreenRows - 1 || COLS < kScreenColumns;
  state.leftOut = !state.notice && LINES == kScreenRows - 1 ? kScreenRows - 1 : 0;
  state.rows = std::min(kScreenRows, state.notice ? LINES - 1 : LINES);
  state.columns = std::min(kScreenColumns, COLS);
  state.rows = std::max(state.rows, 0);
  state.columns = std::max(state.columns, 0);
}

// The buffer row, 1-based, shown on terminal line `line`, 0-based.
int BufferRow(int line) { return state.leftOut && line + 1 >= state.leftOut ? line + 2 : line + 1; }

// The terminal line, 0-based, that shows buffer row `row`, or -1 for none.
int TerminalLine(int row) {
  if (row < 1 || row == state.leftOut) return -1;
  const int line = state.leftOut && row > state.leftOut ? row - 2 : row - 1;
  return line < state.rows ? line : -1;
}

void DrawNotice() {
  if (!state.notice || LINES < 1) return;
  char text[80];
  std::snprintf(text, sizeof text, "Console %dx%d: the door needs %dx%d", COLS, LINES, kScreenColumns,
                kScreenRows);
  wmove(stdscr, LINES - 1, 0);
  wclrtoeol(stdscr);
  wattrset(stdscr, A_REVERSE);
  wcolor_set(stdscr, state.style.pairs[0x07], nullptr);
  waddnstr(stdscr, text, COLS);
  wattrset(stdscr, A_NORMAL);
  wcolor_set(stdscr, 0, nullptr);
}

void DrawCell(int row, int column, Cell cell) {
  const attr_t attrs = state.style.attrs[cell.attr];
  const short pair = state.style.pairs[cell.attr];
  const uint8_t ch = state.style.hidden[cell.attr] ? ' ' : cell.ch;
  if (state.utf8) {
    wchar_t text[2] = {state.style.wide[ch], 0};
    cchar_t glyph;
    setcchar(&glyph, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &glyph);
  } else {
    mvwaddch(stdscr, row, column, state.style.narrow[ch] | attrs | COLOR_PAIR(pair));
  }
}

// The layout for the terminal's size as it is now. Curses cannot size the
// pipe it writes to: the terminal's own size, if it tells it.
void ApplyResize() {
  state.resized = 0;
  winsize size{};
  if (ioctl(state.outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  wclear(stdscr);
  Layout();
  state.shownValid = false;
}

void HangUp();

// Moves what curses has written into the pipe onto the pending bytes.
void Collect() {
  if (state.pipeIn < 0) return;
  std::fflush(state.out);
  char buffer[16384];
  for (;;) {
    ssize_t n = read(state.pipeIn, buffer, sizeof buffer);
    if (n > 0) {
      state.pending.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
}

// Writes pending bytes as far as the terminal takes them now, never
// waiting; true when none are left. A terminal that is gone takes nothing
// more: the bytes are dropped and the console hangs up.
bool Drain() {
  Collect();
  while (state.sent < state.pending.size()) {
    size_t count = state.pending.size() - state.sent;
    if (!state.writeReopened) {
      // A descriptor shared with others cannot be made non-blocking: it is
      // written only when it says there is room, a little at a time.
      pollfd p{state.writeFd, POLLOUT, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) break;
      count = std::min<size_t>(count, 256);
    }
    ssize_t n = write(state.writeFd, state.pending.data() + state.sent, count);
    if (n > 0) {
      state.sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    state.sent = state.pending.size();
    HangUp();
  }
  if (state.sent < state.pending.size()) return false;
  state.pending.clear();
  state.sent = 0;
  return true;
}

// Drains for up to `ms` milliseconds, waiting for room in between.
bool DrainFor(int ms) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (!Drain()) {
    const long left = ms - ElapsedNs(start) / 1'000'000;
    if (left <= 0) return false;
    pollfd p{state.writeFd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

// Bytes still waiting for the terminal; given up on once it is closed.
void DropPending() {
  Collect();
  state.pending.clear();
  state.sent = 0;
}

// How the caller's rows sit on the console: the rows above the status line
// that the terminal shows line for line (`room`), and how far the caller's
// screen is moved up in them (`up`).
struct CallerView {
  int room;
  int up;
};

// The caller's screen has 25 rows, and the status line lies over its last
// ones on the console. Text that reaches the caller's rows under it (a line
// that scrolls the caller's screen, a notice below a prompt on row 23) would
// stay out of the sysop's sight until later lines pushed it up, or for good.
// So the caller's rows are shown as through a window as tall as the room
// above the status line, moved down with the caller's cursor: its row is the
// last one shown while it stands below that room, and the caller's top rows
// are the ones left out meanwhile. Where the status line is not one block at
// the bottom, or the terminal has not the room, the rows stay where they are.
CallerView ViewOf(const ScreenBuffer& screen) {
  int room = 0;
  while (room < kScreenRows && !screen.statusCovers[room]) ++room;
  for (int row = room + 1; row <= kScreenRows; ++row)
    if (!screen.statusCovers[row - 1]) return {room, 0};
  if (room == 0 || room == kScreenRows || TerminalLine(room) != room - 1) return {room, 0};
  return {room, std::clamp(screen.cursorRow - room, 0, kScreenRows - room)};
}

void PaintScreen(const ScreenBuffer& screen) {
  if (!state.open || state.hungUp || state.suspended) return;
  // While the last frame is still on its way this one is left out: the
  // next paint after the terminal has taken it sends what changed since.
  if (!Drain()) return;
  if (state.resized) ApplyResize();
  const CallerView view = ViewOf(screen);
  bool changed = !state.shownValid;
  for (int r = 0; r < state.rows; ++r) {
    const int shownRow = BufferRow(r);
    const Cell* cells = view.up > 0 && shownRow <= view.room ? screen.cell[shownRow - 1 + view.up]
                                                              : ShownRow(screen, shownRow);
    for (int c = 0; c < state.columns; ++c) {
      const Cell cell = cells[c];
      Cell& was = state.shown[r][c];
      if (state.shownValid && cell.ch == was.ch && cell.attr == was.attr) continue;
      DrawCell(r, c, cell);
      was = cell;
      changed = true;
    }
  }
  if (!state.shownValid) DrawNotice();
  state.shownValid = true;
  const int row = screen.cursorRow, column = screen.cursorColumn;
  if (!changed && row == state.shownCursorRow && column == state.shownCursorColumn) return;
  state.shownCursorRow = row;
  state.shownCursorColumn = column;
  // The caller's cursor on a row the status line covers is not shown there:
  // it would blink in the middle of the status line.
  const int line = TerminalLine(row - view.up);
  const int visible = line >= 0 && !screen.statusCovers[row - view.up - 1] && column >= 1 && column <= state.columns;
  if (visible) wmove(stdscr, line, column - 1);
  if (visible != state.cursorVisible) {
    curs_set(visible);
    state.cursorVisible = visible;
  }
  wrefresh(stdscr);
  Drain();
}

void HangUp() {
  state.hungUp = true;
  KeyDecoderReset(state.decoder, state.utf8);
}

// Reads whatever key bytes are waiting without blocking. The descriptor is
// polled rather than made O_NONBLOCK: the flag would land on the open file
// the door's own output shares, and curses' writes would start failing.
void PumpKeys() {
  if (!state.open || state.hungUp || state.suspended) return;
  std::vector<LocalKey> out;
  for (;;) {
    pollfd p{state.inFd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    if (p.revents & POLLIN) {
      uint8_t buffer[256];
      ssize_t n = read(state.inFd, buffer, sizeof buffer);
      if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) KeyDecoderFeed(state.decoder, buffer[i], out);
        clock_gettime(CLOCK_MONOTONIC, &state.lastByte);
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    }
    HangUp();
    break;
  }
  if (KeyDecoderPending(state.decoder) && ElapsedNs(state.lastByte) >= kEscapeWaitNs)
    KeyDecoderFlush(state.decoder, out);
  state.keys.insert(state.keys.end(), out.begin(), out.end());
}

void CloseConsole() {
  if (!state.open) return;
  state.armed = 0;
  set_term(state.screen);
  if (!isendwin()) endwin();
  if (!state.hungUp) DrainFor(kCloseDrainMs);
  DropPending();
  delscreen(state.screen);
  // Not TCSADRAIN: a terminal that takes nothing would never let it return.
  tcsetattr(state.inFd, TCSANOW, &state.saved);
  sigaction(SIGWINCH, &state.oldWinch, nullptr);
  std::fclose(state.in);
  std::fclose(state.out);
  close(state.pipeIn);
  close(state.outFd);
  close(state.writeFd);
  ResetState();
}

class CursesConsole final : public Console {
 public:
  ~CursesConsole() override { CloseConsole(); }
  bool Present() override { return state.open && !state.hungUp; }
  void Paint(const ScreenBuffer& screen) override { PaintScreen(screen); }
  int InputFd() override { return Present() && !state.suspended ? state.inFd : -1; }
  int OutputFd() override {
    return Present() && !state.suspended && state.sent < state.pending.size() ? state.writeFd : -1;
  }
  bool PeekKey(LocalKey* key) override {
    PumpKeys();
    if (state.keys.empty()) return false;
    *key = state.keys.front();
    return true;
  }
  bool TakeKey(LocalKey* key) override {
    if (!PeekKey(key)) return false;
    state.keys.pop_front();
    return true;
  }
  bool KeyPending() override { return Present() && KeyDecoderPending(state.decoder); }
  void Suspend() override {
    if (!state.open || state.suspended) return;
    state.suspended = true;
    KeyDecoderReset(state.decoder, state.utf8);
    if (state.hungUp) return;
    endwin();
    // The shell gets the terminal whole: no half-sent sequence left over.
    if (!DrainFor(kSuspendDrainMs)) DropPending();
    tcsetattr(state.inFd, TCSANOW, &state.saved);
  }
  void Resume() override {
    if (!state.open || !state.suspended) return;
    state.suspended = false;
    if (state.hungUp) return;
    state.resized = 1;  // the shell may have seen the terminal change size
    state.cursorVisible = -1;
    tcsetattr(state.inFd, TCSANOW, &state.raw);
    clearok(curscr, TRUE);
    wrefresh(stdscr);
    Drain();
  }
  // The terminal the screen is written on is the sysop's own in every mode,
  // never the caller's line.
  int ShellFd() override { return Present() ? state.outFd : -1; }
  void Restore() override { CloseConsole(); }
};

// The terminal behind `fd` opened again, write-only and non-blocking: a file
// of the console's own, so the flag never reaches the file the sysop's shell
// and the door's standard descriptors share. -1 when it cannot be had.
int ReopenNonBlocking(int fd) {
  struct stat was;
  if (fstat(fd, &was) != 0) return -1;
  char path[256];
  int again = -1;
  if (ttyname_r(fd, path, sizeof path) == 0)
    again = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (again < 0) {
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    again = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  struct stat is;
  if (again >= 0 && (fstat(again, &is) != 0 || is.st_rdev != was.st_rdev)) {
    close(again);
    again = -1;
  }
  return again;
}

// The console's modes: what curses' raw(), noecho() and nonl() ask for, set
// here because curses writes into a pipe and cannot reach the terminal.
termios RawModes(const termios& cooked) {
  termios t = cooked;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
  t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// Opens the curses screen. Keys are read from a duplicate of `inFd`; the
// screen is not written by curses itself, which would wait for a terminal
// that takes nothing, but into a pipe, from which the console passes it on
// without blocking (Drain). Closing curses' FILEs leaves the door's own
// descriptors alone.
bool StartCurses(int inFd, int outFd, std::string* why) {
  int pipeFds[2] = {-1, -1};
  state.inFd = fcntl(inFd, F_DUPFD_CLOEXEC, 3);
  state.outFd = fcntl(outFd, F_DUPFD_CLOEXEC, 3);
  state.writeFd = ReopenNonBlocking(outFd);
  state.writeReopened = state.writeFd >= 0;
  if (!state.writeReopened && state.outFd >= 0) state.writeFd = fcntl(state.outFd, F_DUPFD_CLOEXEC, 3);
  if (pipe2(pipeFds, O_CLOEXEC) == 0) {
    fcntl(pipeFds[1], F_SETPIPE_SZ, kPipeRoom);
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    state.pipeIn = pipeFds[0];
  }
  if (state.inFd >= 0) state.in = fdopen(state.inFd, "r");
  if (pipeFds[1] >= 0) state.out = fdopen(pipeFds[1], "w");
  if (state.in && state.out && state.outFd >= 0 && state.writeFd >= 0) {
    // Curses claims SIGINT, SIGTERM and SIGTSTP when nobody has; those
    // belong to the door, so whatever was there before goes back.
    static constexpr int kTheirs[] = {SIGINT, SIGTERM, SIGTSTP};
    struct sigaction before[3];
    for (int i = 0; i < 3; ++i) sigaction(kTheirs[i], nullptr, &before[i]);
    struct sigaction winch {};
    winch.sa_handler = OnWinch;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, &state.oldWinch);
    // Curses keeps a block from its first start for the rest of the process
    // where the leak checker cannot see it; that one is no leak of ours.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    state.screen = newterm(nullptr, state.out, state.in);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    for (int i = 0; i < 3; ++i) sigaction(kTheirs[i], &before[i], nullptr);
    sigaction(SIGWINCH, &winch, nullptr);
    if (state.screen) return true;
    sigaction(SIGWINCH, &state.oldWinch, nullptr);
    *why = std::string("curses cannot drive terminal type \"") + std::getenv("TERM") + "\"";
  } else {
    *why = std::string("cannot open the terminal: ") + std::strerror(errno);
  }
  if (state.in) std::fclose(state.in);
  else if (state.inFd >= 0) close(state.inFd);
  if (state.out) std::fclose(state.out);
  else if (pipeFds[1] >= 0) close(pipeFds[1]);
  if (state.pipeIn >= 0) close(state.pipeIn);
  if (state.outFd >= 0) close(state.outFd);
  if (state.writeFd >= 0) close(state.writeFd);
  ResetState();
  return false;
}

}  // namespace

std::unique_ptr<Console> OpenCursesConsole(int inFd, int outFd, std::string* why) {
  std::string reason;
  if (!why) why = &reason;
  if (state.open) {
    *why = "the console is already open";
    return nullptr;
  }
  ResetState();
  const char* term = std::getenv("TERM");
  if (!isatty(inFd) || !isatty(outFd)) {
    *why = "not a terminal";
    return nullptr;
  }
  if (std::string problem = TermTypeProblem(term, outFd); !problem.empty()) {
    *why = problem;
    return nullptr;
  }
  if (tcgetattr(inFd, &state.saved) != 0) {
    *why = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return nullptr;
  }
  // Only the character type: LC_ALL would also change how the door's
  // numbers print.
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!StartCurses(inFd, outFd, why)) return nullptr;

  state.open = true;
  state.utf8 = utf8;
  KeyDecoderReset(state.decoder, utf8);
  raw();
  noecho();
  nonl();
  state.raw = RawModes(state.saved);
  tcsetattr(state.inFd, TCSANOW, &state.raw);
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  // Curses would stop an update halfway when a key is waiting; here the
  // door reads the keys itself, so that check only leaves screens half drawn.
  typeahead(-1);
  SetUpCellStyle(state.style);
  ApplyResize();
  AddReset("sgr0");
  AddReset("cnorm");
  AddReset("rmcup");
  state.armed = 1;
  return std::make_unique<CursesConsole>();
}

int OpenSysopTerminal(int callerFd) {
  // /dev/tty reports its own device number, not the terminal behind it, so
  // the caller's line is recognised the other way round: it is the
  // controlling terminal when it answers for the foreground process group.
  if (callerFd >= 0 && isatty(callerFd) && tcgetpgrp(callerFd) >= 0) return -1;
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // A door in the background of someone's terminal (a BBS run in a shell
  // that starts its doors in process groups of their own) leaves it alone:
  // two nodes would otherwise paint one screen and take each other's keys.
  if (tty >= 0 && tcgetpgrp(tty) != getpgrp()) {
    close(tty);
    return -1;
  }
  return tty;
}

void ConsoleEmergencyRestore() {
  if (!state.armed) return;
  state.armed = 0;
  size_t done = 0;
  while (done < state.resetLength) {
    ssize_t n = write(state.writeFd, state.reset + done, state.resetLength - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  tcsetattr(state.inFd, TCSANOW, &state.saved);
}
