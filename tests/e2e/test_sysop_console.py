"""Where the sysop's console is and what it costs the caller: a console nobody
reads never holds up the door, a serial caller leaves the console on the
sysop's terminal, doors forked by inetd take none, and after a chat or a
shell the caller gets back the screen the sysop interrupted."""

import fcntl
import os
import socket
import sys
import tempfile
import termios

from play_helpers import leave, to_menu
from pty_door import PRESS_KEY, Caller, PtyDoor, check, copy_art, menu_drawn, run_tests, socket_door, write_door_sys

PROGRAM = os.path.abspath(sys.argv[1])


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class UnreadConsole(PtyDoor):
    """A console whose terminal stops being read, as a sysop's does behind
    Scroll Lock or a stalled ssh session."""

    def stop_reading(self):
        self._stop = True
        self._reader.join()

    def unread(self):
        """Bytes the door has written to the console that nobody has read."""
        return int.from_bytes(fcntl.ioctl(self.master, termios.FIONREAD, b"\0\0\0\0"), "little")


def new_door(scratch, **kwargs):
    copy_art(scratch)
    write_door_sys(os.path.join(scratch, "DOOR.SYS"))
    return socket_door(PROGRAM, scratch, **kwargs)


def help_and_back(caller):
    """The paged help and back to the menu: two whole screens drawn."""
    caller.send(b"i")
    check(caller.wait_for("More Y/N ?"), "no help:\n" + caller.text())
    caller.send(b"\r")
    check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "help did not go on:\n" + caller.text())
    caller.send(b" ")
    menu_drawn(caller, "the help")


def test_a_caller_hanging_up_ends_the_door_while_nobody_reads_the_console():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller_sock = new_door(scratch, door_class=UnreadConsole)
        caller = Caller(caller_sock.fileno())
        try:
            to_menu(caller)
            door.stop_reading()
            # Screens until the console's terminal holds all it can, and as
            # many again: far more than it takes. The caller is served all
            # the while.
            rounds = 0
            while door.unread() < 4095 and rounds < 30:
                help_and_back(caller)
                rounds += 1
            check(door.unread() >= 4095, f"the console never filled up: {door.unread()} bytes unread")
            for _ in range(max(rounds, 10)):
                help_and_back(caller)
            # Waiting for the terminal is no reason to spin.
            spent = cpu_seconds(door.proc.pid)
            caller.quiet(1.0, timeout=1.0)
            check(cpu_seconds(door.proc.pid) - spent < 0.1, "the door spins while the console is stalled")
            caller_sock.close()
            try:
                door.proc.wait(timeout=2.0)
            except Exception:  # noqa: BLE001 - the door still runs
                raise AssertionError("the door did not end within 2 s of the hang-up")
        finally:
            caller_sock.close()
            door.close()


def test_a_serial_caller_leaves_the_console_on_the_sysops_terminal():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        write_door_sys(os.path.join(scratch, "DOOR.SYS"))
        line_master, line_slave = os.openpty()
        device = os.ttyname(line_slave)
        door = PtyDoor(PROGRAM, ["--device", device, "DOOR.SYS"], cwd=scratch)
        caller = Caller(line_master)
        try:
            check(caller.wait_for("[Press a Key]"), "the caller saw:\n" + caller.text())
            check(door.wait_for("[Press a Key]"), "no console:\n" + door.text())
            check(door.wait_for("Ada Lovelace"), "no status line:\n" + door.text())
        finally:
            door.close()
            os.close(line_master)
            os.close(line_slave)


def test_a_door_forked_by_inetd_paints_nothing_on_the_listeners_terminal():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        write_door_sys(os.path.join(scratch, "DOOR.SYS"))
        door_end, caller_sock = socket.socketpair()
        # The terminal is the controlling one and standard error, as it is
        # for socat started from a shell.
        door = PtyDoor(PROGRAM, ["--inetd", "DOOR.SYS"], cwd=scratch, stdin=door_end.fileno(),
                       stdout=door_end.fileno())
        door_end.close()
        caller = Caller(caller_sock.fileno())
        try:
            check(caller.wait_for("[Press a Key]"), "the caller saw:\n" + caller.text())
            caller.quiet(0.3)
            door.pump(0.3)
            check(door.raw == b"", f"the terminal got {door.raw[:60]!r}")
        finally:
            caller_sock.close()
            door.close()


