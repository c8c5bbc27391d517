"""The shipped screens as an ANSI caller on a socket sees them: the menu, a
key answered there, and the help screen paged with its More prompt; a help
screen of many megabytes without a line break, shown and stopped in bounded
memory; a large backdrop stopped by "s" typed ahead of it, or typed while it
goes out to a slow caller."""

import os
import socket
import sys
import tempfile
import time

from play_helpers import game_waits, leave, quit_game, to_menu
from pty_door import (ART, PRESS_KEY, Caller, check, copy_art, menu_drawn, render, run_tests, socket_door,
                      write_door_sys)

PROGRAM = os.path.abspath(sys.argv[1])


def test_menu_and_paged_help_for_an_ansi_caller():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        write_door_sys(os.path.join(scratch, "DOOR.SYS"))
        door, caller_sock = socket_door(PROGRAM, scratch)
        caller = Caller(caller_sock.fileno())
        try:
            to_menu(caller)
            with open(os.path.join(ART, "Zendmenu.ans"), "rb") as f:
                menu = render(f.read())
            for n in range(1, 20):
                check(caller.cp437_row(n) == menu.display[n - 1],
                      f"menu row {n}:\n got  {caller.cp437_row(n)!r}\n want {menu.display[n - 1]!r}")
            check((caller.screen.cursor.y, caller.screen.cursor.x) == (16, 46), "cursor not parked at 17,47")

            caller.send(b"i")
            check(caller.wait_for("More Y/N ?"), "no More prompt:\n" + caller.text())
            check(caller.row(1).startswith("Press S to Stop or P to Pause"), repr(caller.row(1)))
            with open(os.path.join(ART, "ZENDHELP.ANS"), "rb") as f:
                help_lines = f.read().split(b"\r\n")
            first_page = render(b"\r\n".join(help_lines[:20]))
            for n in range(20):
                check(caller.cp437_row(n + 3) == first_page.display[n],
                      f"help line {n + 1}:\n got  {caller.cp437_row(n + 3)!r}\n want {first_page.display[n]!r}")
            check(caller.row(23).startswith("More Y/N ?"), repr(caller.row(23)))

            caller.send(b"\r")
            check(caller.wait_for("[Press a Key]"), "help did not go on:\n" + caller.text())
            last = [row for row in (render(line).display[0].rstrip() for line in help_lines) if row][-1]
            check(last in caller.text(), "last help line missing: " + repr(last))
            check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "no key asked for:\n" + caller.text())
            caller.send(b" ")
            menu_drawn(caller)
            leave(door, caller)
        finally:
            caller_sock.close()
            door.close()


def test_the_helps_last_page_and_the_key_prompt_share_no_row():
    # The help's second page scrolls up to the bottom of the caller's screen,
    # then the door asks for a key on row 23: on a BBS terminal of 25 rows
    # and on an xterm of 24, the help's last words stay in view above the
    # prompt, and nothing of the help is left beside it.
    with open(os.path.join(ART, "ZENDHELP.ANS"), "rb") as f:
        help_rows = [render(line).display[0].rstrip() for line in f.read().split(b"\r\n")]
    last_words = [row for row in help_rows if row][-1]
    for rows in (24, 25):
        with tempfile.TemporaryDirectory() as scratch:
            copy_art(scratch)
            write_door_sys(os.path.join(scratch, "DOOR.SYS"))
            door, caller_sock = socket_door(PROGRAM, scratch)
            caller = Caller(caller_sock.fileno(), rows=rows)
            try:
                to_menu(caller)
                caller.send(b"i")
                check(caller.wait_for("More Y/N ?"), f"{rows} rows: no More prompt:\n" + caller.text())
                caller.send(b"\r")
                check(caller.wait_for("[Press a Key]", park=PRESS_KEY), f"{rows} rows: no key asked for:\n" + caller.text())
                screen = [caller.row(n).rstrip() for n in range(1, rows + 1)]
                check(screen[22] == "[Press a Key]", f"{rows} rows: row 23 is {screen[22]!r}:\n" + caller.text())
                check(last_words in screen[:22], f"{rows} rows: the help's last words are not in view above the "
                                                 f"prompt:\n" + caller.text())
                caller.send(b" ")
                menu_drawn(caller, "the help")
                leave(door, caller)
            finally:
                caller_sock.close()
                door.close()


