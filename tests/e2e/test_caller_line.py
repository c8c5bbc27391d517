"""A caller on a socket, on a pty and on a DOOR32.SYS socket, as a BBS would hand them over."""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

from pty_door import (PRESS_KEY, PROBE, PROBE_ERASE, Caller, PtyDoor, check, copy_art, menu_drawn, run_tests,
                      socket_door, whole_call, write_door_sys)
from play_helpers import play, socket_caller, to_menu

PROGRAM = os.path.abspath(sys.argv[1])


def write_door32(path, handle, comm_type=2, name="Grace Hopper", minutes="30", emulation="1"):
    lines = [str(comm_type), str(handle), "115200", "Mystic 1.12", "7", name, "grace", "20",
             minutes, emulation, "1"]
    with open(path, "wb") as f:
        f.write(("\n".join(lines) + "\n").encode("latin-1"))


def art_and_socket_door(scratch, make_args=None):
    copy_art(scratch)
    return socket_door(PROGRAM, scratch, make_args)


def check_socket_session(door, caller_sock, name, speed, minutes):
    caller = Caller(caller_sock.fileno())
    check(caller.wait_for("[Press a Key]"), "caller saw:\n" + caller.text())
    # The terminal is asked for its character set, then the screen is cleared.
    check(caller.raw.startswith(PROBE + PROBE_ERASE + b"\x1b[0m\x1b[2J\x1b[H"),
          "no probe and ANSI clear first: %r" % caller.raw[:30])
    check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "intro not drawn in full:\n" + caller.text())
    check(door.wait_for("[Press a Key]") and door.wait_for(f" {minutes} min."), "console:\n" + door.text())
    # The sysop's window mirrors the caller's screen, row for row.
    door.until(lambda: all(door.row(n) == caller.cp437_row(n) for n in range(1, 24)))
    for n in range(1, 24):
        check(door.row(n) == caller.cp437_row(n),
              f"row {n}:\n console {door.row(n)!r}\n caller  {caller.cp437_row(n)!r}")
    status_title, status = door.row(24), door.row(25)
    check(status_title.startswith(" The Zendral v1.00b"), repr(status_title))
    check(status_title[65:79] == " (ANSI)  (LNX)", repr(status_title))
    check(status[1:1 + len(name)] == name, repr(status))
    check(status[41:41 + len(speed)] == speed, repr(status))
    check(status[71:80] == f" {minutes} min. ", repr(status))

    caller.send(b"\r")
    check(caller.wait_for("Brought to you courtesy of Test Board BBS"), "no credits:\n" + caller.text())
    check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "credits ask for no key:\n" + caller.text())
    caller.send(b"\r")
    menu_drawn(caller, "the credits")

    started = time.monotonic()
    caller_sock.close()
    code = door.finish(timeout=5)
    took = time.monotonic() - started
    check(code == 0, f"exit code {code}")
    check(took < 1.5, f"took {took:.2f}s to notice the caller had gone")
    check(door.termios_restored(), "console terminal not restored")
    print(f"     (caller gone -> door ended in {took * 1000:.0f} ms)")


def test_socket_caller_on_door_sys():
    with tempfile.TemporaryDirectory() as scratch:
        write_door_sys(os.path.join(scratch, "DOOR.SYS"))
        door, caller = art_and_socket_door(scratch)
        try:
            check_socket_session(door, caller, "Ada Lovelace", "38400 Baud (Telnet)", "45")
        finally:
            door.close()


def test_socket_caller_named_by_door32_sys():
    with tempfile.TemporaryDirectory() as scratch:
        def args(fd):
            write_door32(os.path.join(scratch, "door32.sys"), fd)
            return ["door32.sys"]
        door, caller = art_and_socket_door(scratch, args)
        try:
            check_socket_session(door, caller, "Grace Hopper", "115200 Baud (Telnet)", "30")
        finally:
            door.close()


