"""A whole call through a real terminal: Debian's telnet client in a tmux
pane of 80 x 25, and again of 80 x 24, in UTF-8, against the door the
README's socat line starts. Keys go in with send-keys. Each screen is read
back with capture-pane and must match a BBS terminal (pyte) fed the very
bytes the pane was given (pipe-pane), the cursor parked in the same place.
Apart from that, no cell may show in the terminal's default colours: read
from a tmux client attached to the session, which draws every cell of the
pane (capture-pane before tmux 3.4 leaves out each row's cleared end)."""

import codecs
import os
import shlex
import shutil
import subprocess
import sys
import time

import pyte

from play_helpers import play, scramble_moves, win_game
from pty_door import (GAME, MENU, MENU_LAST_ROW, NAME_FIELD, PRESS_KEY, PtyDoor, ScreenReader, bbs_terminal, check,
                      drawn, run_tests)
from readme_recipes import CALLER, check_the_call_was_logged, configured_names, install, scratch_dir, set_up, socat_doors

PROGRAM = os.path.abspath(sys.argv[1])
TMUX = shutil.which("tmux")

# Where the cursor parks after the help's "More Y/N ?".
MORE = (23, 12)

# The cells in the terminal's default colours on each screen of each call,
# by (rows, screen): (row, column, character, fg, bg).
DEFAULT_COLOURED = {}


class TmuxPane(ScreenReader):
    """Debian's telnet in a pane of 80 x `rows` on a tmux server of the test's
    own (its socket in `scratch`, no configuration file), in UTF-8. `screen`
    is the pane as capture-pane gives it, colours and all; `bbs` a BBS
    terminal of the same size fed the bytes the pane was given; `client` a
    tmux client attached on a pty of the same size, read by pyte."""

    def __init__(self, scratch, port, rows):
        self.rows = rows
        self.socket = os.path.join(scratch, "tmux")
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.said = []  # what each tmux command wrote on standard error
        self.screen = pyte.Screen(80, rows)
        self._capture_stream = pyte.Stream(self.screen)
        self.bbs = pyte.Screen(80, rows)
        self._bbs_stream = pyte.ByteStream(self.bbs)
        self.pane_bytes = b""
        self._held = b""
        self._cp437 = bytearray()
        self._utf8 = codecs.getincrementaldecoder("utf-8")("replace")
        self.client = None
        self._pipe = None
        # The pane waits for a line before it starts telnet, so that the pipe
        # is in place before telnet's first byte.
        self.tmux("new-session", "-d", "-x", "80", "-y", str(rows), "-s", "call",
                  f"read go; exec telnet 127.0.0.1 {port}", ";",
                  "set-option", "-g", "status", "off", ";", "set-option", "-g", "remain-on-exit", "on")
        try:
            piped = os.path.join(scratch, "pane.bytes")
            self.tmux("pipe-pane", "-O", "-t", "call", "cat >" + shlex.quote(piped))
            end = time.monotonic() + 5
            while self._pipe is None:
                try:
                    self._pipe = open(piped, "rb")
                except FileNotFoundError:
                    check(time.monotonic() < end, "pipe-pane made no file")
                    time.sleep(0.02)
            # The client's terminal is one whose every sequence pyte knows:
            # scrolls by line feeds, clears by spaces where the colour is not
            # the default (no CSI S, T, b or X, no erase in the background colour).
            self.client = PtyDoor(TMUX, ["-S", self.socket, "attach-session", "-t", "call"], rows=rows,
                                  env=dict(self.env, TERM="xterm-color"))
            check(self.client.until(lambda: self.tmux("list-clients", "-t", "call").strip()),
                  "no client attached:\n" + self.client.text())
            self.send(b"\r")
        except BaseException:
            self.close()
            raise

    def tmux(self, *args):
        result = subprocess.run([TMUX, "-S", self.socket, "-f", "/dev/null", *args], env=self.env,
                                capture_output=True, timeout=10)
        if result.stderr:
            self.said.append(f"tmux {args[0]}: {result.stderr.decode(errors='replace')}")
        check(result.returncode == 0, f"tmux {' '.join(args)}: exit {result.returncode}: {result.stderr.decode()}")
        return result.stdout.decode()

    def size(self):
        return self.tmux("display-message", "-p", "-t", "call", "#{pane_width} x #{pane_height}").strip()

    @property
    def raw(self):
        """The pane's bytes with UTF-8 turned back into the door's CP437:
        what play_helpers reads the game's moves from."""
        return bytes(self._cp437)

    def pump(self, seconds=0.1):
        time.sleep(seconds)
        data = self._pipe.read()
        if data:
            self.pane_bytes += data
            self._cp437 += self._utf8.decode(data).encode("cp437", "replace")
            # A clear screen split between two reads is made plain whole.
            data, self._held = self._held + data, b""
            for n in (3, 2, 1):
                if data.endswith(b"\x1b[2J"[:n]):
                    data, self._held = data[:-n], data[-n:]
                    break
            self._bbs_stream.feed(bbs_terminal(data))
        out = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "call", ";",
                        "display-message", "-p", "-t", "call", "#{cursor_y} #{cursor_x}").split("\n")
        # Each row put in its place; a colour runs on from row to row.
        self.screen.reset()
        for n, line in enumerate(out[:self.rows]):
            self.screen.cursor_position(n + 1, 1)
            self._capture_stream.feed(line)
        self.screen.cursor.y, self.screen.cursor.x = (int(v) for v in out[self.rows].split())
        if self.client is not None:
            self.client.pump(0)

    def send(self, data):
        self.tmux("send-keys", "-t", "call", "-H", *(f"{b:02x}" for b in data))

    def press(self, *keys):
        """Keys by tmux's names for them, sent as the terminal's own keys are."""
        self.tmux("send-keys", "-t", "call", *keys)

    def story(self):
        """The tools' own words for a failure: tmux's complaints, the pane's
        first and last bytes (telnet's messages among them), the last capture."""
        return (f"\n{''.join(self.said)}pane {self.rows} rows, first bytes: {self.pane_bytes[:120]!r}\n"
                f"last bytes: {self.pane_bytes[-300:]!r}\nlast capture (cursor at "
                f"{self.screen.cursor.y + 1},{self.screen.cursor.x + 1}):\n" + self.text())

    def close(self):
        subprocess.run([TMUX, "-S", self.socket, "kill-server"], capture_output=True, timeout=10)
        if self.client is not None:
            self.client.close()
        if self._pipe is not None:
            self._pipe.close()


