"""The shipped screens as an ANSI caller on a socket sees them: the menu, a
key answered there, and the help screen paged with its More prompt."""

import os
import sys
import tempfile

from play_helpers import leave, to_menu
from pty_door import ART, Caller, check, copy_art, render, run_tests, socket_door, write_door_sys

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
            caller.quiet()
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
            last = render(help_lines[-2] if help_lines[-1] == b"" else help_lines[-1]).display[0].rstrip()
            check(last in caller.text(), "last help line missing: " + repr(last))
            caller.quiet()
            caller.send(b" ")
            caller.quiet(0.2)
            leave(door, caller)
        finally:
            caller_sock.close()
            door.close()


run_tests([test_menu_and_paged_help_for_an_ansi_caller])