def test_door_connects_to_a_bbs_that_listens_for_it():
    # A BBS that listens for its door (ENiGMA's io: socket) gets a raw byte
    # stream: no telnet from the door, the caller's bytes as they come.
    with tempfile.TemporaryDirectory() as scratch:
        write_door_sys(os.path.join(scratch, "DOOR.SYS"))
        copy_art(scratch)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(10)
        door = PtyDoor(PROGRAM, ["--connect", str(listener.getsockname()[1]), "DOOR.SYS"], cwd=scratch)
        try:
            caller_sock, _ = listener.accept()
            caller = Caller(caller_sock.fileno())
            check(caller.wait_for("[Press a Key]"), "caller saw:\n" + caller.text())
            check(caller.raw.startswith(PROBE + PROBE_ERASE + b"\x1b[0m\x1b[2J\x1b[H"),
                  "no probe and ANSI clear first: %r" % caller.raw[:30])
            check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "intro not drawn in full:\n" + caller.text())
            caller.send(b"\r")
            check(caller.wait_for("Brought to you courtesy of Test Board BBS"), "no credits:\n" + caller.text())
            # Such a BBS starts its door on a pty nobody reads: no console there.
            door.pump(0.2)
            check(door.text().strip() == "", "a console on the BBS's pty:\n" + door.text())
            caller_sock.close()
            check(door.finish(timeout=5) == 0, "exit code")
        finally:
            listener.close()
            door.close()
        # A BBS that listens on a Unix socket (WWIV's SOCK_UNIX) names its path.
        path = os.path.join(scratch, "node1.sock")
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(path)
        listener.listen(1)
        listener.settimeout(10)
        door = PtyDoor(PROGRAM, ["--connect", path, "DOOR.SYS"], cwd=scratch)
        try:
            caller_sock, _ = listener.accept()
            caller = Caller(caller_sock.fileno())
            check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "no intro on a Unix socket:\n" + caller.text())
            caller_sock.close()
            check(door.finish(timeout=5) == 0, "exit code")
        finally:
            listener.close()
            door.close()
        result = subprocess.run([PROGRAM, "--connect", "127.0.0.1:1", "DOOR.SYS"], capture_output=True,
                                timeout=15, cwd=scratch, stdin=subprocess.DEVNULL)
        lines = result.stderr.decode().strip().splitlines()
        check(result.returncode == 0 and len(lines) == 1 and "127.0.0.1:1" in lines[0],
              f"a refused connection: exit {result.returncode}, stderr {result.stderr!r}")


def test_stdio_caller_on_a_pty_gets_raw_mode_and_it_is_put_back():
    with tempfile.TemporaryDirectory() as scratch:
        write_door_sys(os.path.join(scratch, "DOOR.SYS"))
        # The pty is the caller's line; it is also the controlling terminal,
        # so the door has no console of its own and runs headless.
        copy_art(scratch)
        door = PtyDoor(PROGRAM, ["--stdio", "DOOR.SYS"], cwd=scratch)
        try:
            check(door.wait_for("[Press a Key]"), "caller saw:\n" + door.text())
            import termios
            mode = termios.tcgetattr(door.slave)
            check(not (mode[3] & termios.ICANON) and not (mode[3] & termios.ECHO), "line not raw")
            check(not (mode[0] & termios.ICRNL), "CR still turned into LF")
            whole_call(door, keys=b"\r\rq\r\r")
            check(door.finish() == 0, "exit code")
            check(door.termios_restored(), "line modes not put back")
            check(door.raw.endswith(b"\x1b[0m"), "colours not reset at the end: %r" % door.raw[-20:])
        finally:
            door.close()


def test_no_minutes_left_ends_at_once_with_the_time_limit_message():
    with tempfile.TemporaryDirectory() as scratch:
        write_door_sys(os.path.join(scratch, "DOOR.SYS"), minutes="0")
        door, caller_sock = art_and_socket_door(scratch)
        try:
            caller = Caller(caller_sock.fileno())
            check(door.finish(timeout=10) == 0, "exit code")
            caller.pump(0.5)
            check(b"\x07\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\x1b[K\r\n\r\n" in caller.raw,
                  "caller got: %r" % caller.raw)
            check(b"Press a Key" not in caller.raw, "the door went on")
            caller_sock.close()
        finally:
            door.close()