def rows_of(screen):
    return [row.rstrip() for row in screen.display]


def same_screen(pane, what):
    """Waits until the pane shows what a BBS terminal shows, the cursor in
    the same place, and the attached client shows the pane; then notes the
    cells the client shows in default colours. A game's clocks may tick
    between two reads: the three are read again until they agree."""
    def agree():
        bbs_cursor = (pane.bbs.cursor.y, pane.bbs.cursor.x)
        return (rows_of(pane.screen) == rows_of(pane.bbs) == rows_of(pane.client.screen)
                and (pane.screen.cursor.y, pane.screen.cursor.x) == bbs_cursor)

    if not pane.until(agree, timeout=5):
        differ = [f" row {n}:\n  pane {a!r}\n  BBS  {b!r}"
                  for n, (a, b) in enumerate(zip(rows_of(pane.screen), rows_of(pane.bbs)), start=1) if a != b]
        cursors = (f"cursor: pane {pane.screen.cursor.y + 1},{pane.screen.cursor.x + 1}, "
                   f"BBS {pane.bbs.cursor.y + 1},{pane.bbs.cursor.x + 1}")
        if not differ and rows_of(pane.screen) != rows_of(pane.client.screen):
            differ = ["the attached client does not show the pane:\n" + pane.client.text()]
        raise AssertionError(f"{what}: the pane and a BBS terminal fed its bytes differ; {cursors}\n"
                             + "\n".join(differ))
    DEFAULT_COLOURED[(pane.rows, what)] = [
        (y + 1, x + 1, cell.data, cell.fg, cell.bg)
        for y in range(pane.rows) for x in range(80)
        for cell in [pane.client.screen.buffer[y][x]]
        if cell.bg == "default" or (cell.data != " " and cell.fg == "default")]


def at(pane, what, cue, park):
    """Waits for the screen `what` drawn in full (`cue` shown, the cursor at
    `park`) and compares it."""
    check(pane.until(lambda: drawn(pane, cue, park)), f"no {what} ({cue!r})")
    same_screen(pane, what)