def peak_memory_mb(pid):
    """The door's peak resident memory so far (VmHWM), in MB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    raise AssertionError("no VmHWM")


def test_help_without_line_breaks_is_shown_in_bounded_memory():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        write_door_sys(os.path.join(scratch, "DOOR.SYS"))
        size_mb = 64
        with open(os.path.join(scratch, "ZENDHELP.ANS"), "wb") as f:
            for _ in range(size_mb):
                f.write(b"x" * (1 << 20))
        door, caller_sock = socket_door(PROGRAM, scratch)
        caller = Caller(caller_sock.fileno())
        try:
            to_menu(caller)
            before = peak_memory_mb(door.proc.pid)
            caller.send(b"i")
            check(caller.wait_for("x" * 80), "the help does not show:\n" + caller.text())
            showing = peak_memory_mb(door.proc.pid)
            print(f"  peak memory {before:.0f} MB at the menu, {showing:.0f} MB showing a {size_mb} MB line")
            check(showing - before < size_mb / 4, f"peak memory grew by {showing - before:.0f} MB")
            caller.send(b"s")
            check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "S did not stop the help:\n" + caller.text())
            after = peak_memory_mb(door.proc.pid)
            check(after - before < size_mb / 4, f"peak memory grew by {after - before:.0f} MB")
            caller.send(b" ")
            menu_drawn(caller, "the help")
            leave(door, caller)
        finally:
            caller_sock.close()
            door.close()


# What comes before a stoppable screen file, once the form feed is a clear.
STOP_HINT = b"Press S to Stop or P to Pause\r\n\r\n"


def backdrop_sent(raw, start):
    """How much of a backdrop of x's and line breaks shown after offset
    `start` has arrived: the bytes after its hint up to the first ESC."""
    hint = raw.find(STOP_HINT, start)
    if hint < 0:
        return 0
    begins = hint + len(STOP_HINT)
    ends = raw.find(b"\x1b", begins)
    return (ends if ends >= 0 else len(raw)) - begins


def small_send_buffer(fd):
    """The door's end of the line holds as little as the system allows."""
    line = socket.socket(fileno=os.dup(fd))
    line.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
    line.close()
    return ["--socket", str(fd), "DOOR.SYS"]


def stop_case(what, typed_ahead, bound):
    """A game's backdrop of 1 MB: "s" typed with the "p" that starts the game,
    or typed once a slow caller has read 64 KB of it; what arrives of it after
    the "s" stays within `bound` bytes."""
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        write_door_sys(os.path.join(scratch, "DOOR.SYS"))
        with open(os.path.join(scratch, "ZENDRAL.ANS"), "wb") as f:
            f.write((b"x" * 78 + b"\r\n") * ((1 << 20) // 80))
        door, caller_sock = socket_door(PROGRAM, scratch, None if typed_ahead else small_send_buffer)
        caller = Caller(caller_sock.fileno())
        try:
            to_menu(caller)
            start = len(caller.raw)
            if typed_ahead:
                caller.send(b"ps")
                stopped_at = 0
            else:
                caller.send(b"p")
                end = time.monotonic() + 10
                while backdrop_sent(caller.raw, start) < 64 << 10 and time.monotonic() < end:
                    caller.pump(0.002, most=1024)
                stopped_at = backdrop_sent(caller.raw, start)
                check(stopped_at >= 64 << 10, f"only {stopped_at} bytes of the backdrop")
                caller.send(b"s")
            check(caller.until(lambda: game_waits(caller, start), timeout=30), "no game under way:\n" + caller.text())
            after = backdrop_sent(caller.raw, start) - stopped_at
            print(f"  {what}: {after} bytes of the backdrop after the s")
            check(after <= bound, f"{after} bytes of the backdrop went out after the s")
            quit_game(caller)
            leave(door, caller)
        except AssertionError as e:
            return f"{what}: {e}"
        finally:
            caller_sock.close()
            door.close()
    return None


def test_s_stops_a_raw_screen_file_typed_ahead_or_to_a_slow_caller():
    faults = [fault for fault in (stop_case("typed ahead", True, 4096),
                                  stop_case("to a slow caller", False, 24 << 10)) if fault]
    check(not faults, "\n  ".join(faults))


run_tests([test_menu_and_paged_help_for_an_ansi_caller, test_the_helps_last_page_and_the_key_prompt_share_no_row,
           test_help_without_line_breaks_is_shown_in_bounded_memory,
           test_s_stops_a_raw_screen_file_typed_ahead_or_to_a_slow_caller])
