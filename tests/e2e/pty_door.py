"""Runs the door in a pseudo-terminal and reads the sysop's console with pyte,
an ANSI terminal that owes nothing to the door's own emulator."""

import bisect
import fcntl
import os
import select
import socket
import struct
import subprocess
import sys
import termios
import threading
import time

import pyte


class ScreenReader:
    """A pyte screen fed by the subclass's `pump`, and the waits every test
    uses on it. `ended()` says when the source has nothing more to give."""

    closed = False  # set by a pump that finds the source gone

    def pump(self, seconds=0.1):
        raise NotImplementedError

    def ended(self):
        return self.closed

    def text(self):
        return "\n".join(self.screen.display)

    def row(self, n):
        """Row n, 1-based, as on the door's screen."""
        return self.screen.display[n - 1]

    def shows(self, text, park=None):
        """Whether the screen shows `text` and, when `park` (row, column) is
        given, the cursor stands there."""
        cursor = (self.screen.cursor.y + 1, self.screen.cursor.x + 1)
        return text in self.text() and (park is None or cursor == park)

    def until(self, condition, timeout=10.0):
        """Reads until `condition()` holds, the time is up or the source has
        ended; whether it held."""
        end = time.monotonic() + timeout
        while not condition() and time.monotonic() < end and not self.ended():
            self.pump(0.05)
        return condition()

    def wait_for(self, text, timeout=10.0, park=None):
        """Waits until the screen shows `text` and, when `park` is given, the
        cursor stands there: where a screen leaves it once drawn."""
        return self.until(lambda: self.shows(text, park), timeout)

    def answer(self, waits_for, keys, timeout=10.0, park=None):
        """Waits until the screen shows `waits_for` (with the cursor at `park`
        where given: a screen file's text is there before the file has gone
        out in full), then types `keys`."""
        check(self.wait_for(waits_for, timeout=timeout, park=park), f"never saw {waits_for!r}:\n" + self.text())
        if keys:
            self.send(keys)


class PtyDoor(ScreenReader):
    def __init__(self, program, args=(), cwd=None, rows=25, cols=80, env=None, pass_fds=(),
                 stdin=None, stdout=None):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.termios_before = termios.tcgetattr(self.slave)
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        # pyte honours the line-drawing character set only outside UTF-8.
        self.stream.use_utf8 = (env or {}).get("LANG", "C.UTF-8").upper().endswith("UTF-8")
        self.raw = b""
        full_env = dict(os.environ)
        full_env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        full_env.update(env or {})
        self.proc = subprocess.Popen(
            [program, *args], stdin=self.slave if stdin is None else stdin,
            stdout=self.slave if stdout is None else stdout, stderr=self.slave,
            cwd=cwd, env=full_env, start_new_session=True, pass_fds=pass_fds,
            preexec_fn=lambda: fcntl.ioctl(2, termios.TIOCSCTTY, 0))
        # The console is read all the time, as a sysop's terminal would be: a
        # console nobody reads fills the pty and stalls the door on its writes.
        self._arrived = threading.Condition()
        self._pending = bytearray()
        self._stop = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        while not self._stop:
            if not select.select([self.master], [], [], 0.05)[0]:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                data = b""
            with self._arrived:
                if not data:
                    self._stop = True
                self._pending += data
                self._arrived.notify_all()

    def pump(self, seconds=0.1):
        """Feeds pyte what the door has written, waiting up to `seconds` for some."""
        end = time.monotonic() + seconds
        with self._arrived:
            while not self._pending and not self._stop:
                left = end - time.monotonic()
                if left <= 0:
                    return
                self._arrived.wait(left)
            data = bytes(self._pending)
            self._pending.clear()
        self.raw += data
        self.stream.feed(data)

    def ended(self):
        with self._arrived:
            return self._stop and not self._pending

    def cell(self, row, col):
        return self.screen.buffer[row - 1][col - 1]

    def send(self, data):
        os.write(self.master, data)

    def finish(self, timeout=5.0):
        """Waits for the door to end; returns its exit code."""
        end = time.monotonic() + timeout
        while self.proc.poll() is None and time.monotonic() < end:
            self.pump(0.05)
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("the door did not end")
        self.pump(0.1)
        return self.proc.returncode

    def termios_restored(self):
        return termios.tcgetattr(self.slave) == self.termios_before

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._stop = True
        self._reader.join()
        os.close(self.master)
        os.close(self.slave)


# Where the cursor parks once a screen is drawn in full and waits for a key:
# after "[Press a Key]" on row 23, after the menu's "Your choice:", and after
# the elapsed clock while a game waits. A key sent before then may be read by
# a screen file still going out, and lost.
PRESS_KEY = (23, 14)
MENU = (17, 47)
GAME = (20, 78)

# The text of the menu's last row, the last its screen file draws.
MENU_LAST_ROW = "A colour puzzle"

# The door shows "No Carrier" for about a second before it ends; this allows
# for that and for a loaded machine.
END_WITHIN = 1.5


