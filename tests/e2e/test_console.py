"""The sysop's console against the caller's own screen, on the terminal sizes
and terminal types sysops have: a yes/no answer on row 23 that must not
scroll the console, an 80 x 24 console, and terminals that cannot be one."""

import os
import subprocess
import sys
import tempfile
import time

from play_helpers import start_game
from pty_door import PRESS_KEY, PtyDoor, check, copy_art, menu_drawn, run_tests

PROGRAM = os.path.abspath(sys.argv[1])

# The game's three clocks (start, now, elapsed) on row 20: they may tick
# between reading one screen and the other, so those cells are left out.
CLOCK_ROW = 20
CLOCK_COLUMNS = [c for start in (17, 45, 70) for c in range(start, start + 8)]


def without_clocks(text):
    return "".join("#" if n + 1 in CLOCK_COLUMNS else ch for n, ch in enumerate(text))


def test_quit_answered_no_leaves_the_console_equal_to_the_callers_screen():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, caller_sock, _ = start_game(PROGRAM, scratch)
        try:
            caller.send(b"Q")
            check(caller.wait_for("Quit Game? [y/N]"), "no quit question")
            caller.send(b"N")
            # " NO" and a line break on row 23: the caller's screen does not scroll.
            check(caller.wait_for("[y/N] NO"), "no answer echoed:\n" + caller.text())
            # The game goes on: the selection's mark drawn again after the answer.
            check(caller.until(lambda: b"\x1b[10;47H" in caller.raw.split(b" NO\r\n")[-1]),
                  "the game did not go on:\n" + caller.text())
            check(caller.row(23).startswith("Quit Game? [y/N] NO"), "caller row 23: " + repr(caller.row(23)))
            check(door.wait_for("[y/N] NO"), "console:\n" + door.text())

            def rows(screen_row):
                return [without_clocks(screen_row(n)) if n == CLOCK_ROW else screen_row(n) for n in range(1, 24)]
            door.until(lambda: rows(door.row) == rows(caller.cp437_row))
            for n, (console, seen) in enumerate(zip(rows(door.row), rows(caller.cp437_row)), 1):
                check(console == seen, f"row {n}:\n console {console!r}\n caller  {seen!r}")
            check(door.row(24).startswith(" The Zendral v1.00b"), "status title: " + repr(door.row(24)))
            check("Ada Lovelace" in door.row(25), "status: " + repr(door.row(25)))
        finally:
            caller_sock.close()
            door.close()


def test_console_of_24_rows_shows_the_status_row_with_name_speed_and_time():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        door = PtyDoor(PROGRAM, cwd=scratch, rows=24)
        try:
            check(door.wait_for("[Press a Key]"), "no intro:\n" + door.text())
            check(door.wait_for(" 180 min."), "no status row:\n" + door.text())
            check(door.wait_for("[Press a Key]", park=PRESS_KEY), "intro not drawn in full:\n" + door.text())
            last = door.row(24)
            check(last[1:8] == "Unknown" and last[41:51] == "Local Mode" and last[71:80] == " 180 min.",
                  "last row: " + repr(last))
            check(door.row(23).startswith("[Press a Key]"), "row 23: " + repr(door.row(23)))
            check("80x25" not in door.text(), "size notice on an 80 x 24 console")
            # The menu is drawn on rows 1-23 as well; the status row stays last.
            door.send(b"x")
            check(door.wait_for("Brought to you courtesy of"), "no credits")
            check(door.wait_for("[Press a Key]", park=PRESS_KEY), "the credits ask for no key:\n" + door.text())
            door.send(b"x")
            menu_drawn(door, "the credits")
            check("Local Mode" in door.row(24), "last row: " + repr(door.row(24)))
        finally:
            door.close()


def test_terminal_without_addressing_or_colours_ends_with_one_line():
    for term, env in (("dumb", {"TERM": "dumb"}), ("vt100", {"TERM": "vt100"}), ("", {"TERM": ""})):
        with tempfile.TemporaryDirectory() as scratch:
            copy_art(scratch)
            started = time.monotonic()
            door = PtyDoor(PROGRAM, cwd=scratch, env=env)
            try:
                code = door.finish(timeout=5)
                took = time.monotonic() - started
                check(code == 0, f"TERM={term}: exit code {code}")
                check(took < 3, f"TERM={term}: took {took:.2f}s")
                # The line may still be on its way through the pty.
                end = time.monotonic() + 5
                while b"\n" not in door.raw and time.monotonic() < end:
                    door.pump(0.05)
                said = door.raw.decode("latin-1")
                check(said.count("\n") == 1 and said.endswith("\r\n"), f"TERM={term}: not one line: {said!r}")
                check(said.startswith(f"zendral: TERM={term} cannot serve as the console:" if term else
                                      "zendral: TERM is not set"), f"TERM={term}: {said!r}")
                check("cursor addressing and colours" in said, f"TERM={term}: {said!r}")
            finally:
                door.close()


def test_without_term_at_all_the_line_says_so():
    with tempfile.TemporaryDirectory() as scratch:
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        master, slave = os.openpty()
        try:
            proc = subprocess.run([PROGRAM], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                                  cwd=scratch, env=env, timeout=5)
        finally:
            os.close(master)
            os.close(slave)
        check(proc.returncode == 0, f"exit code {proc.returncode}")
        check(proc.stderr.startswith(b"zendral: TERM is not set") and proc.stderr.count(b"\n") == 1,
              f"stderr {proc.stderr!r}")


run_tests([
    test_quit_answered_no_leaves_the_console_equal_to_the_callers_screen,
    test_console_of_24_rows_shows_the_status_row_with_name_speed_and_time,
    test_terminal_without_addressing_or_colours_ends_with_one_line,
    test_without_term_at_all_the_line_says_so,
])
