"""The life of a call, start to end: the configuration dialog at the local
console, credits, menu, help, best times, a game, goodbye; a plain-ASCII
caller who declines; a declined or impossible dialog."""

import os
import sys
import tempfile

from pty_door import (GAME, PRESS_KEY, Caller, PtyDoor, check, copy_art, menu_drawn, run_tests, socket_door,
                      write_door_sys)

PROGRAM = os.path.abspath(sys.argv[1])


def test_local_life_with_the_configuration_dialog():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch, config=False)
        door = PtyDoor(PROGRAM, cwd=scratch)
        try:
            door.answer("[Press a Key]", b" ", park=PRESS_KEY)
            door.answer("did not find this file.", b"")
            door.answer("Do you want to create 'ZENDRAL.CFG' now? [Y/n]", b"\r")
            door.answer("What is the Name of your BBS?", b"the sunny side bbs\r")
            door.answer("Is The Sunny Side Bbs the name of your BBS? [Y/n]", b"\r")
            door.answer("What is the Name of the Sysop of The Sunny Side Bbs ?", b"ada o'hara\r")
            door.answer("Is Ada O'Hara the Sysop of The Sunny Side Bbs ? [Y/n]", b"\r")
            door.answer("[Press a Key]", b" ", park=PRESS_KEY)
            with open(os.path.join(scratch, "ZENDRAL.CFG"), "rb") as f:
                check(f.read() == b"The Sunny Side Bbs\r\nAda O'Hara\r\n", "configuration file")
            door.answer("Brought to you courtesy of The Sunny Side Bbs", b"")
            check("SysOp Ada O'Hara" in door.text(), "credits:\n" + door.text())
            check(door.row(4).strip() == "The Zendral", "title: " + repr(door.row(4)))
            door.send(b" ")
            menu_drawn(door, "the credits")
            door.send(b"i")
            door.answer("More Y/N ?", b"n")
            door.answer("[Press a Key]", b" ", park=PRESS_KEY)
            menu_drawn(door, "the help")
            door.send(b"h")
            # No game won yet: the best-times screen is not there.
            door.answer("Data file not found.", b"")
            door.answer("[Press a Key]", b" ", park=PRESS_KEY)
            menu_drawn(door, "the best times")
            door.send(b"p")
            door.answer("Elapsed", b"+", park=GAME)  # the clocks drawn: the game waits
            door.send(b"Q")  # read after the move: a game reads its keys in turn
            door.answer("Quit Game? [y/N]", b"y")
            door.answer("View HiScores? [Y/n]", b"n")
            menu_drawn(door, "the game")
            door.send(b"q")
            door.answer("Brought to you courtesy of The Sunny Side Bbs", b" ")
            door.answer("Be on the Look out for 'The Zendral II'!", b" ")
            check(door.finish() == 0, "exit code")
            check(door.termios_restored(), "terminal not restored")
        finally:
            door.close()


def test_declined_dialog_ends_after_one_key():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch, config=False)
        door = PtyDoor(PROGRAM, cwd=scratch)
        try:
            door.answer("[Press a Key]", b" ", park=PRESS_KEY)
            door.answer("Do you want to create 'ZENDRAL.CFG' now? [Y/n]", b"n")
            door.answer("in the Current Directory.", b"")
            check("This door requires that ZENDRAL.CFG be present" in door.text(), door.text())
            door.answer("[Press a Key]", b" ", park=PRESS_KEY)
            check(door.finish() == 0, "exit code")
            check(not os.path.exists(os.path.join(scratch, "ZENDRAL.CFG")), "file written anyway")
            # The fix a turned-away caller's door logs, said once the console
            # has given the terminal back: the last thing on it.
            fix = (f"zendral: in {os.path.realpath(scratch)}, ZENDRAL.CFG is missing, so callers are turned away; "
                   f'fix: cd {os.path.realpath(scratch)} && zendral --configure "BBS NAME" "SYSOP NAME"').encode()
            check(door.raw.rstrip().endswith(fix), f"the terminal's last words: {door.raw[-300:]!r}")
        finally:
            door.close()


def socket_caller(scratch, graphics="GR", config=True):
    copy_art(scratch, config)
    write_door_sys(os.path.join(scratch, "DOOR.SYS"), graphics=graphics)
    door, caller_sock = socket_door(PROGRAM, scratch)
    return door, caller_sock, Caller(caller_sock.fileno())


def test_remote_caller_never_gets_the_dialog():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller_sock, caller = socket_caller(scratch, config=False)
        try:
            check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "no intro")
            caller.send(b" ")
            check(caller.wait_for("in the Current Directory."), "caller saw:\n" + caller.text())
            check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "no key asked for:\n" + caller.text())
            check("This door requires that ZENDRAL.CFG be present" in caller.text(), caller.text())
            check(b"Do you want to create" not in caller.raw, "a caller was offered the dialog")
            caller.send(b" ")
            check(door.finish() == 0, "exit code")
        finally:
            caller_sock.close()
            door.close()


def asks_for_a_key(caller, after):
    """Whether "[Press a Key]" has come after the last `after` the caller got:
    a plain caller's cursor is not placed, so the bytes tell it."""
    at = caller.raw.rfind(after)
    return at >= 0 and b"[Press a Key]" in caller.raw[at:]


def test_plain_caller_who_declines_sees_credits_and_goodbye():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller_sock, caller = socket_caller(scratch, graphics="NG")
        try:
            check(caller.wait_for("Continue? [y/N]"), "no question:\n" + caller.text())
            check("This door requires ANSI or Avatar to Play" in caller.text(), caller.text())
            caller.send(b"\r")
            check(caller.wait_for("Brought to you courtesy of"), "no credits:\n" + caller.text())
            check(caller.until(lambda: asks_for_a_key(caller, b"Brought to you")), "no key asked for:\n" + caller.text())
            check(b"\x1b[" not in caller.raw.split(b"Continue?")[1], "colour codes to a plain caller")
            text = caller.text()
            check(any(line.rstrip().endswith("Brought to you courtesy of") for line in text.splitlines()),
                  "BBS name where none is known yet:\n" + text)
            check(any(line.rstrip().endswith("SysOp") for line in text.splitlines()), text)
            caller.send(b" ")
            check(caller.until(lambda: asks_for_a_key(caller, b"The Zendral II")), "no goodbye:\n" + caller.text())
            caller.send(b" ")
            check(door.finish() == 0, "exit code")
        finally:
            caller_sock.close()
            door.close()


run_tests([
    test_local_life_with_the_configuration_dialog,
    test_declined_dialog_ends_after_one_key,
    test_remote_caller_never_gets_the_dialog,
    test_plain_caller_who_declines_sees_credits_and_goodbye,
])
