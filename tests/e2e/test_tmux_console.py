"""The sysop's console on a real terminal: the door in a tmux pane of 80 x 25
(its console), a caller on a serial line (a pty) beside it. The pane is read
back with capture-pane; pyte cannot stand in for the terminal here, since the
console scrolls its rows with CSI S, which pyte does not know."""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

import pyte

from pty_door import Caller, ScreenReader, check, copy_art, run_tests, write_door_sys

PROGRAM = os.path.abspath(sys.argv[1])
TMUX = shutil.which("tmux")

WARNING = "**** Warning - User inactivity timeout in"
TIMEOUT = "**** User inactivity timeout, Hanging Up..."

# How long after the caller the console may show the same: the two are sent
# in the same pass of the door's wait, so this is only the terminal's and a
# loaded machine's delay.
CONSOLE_LAG = 2.0


class ConsolePane(ScreenReader):
    """`command` run in a tmux pane of 80 x `rows` in UTF-8, on a tmux server
    of the test's own (its socket in `scratch`, no configuration file); the
    pane stays once the command ends, so that its end can be seen."""

    def __init__(self, scratch, command, rows=25):
        self.rows = rows
        self.socket = os.path.join(scratch, "tmux")
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.screen = pyte.Screen(80, rows)
        self._stream = pyte.Stream(self.screen)
        self.tmux("new-session", "-d", "-x", "80", "-y", str(rows), "-s", "door", "-c", scratch,
                  "exec " + shlex.join(command), ";", "set-option", "-g", "status", "off", ";",
                  "set-option", "-g", "remain-on-exit", "on")

    def tmux(self, *args):
        result = subprocess.run([TMUX, "-S", self.socket, "-f", "/dev/null", *args], env=self.env,
                                capture_output=True, timeout=10)
        check(result.returncode == 0, f"tmux {' '.join(args)}: exit {result.returncode}: {result.stderr.decode()}")
        return result.stdout.decode()

    def pump(self, seconds=0.1):
        time.sleep(seconds)
        out = self.tmux("capture-pane", "-p", "-t", "door", ";", "display-message", "-p", "-t", "door",
                        "#{cursor_y} #{cursor_x} #{pane_dead}").split("\n")
        self.screen.reset()
        for n, line in enumerate(out[:self.rows]):
            self.screen.cursor_position(n + 1, 1)
            self._stream.feed(line)
        y, x, dead = out[self.rows].split()
        self.screen.cursor.y, self.screen.cursor.x = int(y), int(x)
        self.closed = dead == "1"

    def close(self):
        subprocess.run([TMUX, "-S", self.socket, "kill-server"], capture_output=True, timeout=10)


def rows_of(screen, first, last):
    return [screen.row(n).rstrip() for n in range(first, last + 1)]


def test_notices_below_the_intro_prompt_reach_the_console_with_the_caller():
    # The intro waits with "[Press a Key]" on row 23. The idle warning and
    # the time-out notice below it scroll the caller's screen and land on
    # the caller's rows 24 and 25, where the console has its status line.
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        write_door_sys(os.path.join(scratch, "DOOR.SYS"))
        line_master, line_slave = os.openpty()
        pane = ConsolePane(scratch, [PROGRAM, "--device", os.ttyname(line_slave), "--idle", "8", "DOOR.SYS"])
        caller = Caller(line_master)
        try:
            # With a limit this short the warning follows the prompt at once,
            # often in the same read: the prompt is awaited by its text on
            # both screens, never by where the cursor parks after it.
            check(caller.wait_for("[Press a Key]"), "the caller saw:\n" + caller.text())
            check(pane.wait_for("[Press a Key]"), "no intro on the console:\n" + pane.text())

            check(caller.wait_for(WARNING), "the caller got no idle warning:\n" + caller.text())
            check(pane.wait_for(WARNING, timeout=CONSOLE_LAG),
                  f"the caller got the idle warning, the console not within {CONSOLE_LAG} s:\n" + pane.text())
            # The caller's last 23 rows, the prompt and the warning among
            # them, over the status line.
            check(pane.until(lambda: rows_of(pane, 1, 23) == rows_of(caller, 3, 25), timeout=CONSOLE_LAG),
                  "the console does not show the caller's scrolled screen:\nconsole\n" + pane.text()
                  + "\ncaller\n" + caller.text())
            check(pane.row(22).startswith(WARNING) and pane.row(20).startswith("[Press a Key]"),
                  "warning and prompt out of place:\n" + pane.text())
            check("Ada Lovelace" in pane.row(25), "no status line:\n" + pane.text())
            check((pane.screen.cursor.y + 1, pane.screen.cursor.x + 1) == (23, 1),
                  f"the cursor is not on the caller's row 25: {pane.screen.cursor.y + 1},{pane.screen.cursor.x + 1}")

            check(caller.wait_for(TIMEOUT, timeout=15), "the caller was not timed out:\n" + caller.text())
            check(pane.wait_for(TIMEOUT, timeout=CONSOLE_LAG),
                  f"the caller got the time-out notice, the console not within {CONSOLE_LAG} s"
                  f"{' (the door has ended)' if pane.ended() else ''}:\n" + pane.text())
            check(rows_of(pane, 1, 23) == rows_of(caller, 3, 25),
                  "the console does not show the caller's screen:\nconsole\n" + pane.text()
                  + "\ncaller\n" + caller.text())
            check(pane.until(pane.ended, timeout=10), "the door did not end after the time-out")
        finally:
            pane.close()
            os.close(line_master)
            os.close(line_slave)


if __name__ == "__main__":
    run_tests([test_notices_below_the_intro_prompt_reach_the_console_with_the_caller])