# Runs the door in a process group of its own, in the background of the
# terminal it was started on, as a shell with job control (or a BBS run in
# one) starts it; the session leader stays in the foreground and waits.
BACKGROUND = ("import os, sys\n"
              "pid = os.fork()\n"
              "if pid == 0:\n"
              "    os.setpgid(0, 0)\n"
              "    os.execv(sys.argv[1], sys.argv[1:])\n"
              "sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))\n")


def test_a_socket_door_in_the_background_of_a_terminal_leaves_that_terminal_alone():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        write_door_sys(os.path.join(scratch, "DOOR.SYS"))
        door, caller_sock = socket_door(sys.executable, scratch,
                                        make_args=lambda fd: ["-c", BACKGROUND, PROGRAM, "--socket", str(fd),
                                                              "DOOR.SYS"])
        caller = Caller(caller_sock.fileno())
        try:
            check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "the caller saw:\n" + caller.text())
            door.pump(0.3)
            check(door.raw == b"", f"the terminal got {door.raw[:60]!r}")
            door.send(b" ")  # the sysop's space is the terminal's, not the door's
            caller.quiet(0.5)
            check("Brought to you courtesy of" not in caller.text(), "the door took a key from the terminal")
            door.pump(0.3)
            check(door.raw == b" ", f"the terminal got more than its own echo: {door.raw[:60]!r}")
            caller.send(b" ")
            check(caller.wait_for("Brought to you courtesy of Test Board BBS"), "no credits:\n" + caller.text())
        finally:
            caller_sock.close()
            door.close()


def caller_screen(caller):
    """Every cell of the caller's screen, colours included, and the cursor. A
    reset colour is grey on black, as a BBS terminal shows it."""
    cells = [c._replace(fg="white" if c.fg == "default" else c.fg, bg="black" if c.bg == "default" else c.bg)
             for line in range(caller.screen.lines) for c in
             (caller.screen.buffer[line][x] for x in range(caller.screen.columns))]
    return cells, (caller.screen.cursor.y, caller.screen.cursor.x)


def check_same_screen(caller, before, after_what):
    cells, cursor = caller_screen(caller)
    check(cursor == before[1], f"after {after_what} the cursor is at {cursor}, was {before[1]}")
    for n, (got, was) in enumerate(zip(cells, before[0])):
        check(got == was, f"after {after_what} row {n // 80 + 1} column {n % 80 + 1}: {got}, was {was}")


def check_console_mirrors(door, caller):
    door.until(lambda: all(door.row(n) == caller.cp437_row(n) for n in range(1, 24)))
    for n in range(1, 24):
        check(door.row(n) == caller.cp437_row(n),
              f"row {n}:\n console {door.row(n)!r}\n caller  {caller.cp437_row(n)!r}")


def test_after_a_chat_and_a_shell_the_caller_has_the_screen_back():
    with tempfile.TemporaryDirectory() as scratch:
        env = {"COMSPEC": "/bin/true"}
        door, caller_sock = new_door(
            scratch, door_class=lambda *a, **k: PtyDoor(*a, env=env, **k))
        caller = Caller(caller_sock.fileno())
        try:
            to_menu(caller)
            before = caller_screen(caller)

            door.send(b"\x1bc")  # Alt-C
            check(caller.wait_for("this is the Sysop."), "no chat:\n" + caller.text())
            caller.send(b"hi")
            check(caller.wait_for("hi"), "the caller's words not shown")
            door.send(b"\x1b")  # the sysop's ESC ends it
            menu_drawn(caller, "the chat")
            caller.until(lambda: caller_screen(caller) == before)
            check_same_screen(caller, before, "the chat")
            check_console_mirrors(door, caller)

            door.send(b"\x1bj")  # Alt-J
            check(caller.wait_for("Returned from DOS") or "Your choice" in caller.text(),
                  "no return from the shell:\n" + caller.text())
            menu_drawn(caller, "the shell")
            caller.until(lambda: caller_screen(caller) == before)
            check_same_screen(caller, before, "the shell")
            check_console_mirrors(door, caller)

            leave(door, caller)
        finally:
            caller_sock.close()
            door.close()


run_tests([
    test_a_caller_hanging_up_ends_the_door_while_nobody_reads_the_console,
    test_a_serial_caller_leaves_the_console_on_the_sysops_terminal,
    test_a_door_forked_by_inetd_paints_nothing_on_the_listeners_terminal,
    test_a_socket_door_in_the_background_of_a_terminal_leaves_that_terminal_alone,
    test_after_a_chat_and_a_shell_the_caller_has_the_screen_back,
])
