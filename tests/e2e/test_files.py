"""The door's files in a directory other processes share: a lock on
ZENDRAL.LCK that someone else keeps, and a lock file that is no file. The
door waits a few seconds at most, goes on without the lock and says so, and
while it waits it still ends on a signal or on the caller hanging up."""

import fcntl
import os
import signal
import sys
import tempfile
import time
from contextlib import contextmanager

import play_helpers
import pty_door
from pty_door import END_WITHIN, Caller, check, copy_art, menu_drawn, run_tests, write_door_sys

PROGRAM = os.path.abspath(sys.argv[1])

# The door gives up on the lock after three seconds; start-up adds its own.
INTRO_WITHIN = 6.0


@contextmanager
def lock_held(scratch):
    """ZENDRAL.LCK locked by this test, as a stuck program would keep it."""
    fd = os.open(os.path.join(scratch, "ZENDRAL.LCK"), os.O_RDONLY | os.O_CREAT, 0o660)
    fcntl.flock(fd, fcntl.LOCK_EX)
    try:
        yield
    finally:
        os.close(fd)


def open_door(scratch):
    """The door for a socket caller in `scratch`; returns the door, the caller and its socket."""
    copy_art(scratch)
    write_door_sys(os.path.join(scratch, "DOOR.SYS"), minutes="60")
    door, caller_sock = pty_door.socket_door(PROGRAM, scratch)
    return door, Caller(caller_sock.fileno()), caller_sock


def read(scratch, name):
    with open(os.path.join(scratch, name), "rb") as f:
        return f.read()


def test_a_lock_kept_elsewhere_delays_the_intro_a_few_seconds_and_a_win_is_still_saved():
    with tempfile.TemporaryDirectory() as scratch, lock_held(scratch):
        started = time.monotonic()
        door, caller, caller_sock = open_door(scratch)
        try:
            check(door.wait_for("Waiting for ZENDRAL.LCK", timeout=5), "no word of the wait:\n" + door.text())
            check(caller.wait_for("[Press a Key]", timeout=INTRO_WITHIN), "no intro:\n" + caller.text())
            took = time.monotonic() - started
            check(2.5 < took < INTRO_WITHIN, f"intro after {took:.1f}s")
            check(door.wait_for("ZENDRAL.LCK: held elsewhere; best times read without the lock"),
                  "start-up without the lock not said:\n" + door.text())

            play_helpers.to_menu(caller)
            start = play_helpers.play(caller)
            play_helpers.win_game(caller, [move for move, _ in play_helpers.read_scramble(caller, start)])
            check(door.wait_for("ZENDRAL.LCK: held elsewhere; best times saved without the lock"),
                  "the save without the lock not said:\n" + door.text())
            check(b"Ada Lovelace\r\n" in read(scratch, "ZENDRAL.DAT"), "the win is not in ZENDRAL.DAT")
            log = read(scratch, "ZENDRAL.LOG").decode("latin-1")
            check("best times saved without the lock: ZENDRAL.LCK held elsewhere" in log, "not in the log:\n" + log)

            caller.send(b"n")
            check(caller.wait_for("View HiScores? [Y/n]"), "no best-times offer")
            caller.send(b"n")
            menu_drawn(caller, "declining the best times")
            play_helpers.leave(door, caller)
        finally:
            caller_sock.close()
            door.close()


def test_a_door_waiting_for_the_lock_ends_on_a_signal_or_a_hang_up_at_once():
    cases = [
        # A signal ends a waiting door at its next look, well inside the usual time.
        ("SIGTERM", lambda door, sock: door.proc.send_signal(signal.SIGTERM), END_WITHIN),
        # A lost carrier shows "No Carrier" for about a second before the door ends.
        ("caller hangs up", lambda door, sock: sock.close(), END_WITHIN + 1.0),
    ]
    faults = []
    for name, end, within in cases:
        with tempfile.TemporaryDirectory() as scratch, lock_held(scratch):
            door, caller, caller_sock = open_door(scratch)
            try:
                check(door.wait_for("Waiting for ZENDRAL.LCK", timeout=5), "no word of the wait:\n" + door.text())
                started = time.monotonic()
                end(door, caller_sock)
                code = door.finish(timeout=5)
                took = time.monotonic() - started
                if code != 0 or took > within or not door.termios_restored():
                    faults.append(f"{name}: exit {code} after {took:.2f}s, "
                                  f"console restored {door.termios_restored()}")
            finally:
                caller_sock.close()
                door.close()
    check(not faults, "; ".join(faults))


def test_a_fifo_for_a_lock_file_neither_hangs_the_door_nor_delays_it():
    with tempfile.TemporaryDirectory() as scratch:
        os.mkfifo(os.path.join(scratch, "ZENDRAL.LCK"))
        started = time.monotonic()
        door, caller, caller_sock = open_door(scratch)
        try:
            check(caller.wait_for("[Press a Key]", timeout=INTRO_WITHIN), "no intro:\n" + caller.text())
            took = time.monotonic() - started
            check(took < 2.5, f"intro after {took:.1f}s")
            check(door.wait_for("ZENDRAL.LCK: not a regular file; best times read without the lock"),
                  "the unusable lock not said:\n" + door.text())
        finally:
            caller_sock.close()
            door.close()


if __name__ == "__main__":
    run_tests([
        test_a_lock_kept_elsewhere_delays_the_intro_a_few_seconds_and_a_win_is_still_saved,
        test_a_door_waiting_for_the_lock_ends_on_a_signal_or_a_hang_up_at_once,
        test_a_fifo_for_a_lock_file_neither_hangs_the_door_nor_delays_it,
    ])