def drawn(screen, cue, park):
    """Whether `screen` shows `cue` on a screen drawn in full: the cursor
    parked at `park` (None: anywhere), after "[Press a Key]" where it parks at
    PRESS_KEY."""
    return screen.shows(cue) and screen.shows("[Press a Key]" if park == PRESS_KEY else "", park)


def menu_drawn(screen, after=None, timeout=10.0):
    """Waits for the menu drawn to its last row with the cursor at "Your
    choice"; `after` says what led there, for the failure's message."""
    check(screen.wait_for(MENU_LAST_ROW, timeout=timeout, park=MENU),
          f"not at the menu{' after ' + after if after else ''}, cursor at "
          f"{screen.screen.cursor.y + 1},{screen.screen.cursor.x + 1}:\n" + screen.text())


def whole_call(screen, keys=b"qqqqq", bbs="", sysop=""):
    """A call from the intro to the goodbye on `screen` (a console or a
    caller's screen): `keys` are the five that leave the intro, the credits,
    the menu (so "q"), the credits again and the goodbye; each is sent once
    its screen is drawn in full."""
    check(len(keys) == 5, f"five keys leave a call, not {keys!r}")
    intro, credits, menu, credits_again, goodbye = (keys[i:i + 1] for i in range(5))
    for key, cue, park in [(None, "[Press a Key]", PRESS_KEY),
                           (intro, f"Brought to you courtesy of {bbs}", PRESS_KEY),
                           (credits, MENU_LAST_ROW, MENU),
                           (menu, f"SysOp {sysop}", PRESS_KEY),
                           (credits_again, "The Zendral II", PRESS_KEY)]:
        if key:
            screen.send(key)
        check(screen.until(lambda: drawn(screen, cue, park)), f"no {cue!r} after {key!r}:\n" + screen.text())
    screen.send(goodbye)


# Where the cursor stands in the name field when a door started with
# --ask-name first asks who is calling.
NAME_FIELD = (3, 20)


def say_name(screen, name):
    """Answers the first asking of a door started with --ask-name: `name` and Enter."""
    screen.answer("What is your name?", name.encode("latin-1") + b"\r", park=NAME_FIELD)


# What the door writes at the start to ask an ANSI terminal for its
# character set, and what it writes to take the test character away again.
PROBE = b"\r\xe2\x96\x92\x1b[6n"
PROBE_ERASE = b"\r   \r"


class ColourScreen(pyte.Screen):
    """A pyte screen whose clear screen and scrolling fill every cell with the
    current colours, as a terminal does (pyte's own leave cells never written,
    and the line scrolled in, in the default colours)."""

    def index(self):
        bottom = self.margins.bottom if self.margins else self.lines - 1
        scrolls = self.cursor.y == bottom
        super().index()
        if scrolls:
            line = self.buffer[bottom]
            for x in range(self.columns):
                line[x] = self.cursor.attrs

    def erase_in_display(self, how=0, *args, **kwargs):
        rows = {0: range(self.cursor.y + 1, self.lines), 1: range(self.cursor.y)}.get(how, range(self.lines))
        super().erase_in_display(how, *args, **kwargs)
        for y in rows:
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = self.cursor.attrs


class Caller(ScreenReader):
    """The caller's end of a line: reads what the door sends into a pyte screen.

    By default a BBS terminal in CP437: every byte is its CP437 character,
    a form feed clears and a clear screen homes. `utf8` makes
    it a UTF-8 terminal; `homes=False` leaves pyte's own xterm-style clear
    (no home, form feed as line feed); `translates` puts a BBS in between
    that turns the door's CP437 into UTF-8 for a UTF-8 terminal. The
    terminal answers cursor position requests unless `answers` is false."""

    def __init__(self, fd, rows=25, cols=80, utf8=False, homes=True, translates=False, answers=True):
        self.fd = fd
        self.screen = ColourScreen(cols, rows)
        self.utf8 = utf8 or translates
        if self.utf8:
            self.stream = pyte.ByteStream(self.screen)
        else:
            self.stream = pyte.Stream(self.screen)
        self.homes = homes
        self.translates = translates
        if answers:
            self.screen.write_process_input = self._answer
        self.raw = b""
        self.arrivals = []  # (offset in raw, time.monotonic()) of each read
        self.closed = False

    def _answer(self, text):
        try:
            os.write(self.fd, text.encode("ascii"))
        except OSError:
            pass

    def _feed(self, data):
        if self.homes:
            data = bbs_terminal(data)
        if self.translates:
            data = data.decode("cp437").encode("utf-8")
        self.stream.feed(data if self.utf8 else data.decode("cp437"))

    def pump(self, seconds=0.1, most=65536):
        """Reads for `seconds`, at most `most` bytes a read."""
        end = time.monotonic() + seconds
        while not self.closed:
            left = end - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                return
            try:
                data = os.read(self.fd, most)
            except OSError:
                data = b""
            if not data:
                self.closed = True
                return
            self.arrivals.append((len(self.raw), time.monotonic()))
            self.raw += data
            self._feed(data)

    def arrived(self, offset):
        """When the byte at `offset` in raw was read."""
        return self.arrivals[bisect.bisect_right(self.arrivals, (offset, float("inf"))) - 1][1]

    def cp437_row(self, n):
        """Row n as the caller's CP437 terminal shows it."""
        return self.row(n)

    def send(self, data):
        os.write(self.fd, data)

    def quiet(self, seconds=0.05, timeout=5.0):
        """Reads until the door has sent nothing for `seconds`."""
        end = time.monotonic() + timeout
        while time.monotonic() < end and not self.closed:
            before = len(self.raw)
            self.pump(seconds)
            if len(self.raw) == before:
                return


