"""The life of a call, start to end: the configuration dialog at the local
console, credits, menu, help, best times, a game, goodbye; a plain-ASCII
caller who declines; a declined or impossible dialog; and a call over a real
telnet connection with the door started by socat."""

import os
import socket
import sys
import tempfile
import time

import pexpect
import pyte

from pty_door import bbs_terminal, Caller, PtyDoor, check, copy_art, run_tests, socat_doors, socket_door, write_door_sys

PROGRAM = os.path.abspath(sys.argv[1])


def test_local_life_with_the_configuration_dialog():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch, config=False)
        door = PtyDoor(PROGRAM, cwd=scratch)
        try:
            door.answer("[Press a Key]", b" ")
            door.answer("did not find this file.", b"")
            door.answer("Do you want to create 'ZENDRAL.CFG' now? [Y/n]", b"\r")
            door.answer("What is the Name of your BBS?", b"the sunny side bbs\r")
            door.answer("Is The Sunny Side Bbs the name of your BBS? [Y/n]", b"\r")
            door.answer("What is the Name of the Sysop of The Sunny Side Bbs ?", b"ada o'hara\r")
            door.answer("Is Ada O'Hara the Sysop of The Sunny Side Bbs ? [Y/n]", b"\r")
            door.answer("[Press a Key]", b" ")
            with open(os.path.join(scratch, "ZENDRAL.CFG"), "rb") as f:
                check(f.read() == b"The Sunny Side Bbs\r\nAda O'Hara\r\n", "configuration file")
            door.answer("Brought to you courtesy of The Sunny Side Bbs", b"")
            check("SysOp Ada O'Hara" in door.text(), "credits:\n" + door.text())
            check(door.row(4).strip() == "The Zendral", "title: " + repr(door.row(4)))
            door.send(b" ")
            door.answer("Your choice", b"i")
            door.answer("More Y/N ?", b"n")
            door.answer("[Press a Key]", b" ")
            door.answer("Your choice", b"h")
            # No game won yet: the best-times screen is not there.
            door.answer("Data file not found.", b"")
            door.answer("[Press a Key]", b" ")
            door.answer("Your choice", b"p")
            door.answer("Elapsed", b"+")
            time.sleep(0.3)
            door.send(b"Q")
            door.answer("Quit Game? [y/N]", b"y")
            door.answer("View HiScores? [Y/n]", b"n")
            door.answer("Your choice", b"q")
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
            door.answer("[Press a Key]", b" ")
            door.answer("Do you want to create 'ZENDRAL.CFG' now? [Y/n]", b"n")
            door.answer("in the Current Directory.", b"")
            check("This door requires that ZENDRAL.CFG be present" in door.text(), door.text())
            door.send(b" ")
            check(door.finish() == 0, "exit code")
            check(not os.path.exists(os.path.join(scratch, "ZENDRAL.CFG")), "file written anyway")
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
            check(caller.wait_for("[Press a Key]"), "no intro")
            caller.quiet()
            caller.send(b" ")
            check(caller.wait_for("in the Current Directory."), "caller saw:\n" + caller.text())
            check("This door requires that ZENDRAL.CFG be present" in caller.text(), caller.text())
            check(b"Do you want to create" not in caller.raw, "a caller was offered the dialog")
            caller.quiet()
            caller.send(b" ")
            check(door.finish() == 0, "exit code")
        finally:
            caller_sock.close()
            door.close()


def test_plain_caller_who_declines_sees_credits_and_goodbye():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller_sock, caller = socket_caller(scratch, graphics="NG")
        try:
            check(caller.wait_for("Continue? [y/N]"), "no question:\n" + caller.text())
            check("This door requires ANSI or Avatar to Play" in caller.text(), caller.text())
            caller.send(b"\r")
            check(caller.wait_for("Brought to you courtesy of"), "no credits:\n" + caller.text())
            caller.quiet()
            check(b"\x1b[" not in caller.raw.split(b"Continue?")[1], "colour codes to a plain caller")
            text = caller.text()
            check(any(line.rstrip().endswith("Brought to you courtesy of") for line in text.splitlines()),
                  "BBS name where none is known yet:\n" + text)
            check(any(line.rstrip().endswith("SysOp") for line in text.splitlines()), text)
            caller.send(b" ")
            check(caller.wait_for("Be on the Look out for 'The Zendral II'!"), "no goodbye")
            caller.quiet()
            caller.send(b" ")
            check(door.finish() == 0, "exit code")
        finally:
            caller_sock.close()
            door.close()


def test_a_call_over_telnet_with_the_door_started_by_socat():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        write_door_sys(os.path.join(scratch, "DOOR.SYS"), name="Alan Turing")
        with open(os.path.join(scratch, "ZENDRAL.CFG"), "wb") as f:
            f.write(b"Bletchley BBS\r\nDilly Knox\r\n")
        server, port = socat_doors(PROGRAM, scratch)
        try:
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                try:
                    # A connection that closes at once: its door ends on the lost carrier.
                    socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                    break
                except OSError:
                    time.sleep(0.05)
            client = pexpect.spawn("telnet", ["127.0.0.1", str(port)], dimensions=(25, 80), timeout=10,
                                   env={"TERM": "ansi", "PATH": os.environ.get("PATH", "/usr/bin:/bin")})
            screen = pyte.Screen(80, 25)
            stream = pyte.ByteStream(screen)
            stream.use_utf8 = False

            def read_until(text, timeout=10):
                end = time.monotonic() + timeout
                while time.monotonic() < end and text not in "\n".join(screen.display):
                    try:
                        data = client.read_nonblocking(65536, timeout=0.2)
                        stream.feed(bbs_terminal(data))
                    except pexpect.TIMEOUT:
                        pass
                return text in "\n".join(screen.display)

            def settle():
                try:
                    while True:
                        data = client.read_nonblocking(65536, timeout=0.3)
                        stream.feed(bbs_terminal(data))
                except pexpect.TIMEOUT:
                    pass

            check(read_until("[Press a Key]"), "no intro:\n" + "\n".join(screen.display))
            settle()
            client.send(" ")
            check(read_until("Brought to you courtesy of Bletchley BBS"), "no credits")
            settle()
            client.send(" ")
            check(read_until("choice"), "no menu")
            settle()
            client.send("q")
            check(read_until("SysOp Dilly Knox"), "no credits on the way out")
            settle()
            client.send(" ")
            check(read_until("More challenging! More squares! More fun!"), "no goodbye")
            settle()
            client.send(" ")
            client.expect("Connection closed by foreign host", timeout=5)
        finally:
            os.killpg(server.pid, 15)
            server.wait(timeout=5)


run_tests([
    test_local_life_with_the_configuration_dialog,
    test_declined_dialog_ends_after_one_key,
    test_remote_caller_never_gets_the_dialog,
    test_plain_caller_who_declines_sees_credits_and_goodbye,
    test_a_call_over_telnet_with_the_door_started_by_socat,
])