def whole_call(rows):
    with scratch_dir() as scratch:
        bindir = install(os.path.join(scratch, "usr"), PROGRAM)
        directory = os.path.join(scratch, "door")
        set_up(directory, bindir)
        bbs, sysop = configured_names(directory)
        with socat_doors(bindir, directory) as (socat, port, _):
            pane = TmuxPane(scratch, port, rows)
            try:
                check(pane.size() == f"80 x {rows}", f"the pane is {pane.size()}")
                at(pane, "the caller's name asked", "What is your name?", NAME_FIELD)
                # A slip mended with Backspace, which this terminal sends as DEL.
                pane.send(CALLER.encode() + b"x")
                pane.press("BSpace")
                pane.send(b"\r")
                at(pane, "intro", "[Press a Key]", PRESS_KEY)
                pane.send(b" ")
                at(pane, "credits", f"Brought to you courtesy of {bbs}", PRESS_KEY)
                pane.send(b" ")
                at(pane, "menu", MENU_LAST_ROW, MENU)
                pane.send(b"i")
                at(pane, "help", "More Y/N ?", MORE)
                pane.send(b"\r")
                at(pane, "the help's end", "[Press a Key]", PRESS_KEY)
                pane.send(b" ")
                at(pane, "menu after the help", MENU_LAST_ROW, MENU)
                pane.send(b"h")
                at(pane, "best times", "Best Times", PRESS_KEY)
                pane.send(b" ")
                at(pane, "menu after the best times", MENU_LAST_ROW, MENU)

                start = play(pane)
                at(pane, "game", "Elapsed", GAME)
                win_game(pane, [move for move, _ in scramble_moves(pane.raw, start)])
                same_screen(pane, "game won")
                pane.send(b"n")
                check(pane.wait_for("View HiScores? [Y/n]"), "no best-times offer")
                pane.send(b"y")
                at(pane, "best times with the win", CALLER, PRESS_KEY)
                pane.send(b" ")
                at(pane, "menu after the game", MENU_LAST_ROW, MENU)

                pane.send(b"q")
                at(pane, "credits on the way out", f"SysOp {sysop}", PRESS_KEY)
                pane.send(b" ")
                at(pane, "goodbye", "The Zendral II", PRESS_KEY)
                pane.send(b" ")
                check(pane.wait_for("Connection closed by foreign host."), "telnet was not let go")
                check(pane.size() == f"80 x {rows}", f"the pane ended as {pane.size()}")
            except Exception as e:  # noqa: BLE001 - the tools' own words go with any failure
                raise AssertionError(f"{e}\n{pane.story()}\n{socat.said()}") from e
            finally:
                pane.close()
        check_the_call_was_logged(directory)
        scores = subprocess.run([os.path.join(bindir, "zendral"), "--scores"], cwd=directory, capture_output=True,
                                text=True, timeout=10)
        check(CALLER in scores.stdout, f"--scores lists no {CALLER}:\n{scores.stdout}{scores.stderr}")
        with open(os.path.join(directory, "ZENDRAL.LOG"), encoding="latin-1") as f:
            log = f.read()
        check("ANSI, UTF-8;" in log, f"the door did not find the pane UTF-8:\n{log}")


def tmux_runs():
    """Whether tmux can run here at all; says why not."""
    if TMUX is None:
        print("  skipped: no tmux (tools/install-deps --dev installs it)")
        return False
    with scratch_dir() as scratch:
        socket = os.path.join(scratch, "tmux")
        result = subprocess.run([TMUX, "-S", socket, "-f", "/dev/null", "new-session", "-d", "true"],
                                capture_output=True, timeout=10)
        subprocess.run([TMUX, "-S", socket, "kill-server"], capture_output=True, timeout=10)
    if result.returncode != 0:
        print(f"  skipped: tmux cannot start a server: {result.stderr.decode(errors='replace')}")
        return False
    return True


def test_a_whole_call_in_a_pane_of_80_by_25():
    whole_call(25)


def test_a_whole_call_in_a_pane_of_80_by_24():
    whole_call(24)


def test_no_cell_shows_the_terminals_default_colours():
    check(DEFAULT_COLOURED, "no screen was read")
    found = []
    for (rows, what), cells in DEFAULT_COLOURED.items():
        if cells:
            shown = ", ".join(f"({r},{c}) {ch!r} {fg}/{bg}" for r, c, ch, fg, bg in cells[:6])
            found.append(f" {rows} rows, {what}: {len(cells)}: {shown}" + (" ..." if len(cells) > 6 else ""))
    check(not found, "cells in the terminal's default colours, as (row,column) character fg/bg:\n"
                     + "\n".join(found))


if __name__ == "__main__":
    if tmux_runs():
        run_tests([test_a_whole_call_in_a_pane_of_80_by_25, test_a_whole_call_in_a_pane_of_80_by_24,
                   test_no_cell_shows_the_terminals_default_colours])