class PtyClient(ScreenReader):
    """A client program (telnet, rlogin) on a pty of 80 x 25, its screen a
    BBS terminal in CP437, read with pyte."""

    def __init__(self, program, args):
        import pexpect
        self._pexpect = pexpect
        self.client = pexpect.spawn(program, args, dimensions=(25, 80), timeout=10,
                                    env={"TERM": "ansi", "PATH": os.environ.get("PATH", "/usr/bin:/bin")})
        self.screen = pyte.Screen(80, 25)
        self._stream = pyte.ByteStream(self.screen)
        self._stream.use_utf8 = False  # the door sends CP437

    def pump(self, seconds=0.1):
        """Feeds pyte what the client shows, waiting up to `seconds` for some."""
        if self.closed:
            return
        try:
            self._stream.feed(bbs_terminal(self.client.read_nonblocking(65536, timeout=seconds)))
        except self._pexpect.TIMEOUT:
            pass
        except self._pexpect.EOF:
            self.closed = True

    def send(self, data):
        self.client.send(data)

    def read_until(self, text, timeout=10.0, park=None):
        """`wait_for` by another name."""
        return self.wait_for(text, timeout, park)


class TelnetCaller(PtyClient):
    """Debian's telnet client on a pty, connected to a port of the test's
    own; `conn` is the accepted socket, what inetd or systemd hands a door."""

    def __init__(self, port=None):
        """Connects to `port` when given (`conn` is then None); else to a
        port of the test's own, whose accepted socket is `conn`."""
        listener = None
        if port is None:
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            listener.settimeout(10)
            port = listener.getsockname()[1]
        super().__init__("telnet", ["127.0.0.1", str(port)])
        self.conn = None
        if listener is not None:
            try:
                self.conn, _ = listener.accept()
            except OSError:
                self.client.close(force=True)
                raise
            finally:
                listener.close()


ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "art")
# The release's version, kept in the source tree's VERSION file.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "VERSION")) as _f:
    VERSION = _f.readline().strip()


def socket_door(program, scratch, make_args=None, door_class=None):
    """Starts the door in `scratch` for a caller on a connected socket; the
    console is a pty as usual. `make_args` turns the door's descriptor into
    the command line (by default --socket FD DOOR.SYS). Returns the door and
    the caller's end of the socket."""
    door_end, caller_sock = socket.socketpair()
    fd = door_end.fileno()
    args = make_args(fd) if make_args else ["--socket", str(fd), "DOOR.SYS"]
    door = (door_class or PtyDoor)(program, args, cwd=scratch, pass_fds=(fd,))
    door_end.close()
    return door, caller_sock


def copy_art(directory, config=True):
    """Puts the door's shipped screen files where the door looks for them,
    with a configuration file unless `config` is false."""
    for name in os.listdir(ART):
        if not name.startswith("."):
            with open(os.path.join(ART, name), "rb") as src, open(os.path.join(directory, name), "wb") as dst:
                dst.write(src.read())
    if config:
        with open(os.path.join(directory, "ZENDRAL.CFG"), "wb") as f:
            f.write(b"Test Board BBS\r\nTess Sysop\r\n")


def bbs_terminal(data):
    """Bytes as a BBS terminal takes them, made plain for pyte: a form feed
    clears the screen (pyte takes it as a line feed), and clearing the screen
    also homes the cursor (pyte leaves it where it was)."""
    return data.replace(b"\x0c", b"\x1b[2J").replace(b"\x1b[2J", b"\x1b[2J\x1b[H")


def render(data, rows=25, cols=80):
    """How a plain ANSI terminal shows `data` (CP437 bytes): the rows as text."""
    screen = pyte.Screen(cols, rows)
    stream = pyte.Stream(screen)
    stream.feed(bbs_terminal(data).decode("cp437"))
    return screen


def write_door_sys(path, name="Ada Lovelace", minutes="45", graphics="GR", port="COM1:"):
    """A DOOR.SYS with the twenty lines the door reads."""
    lines = [port, "38400", "8", "1", "Y", "Y", "Y", "Y", "Somewhere", name,
             "555-1212", "555-1212", "", "", "", "", "", "", minutes, graphics]
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run_tests(tests):
    """Runs each test function; prints a closing line ctest and people can read."""
    failed = 0
    for test in tests:
        try:
            test()
            print(f"ok   {test.__name__}")
        except Exception as e:  # noqa: BLE001 - every failure is reported
            failed += 1
            print(f"FAIL {test.__name__}: {e}")
    print(f"{len(tests) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)