def test_the_idle_warning_over_a_game_stands_alone_on_its_row():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, caller_sock = socket_caller(PROGRAM, scratch,
                                                  lambda fd: ["--idle", "31", "--socket", str(fd), "DOOR.SYS"])
        try:
            to_menu(caller)
            play(caller)
            warning = "**** Warning - User inactivity timeout in 30 seconds."
            check(caller.wait_for(warning, timeout=10), "no idle warning:\n" + caller.text())
            rows = [caller.row(n) for n in range(1, 26) if warning in caller.row(n)]
            check(rows == [warning.ljust(80)], f"the warning's row: {rows}")
        finally:
            caller_sock.close()
            door.close()


def test_a_door_stopped_past_its_idle_time_out_hangs_up_as_soon_as_it_goes_on():
    # Stopped at the menu before the idle warning was due and continued well
    # after the time-out: the door acts on the time-out at once, and a warning
    # that could only name a count already past is not given.
    idle = 36
    with tempfile.TemporaryDirectory() as scratch:
        write_door_sys(os.path.join(scratch, "DOOR.SYS"), minutes="60")
        door, caller_sock = art_and_socket_door(scratch, lambda fd: ["--idle", str(idle), "--socket", str(fd),
                                                                     "DOOR.SYS"])
        try:
            caller = Caller(caller_sock.fileno())
            to_menu(caller)
            os.kill(door.proc.pid, signal.SIGSTOP)
            time.sleep(idle + 2)
            os.kill(door.proc.pid, signal.SIGCONT)
            resumed = time.monotonic()
            check(caller.wait_for("User inactivity timeout, Hanging Up", timeout=10), "no time-out:\n" + caller.text())
            took = time.monotonic() - resumed
            check(took < 2.5, f"the time-out came {took:.2f}s after the door went on")
            check(b"timeout in -" not in caller.raw and b"timeout in 0" not in caller.raw,
                  "a warning past its time:\n" + caller.text())
            check(door.finish(timeout=10) == 0, "exit code")
            print(f"     (continued -> time-out in {took * 1000:.0f} ms)")
        finally:
            caller_sock.close()
            door.close()


def test_a_line_that_cannot_be_opened_is_named_and_nothing_is_sent():
    with tempfile.TemporaryDirectory() as scratch:
        write_door_sys(os.path.join(scratch, "DOOR.SYS"))
        for args, named in ((["--device", "/no/such/tty", "DOOR.SYS"], "/no/such/tty"),
                            (["--socket", "57", "DOOR.SYS"], "socket 57")):
            result = subprocess.run([PROGRAM, *args], capture_output=True, timeout=10, cwd=scratch,
                                    stdin=subprocess.DEVNULL)
            check(result.returncode == 0, f"exit code {result.returncode}")
            check(result.stdout == b"", f"sent {result.stdout!r}")
            lines = result.stderr.decode().strip().splitlines()
            check(len(lines) == 1 and named in lines[0], f"stderr {result.stderr!r}")


run_tests([
    test_socket_caller_on_door_sys,
    test_socket_caller_named_by_door32_sys,
    test_door_connects_to_a_bbs_that_listens_for_it,
    test_stdio_caller_on_a_pty_gets_raw_mode_and_it_is_put_back,
    test_no_minutes_left_ends_at_once_with_the_time_limit_message,
    test_the_idle_warning_over_a_game_stands_alone_on_its_row,
    test_a_door_stopped_past_its_idle_time_out_hangs_up_as_soon_as_it_goes_on,
    test_a_line_that_cannot_be_opened_is_named_and_nothing_is_sent,
])
