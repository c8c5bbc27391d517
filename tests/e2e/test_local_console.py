"""The door in local mode on a terminal, and its start-up error, as the sysop sees them."""

import os
import signal
import subprocess
import sys
import tempfile
import time

from pty_door import (ART, MENU, MENU_LAST_ROW, PRESS_KEY, PtyDoor, check, copy_art, drawn, menu_drawn, render,
                      run_tests, whole_call)

PROGRAM = os.path.abspath(sys.argv[1])


def check_console_shows(door, art_file, rows):
    """The console's rows 1..rows read as an independent terminal shows the file."""
    with open(os.path.join(ART, art_file), "rb") as f:
        expected = render(f.read())
    for n in range(1, rows + 1):
        check(door.row(n) == expected.display[n - 1],
              f"{art_file} row {n}:\n console {door.row(n)!r}\n terminal {expected.display[n - 1]!r}")
    return expected


def test_local_mode_shows_intro_and_menu_as_a_terminal_would_and_exits_clean():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        door = PtyDoor(PROGRAM, cwd=scratch)
        try:
            check(door.wait_for("[Press a Key]", park=PRESS_KEY), "no intro:\n" + door.text())
            door.until(lambda: " 180 min." in door.row(25))
            check_console_shows(door, "ZENINTRO.ANS", 22)
            check(door.row(23).startswith("[Press a Key]"), repr(door.row(23)))
            prompt = door.cell(23, 1)
            # pyte reads the bright colours (SGR 90-97) as the base colour in bold.
            check(prompt.fg == "magenta" and prompt.bold, f"prompt colour {prompt}")
            check(door.row(24).startswith(" The Zendral v1.00b"), "status title: " + repr(door.row(24)))
            check("Local Mode" in door.row(25) and " 180 min." in door.row(25), repr(door.row(25)))

            door.send(b"x")
            check(door.wait_for("Brought to you courtesy of Test Board BBS"), "no credits")
            check(door.wait_for("[Press a Key]", park=PRESS_KEY), "the credits ask for no key:\n" + door.text())
            door.send(b"x")
            menu_drawn(door, "the credits")
            check_console_shows(door, "Zendmenu.ans", 16)
            check(any(door.cell(r, c).fg != "default" for r in range(1, 23) for c in range(1, 80)),
                  "no colour on the menu")
            door.send(b"q")
            check(door.wait_for("SysOp Tess Sysop"), "no credits on the way out")
            check(door.wait_for("[Press a Key]", park=PRESS_KEY), "the credits ask for no key:\n" + door.text())
            door.send(b"x")
            check(door.wait_for("The Zendral II"), "no goodbye")
            check(door.wait_for("[Press a Key]", park=PRESS_KEY), "the goodbye asks for no key:\n" + door.text())
            door.send(b"x")
            check(door.finish() == 0, "exit code")
            check(door.termios_restored(), "terminal modes not restored")
        finally:
            door.close()


def test_sigterm_while_waiting_restores_the_terminal():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        door = PtyDoor(PROGRAM, cwd=scratch)
        try:
            check(door.wait_for("[Press a Key]"), "no screen")
            door.proc.send_signal(signal.SIGTERM)
            check(door.finish() == 0, "exit code")
            check(door.termios_restored(), "terminal modes not restored")
        finally:
            door.close()


def test_small_terminal_says_what_is_missing():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        # Too narrow and a row short: rows 1-23 and the cursor still show, so
        # each screen is awaited drawn in full, its cue in the first 60
        # columns (an intro of one line).
        with open(os.path.join(scratch, "ZENINTRO.ANS"), "wb") as f:
            f.write(b"A short intro\r\n")
        door = PtyDoor(PROGRAM, cwd=scratch, rows=24, cols=60)
        try:
            check(door.wait_for("80x25"), "no notice:\n" + door.text())
            for cue, park in [("A short intro", PRESS_KEY), ("SysOp Tess Sysop", PRESS_KEY), (MENU_LAST_ROW, MENU),
                              ("SysOp Tess Sysop", PRESS_KEY), ("The Zendral II", PRESS_KEY)]:
                check(door.until(lambda: drawn(door, cue, park)), f"no {cue!r}:\n" + door.text())
                door.send(b"q")
            check(door.finish() == 0, "exit code")
        finally:
            door.close()


