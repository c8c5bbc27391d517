"""The door in local mode on a terminal, and its start-up error, as the sysop sees them."""

import os
import signal
import subprocess
import sys
import tempfile
import time

from pty_door import PtyDoor, check, run_tests

PROGRAM = os.path.abspath(sys.argv[1])


def test_local_mode_shows_the_screen_and_exits_clean_on_a_key():
    with tempfile.TemporaryDirectory() as scratch:
        door = PtyDoor(PROGRAM, cwd=scratch)
        try:
            check(door.wait_for("Press any key"), "no screen:\n" + door.text())
            title = door.row(4)
            check(title.find("The Zendral") == (80 - 11) // 2 - 1, "title not centred: " + repr(title))
            check(door.row(2)[9] == "╔" and door.row(2)[69] == "╗", "box corners: " + repr(door.row(2)))
            check(door.row(8)[9] == "╚" and "═" * 10 in door.row(8), "box bottom: " + repr(door.row(8)))
            check("Caller:  Unknown" in door.row(13), repr(door.row(13)))
            check("Minutes: 180" in door.row(14), repr(door.row(14)))
            check("AVATAR" in door.row(15), repr(door.row(15)))
            title_cell = door.cell(4, 34)
            # pyte reads the bright colours (SGR 90-97) as the base colour in bold.
            check(title_cell.data == "T" and title_cell.fg == "brown" and title_cell.bold,
                  f"title colour {title_cell}")
            blocks = door.row(10)[23:55]
            check(blocks == "█" * 32, "colour blocks: " + repr(blocks))
            check(door.cell(10, 26).fg != door.cell(10, 28).fg, "blue and green blocks look alike")
            door.send(b"x")
            check(door.finish() == 0, "exit code")
            check(door.termios_restored(), "terminal modes not restored")
        finally:
            door.close()


def test_sigterm_while_waiting_restores_the_terminal():
    with tempfile.TemporaryDirectory() as scratch:
        door = PtyDoor(PROGRAM, cwd=scratch)
        try:
            check(door.wait_for("Press any key"), "no screen")
            door.proc.send_signal(signal.SIGTERM)
            check(door.finish() == 0, "exit code")
            check(door.termios_restored(), "terminal modes not restored")
        finally:
            door.close()


def test_small_terminal_says_what_is_missing():
    with tempfile.TemporaryDirectory() as scratch:
        door = PtyDoor(PROGRAM, cwd=scratch, rows=20, cols=60)
        try:
            check(door.wait_for("80x25"), "no notice:\n" + door.text())
            door.send(b"q")
            check(door.finish() == 0, "exit code")
        finally:
            door.close()


def test_console_without_utf8_stays_readable():
    with tempfile.TemporaryDirectory() as scratch:
        # A terminal type without the repeat capability, which pyte lacks.
        door = PtyDoor(PROGRAM, cwd=scratch, env={"LANG": "C", "LC_ALL": "C", "TERM": "screen-256color"})
        try:
            check(door.wait_for("Press any key"), "no screen:\n" + door.text())
            check(b"\xe2" not in door.raw, "UTF-8 sent to a terminal that has none")
            check(door.row(4).find("The Zendral") == 33, repr(door.row(4)))
            # The double-line box falls back to the terminal's own line drawing.
            check(door.row(2)[9:12] == "┌──" and door.row(8)[69] == "┘", "box: " + repr(door.row(2)))
            check(door.row(10)[23:55] == "█" * 32, "blocks: " + repr(door.row(10)))
            door.send(b"x")
            check(door.finish() == 0, "exit code")
        finally:
            door.close()


def test_headless_local_mode_writes_nothing_to_standard_output():
    # No terminal anywhere: nobody can press a key, so the door waits (it
    # would end at the idle limit); SIGTERM ends it at once.
    with tempfile.TemporaryDirectory() as scratch:
        proc = subprocess.Popen([PROGRAM], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, cwd=scratch, start_new_session=True)
        time.sleep(0.3)
        check(proc.poll() is None, "the door ended by itself")
        proc.send_signal(signal.SIGTERM)
        out, _ = proc.communicate(timeout=5)
    check(proc.returncode == 0, f"exit code {proc.returncode}")
    check(out == b"", f"stdout {out!r}")


def test_missing_drop_file_gives_the_error_line_on_the_terminal():
    with tempfile.TemporaryDirectory() as scratch:
        door = PtyDoor(PROGRAM, ["/no/such/door.sys"], cwd=scratch)
        try:
            code = door.finish()
            check(code == 0, f"exit code {code}")
            expected = "ERROR: /NO/SUCH/DOOR.SYS not found or BBS type not recognized"
            check(door.row(2).rstrip() == expected, "screen:\n" + door.text())
        finally:
            door.close()


def test_start_up_errors_never_reach_standard_output():
    result = subprocess.run([PROGRAM, "C:\\BBS\\NOFILE.DEF"], capture_output=True, timeout=10,
                            stdin=subprocess.DEVNULL)
    check(result.returncode == 0, f"exit code {result.returncode}")
    check(result.stdout == b"", f"stdout {result.stdout!r}")
    check(result.stderr == b"\nERROR: C:\\BBS\\NOFILE.DEF not found or BBS type not recognized\n",
          f"stderr {result.stderr!r}")


run_tests([
    test_local_mode_shows_the_screen_and_exits_clean_on_a_key,
    test_sigterm_while_waiting_restores_the_terminal,
    test_small_terminal_says_what_is_missing,
    test_console_without_utf8_stays_readable,
    test_headless_local_mode_writes_nothing_to_standard_output,
    test_missing_drop_file_gives_the_error_line_on_the_terminal,
    test_start_up_errors_never_reach_standard_output,
])