def test_console_without_utf8_stays_readable():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        # A terminal type without the repeat capability, which pyte lacks.
        door = PtyDoor(PROGRAM, cwd=scratch, env={"LANG": "C", "LC_ALL": "C", "TERM": "screen-256color"})
        try:
            check(door.wait_for("[Press a Key]", park=PRESS_KEY), "no screen:\n" + door.text())
            check(b"\xe2" not in door.raw, "UTF-8 sent to a terminal that has none")
            # Line drawing falls back to the terminal's own; text stays where it was.
            with open(os.path.join(ART, "ZENINTRO.ANS"), "rb") as f:
                expected = render(f.read())
            for n in range(1, 23):
                want = "".join(ch if ch.isascii() else "?" for ch in expected.display[n - 1])
                got = door.row(n)
                for col, ch in enumerate(want):
                    if ch.isalnum():
                        check(got[col] == ch, f"row {n} col {col + 1}: {got!r} vs {want!r}")
            whole_call(door)
            check(door.finish() == 0, "exit code")
        finally:
            door.close()


def test_local_mode_without_a_terminal_says_so_and_ends_at_once():
    # As from cron or a script: input from /dev/null, output to a pipe, no
    # controlling terminal. Nobody could press a key, so the door does not
    # wait out its idle time-out; no call took place, so none is logged.
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        proc = subprocess.Popen([PROGRAM], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, cwd=scratch, start_new_session=True)
        try:
            out, err = proc.communicate(timeout=3)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise AssertionError("the door is still running after 3 seconds")
        log = os.path.join(scratch, "ZENDRAL.LOG")
        logged = open(log, "rb").read() if os.path.exists(log) else b""
    check(proc.returncode == 0, f"exit code {proc.returncode}")
    check(out == b"", f"stdout {out!r}")
    lines = err.decode().splitlines()
    check(len(lines) == 1 and "needs a terminal" in lines[0] and "input and output" in lines[0],
          f"stderr {err!r}")
    check(logged == b"", f"ZENDRAL.LOG: {logged!r}")


def test_missing_drop_file_gives_the_error_line_on_the_terminal():
    with tempfile.TemporaryDirectory() as scratch:
        door = PtyDoor(PROGRAM, ["/no/such/door.sys"], cwd=scratch)
        try:
            code = door.finish()
            check(code == 0, f"exit code {code}")
            # 86 characters: the reason goes on into the next row.
            expected = "ERROR: /no/such/door.sys not found or BBS type not recognized: the file does not exist"
            check((door.row(2) + door.row(3)).rstrip() == expected, "screen:\n" + door.text())
        finally:
            door.close()


def test_start_up_errors_never_reach_standard_output():
    result = subprocess.run([PROGRAM, "C:\\BBS\\NOFILE.DEF"], capture_output=True, timeout=10,
                            stdin=subprocess.DEVNULL)
    check(result.returncode == 0, f"exit code {result.returncode}")
    check(result.stdout == b"", f"stdout {result.stdout!r}")
    check(result.stderr == b"\nERROR: C:\\BBS\\NOFILE.DEF not found or BBS type not recognized: the file does not "
                           b"exist, and its name is not one the door reads (DORINFO*.DEF, DOOR.SYS, DOOR32.SYS, "
                           b"INFO.BBS, CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT or PCBOARD.SYS)\n",
          f"stderr {result.stderr!r}")


run_tests([
    test_local_mode_shows_intro_and_menu_as_a_terminal_would_and_exits_clean,
    test_sigterm_while_waiting_restores_the_terminal,
    test_small_terminal_says_what_is_missing,
    test_console_without_utf8_stays_readable,
    test_local_mode_without_a_terminal_says_so_and_ends_at_once,
    test_missing_drop_file_gives_the_error_line_on_the_terminal,
    test_start_up_errors_never_reach_standard_output,
])
