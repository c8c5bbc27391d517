"""The door's files in a directory other processes share: a lock on
ZENDRAL.LCK that someone else keeps, and a lock file that is no file. No
caller waits for the lock: wins wait in ZENDRAL.WIN, shown as they will be
filed, until a door holds the lock and files them. A ZENDRAL.WIN that is a
link is never followed, and a win filed by another door while --check looks
is no problem."""

import fcntl
import os
import subprocess
import sys
import tempfile
import time
from contextlib import contextmanager

import play_helpers
import pty_door
from pty_door import Caller, check, copy_art, menu_drawn, run_tests, write_door_sys

PROGRAM = os.path.abspath(sys.argv[1])

# Start-up alone, under the sanitizers; the lock adds nothing to it.
INTRO_WITHIN = 4.0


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


def run(scratch, *args):
    return subprocess.run([PROGRAM, *args], cwd=scratch, capture_output=True, timeout=30)


def test_a_lock_held_throughout_delays_no_caller_and_loses_no_win():
    callers = [f"Caller {n}" for n in range(1, 9)]
    with tempfile.TemporaryDirectory() as scratch:
        with lock_held(scratch):
            for n, name in enumerate(callers):
                copy_art(scratch)
                write_door_sys(os.path.join(scratch, "DOOR.SYS"), name=name, minutes="60")
                door, caller_sock = pty_door.socket_door(PROGRAM, scratch)
                caller = Caller(caller_sock.fileno())
                try:
                    check(caller.wait_for("[Press a Key]", timeout=INTRO_WITHIN), "no intro:\n" + caller.text())
                    play_helpers.to_menu(caller)
                    start = play_helpers.play(caller)
                    scramble = [move for move, _ in play_helpers.read_scramble(caller, start)]
                    took = play_helpers.win_game_timed(caller, scramble)
                    check(took < 1.5, f"{name}: \"Play Again?\" {took:.2f}s after the winning move")
                    if n % 2:
                        caller_sock.close()  # hangs up at "Play Again?"
                        door.finish(timeout=5)
                    else:
                        caller.send(b"n")
                        check(caller.wait_for("View HiScores? [Y/n]"), "no best-times offer")
                        caller.send(b"y")
                        # The list shown has the waiting wins, this one among them.
                        check(caller.wait_for(name), f"{name} not in the best times shown:\n" + caller.text())
                        press_a_key = caller.wait_for("[Press a Key]")
                        check(press_a_key, "the best times ask for no key")
                        caller.send(b" ")
                        menu_drawn(caller, "after the best times")
                        play_helpers.leave(door, caller)
                finally:
                    caller_sock.close()
                    door.close()
            listing = run(scratch, "--scores")
            check(listing.returncode == 0, f"--scores: {listing.stderr!r}")
            for name in callers:
                check(name.encode() in listing.stdout, f"--scores lacks {name}:\n{listing.stdout.decode()}")
            check(not os.path.exists(os.path.join(scratch, "ZENDRAL.DAT")), "the list written under another's lock")

        # Let go of: the next door to start files every win into the list and its screens.
        door, caller, caller_sock = open_door(scratch)
        try:
            check(caller.wait_for("[Press a Key]", timeout=INTRO_WITHIN), "no intro:\n" + caller.text())
            for name in callers:
                for f in ("ZENDRAL.DAT", "ZENDSCRS.ASC", "ZENDSCRS.ANS"):
                    check(name.encode() in read(scratch, f), f"{name} not filed into {f}")
            check(os.listdir(os.path.join(scratch, "ZENDRAL.WIN")) == [], "wins left waiting")
        finally:
            caller_sock.close()
            door.close()
        log = read(scratch, "ZENDRAL.LOG").decode("latin-1")
        check(log.count("won in") == 8, "wins not logged:\n" + log)
        check("without the lock" not in log, "the log:\n" + log)


def test_a_fifo_for_a_lock_file_neither_hangs_the_door_nor_delays_it():
    with tempfile.TemporaryDirectory() as scratch:
        os.mkfifo(os.path.join(scratch, "ZENDRAL.LCK"))
        started = time.monotonic()
        door, caller, caller_sock = open_door(scratch)
        try:
            check(caller.wait_for("[Press a Key]", timeout=INTRO_WITHIN), "no intro:\n" + caller.text())
            took = time.monotonic() - started
            check(took < 2.5, f"intro after {took:.1f}s")
            check(door.wait_for("ZENDRAL.LCK: not a regular file; wins wait in ZENDRAL.WIN"),
                  "the unusable lock not said:\n" + door.text())
        finally:
            caller_sock.close()
            door.close()


LINK_REFUSED = "ZENDRAL.WIN is a symbolic link, which the door never follows"


def test_a_spool_folder_that_is_a_link_is_never_followed():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        run(scratch, "--reset-scores")
        # Someone who may write the door directory points the folder at one of their choice.
        elsewhere = os.path.join(scratch, "elsewhere")
        os.mkdir(elsewhere)
        with open(os.path.join(elsewhere, "1.WIN"), "wb") as f:
            f.write(b"ZENDRAL WIN\r\nMallory\r\n 0:00:01\r\n")
        os.symlink("elsewhere", os.path.join(scratch, "ZENDRAL.WIN"))

        checked = run(scratch, "--check")
        out = checked.stdout.decode()
        check(checked.returncode == 1 and f"PROBLEM: {LINK_REFUSED}: remove it" in out and "win waits" not in out,
              f"--check: exit {checked.returncode}\n{out}")
        listed = run(scratch, "--scores")
        said = listed.stderr.decode()
        check(listed.returncode == 0 and b"Mallory" not in listed.stdout and said.count(LINK_REFUSED) == 1,
              f"--scores: exit {listed.returncode}\n{listed.stdout.decode()}{said}")

        # A call with a win: said once, and the win goes straight into the list.
        door, caller, caller_sock, scramble = play_helpers.start_game(PROGRAM, scratch)
        try:
            play_helpers.win_game(caller, scramble)
            caller.send(b"n")
            check(caller.wait_for("View HiScores? [Y/n]"), "no best-times offer")
            caller.send(b"n")
            menu_drawn(caller, "after the game")
            play_helpers.leave(door, caller)
        finally:
            caller_sock.close()
            door.close()
        check(door.raw.count(LINK_REFUSED.encode()) == 1, "not said once:\n" + door.raw.decode("latin-1")[:600])
        check(b"Ada Lovelace" in read(scratch, "ZENDRAL.DAT"), "the win not filed")
        check(os.listdir(elsewhere) == ["1.WIN"] and b"Mallory" in read(elsewhere, "1.WIN"),
              f"the folder linked to was changed: {os.listdir(elsewhere)}")


def test_a_spool_file_filed_by_another_door_meanwhile_is_no_problem_for_check():
    # Listed, then gone when --check reads it: strace makes the open of 2.WIN
    # fail as it would, every time.
    if subprocess.run(["strace", "-qq", "-o", os.devnull, "true"], capture_output=True).returncode != 0:
        print("     (skipped: strace cannot trace here)")
        return
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        run(scratch, "--reset-scores")
        os.mkdir(os.path.join(scratch, "ZENDRAL.WIN"))
        for name, who in (("1.WIN", b"Bo"), ("2.WIN", b"Cy")):
            with open(os.path.join(scratch, "ZENDRAL.WIN", name), "wb") as f:
                f.write(b"ZENDRAL WIN\r\n" + who + b"\r\n 0:00:30\r\n")
        # The sanitizers' leak check cannot run under a tracer.
        env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        trace = os.path.join(scratch, "strace.out")
        result = subprocess.run(["strace", "-f", "-qq", "-o", trace, "-P", "2.WIN", "-e", "trace=openat",
                                 "-e", "inject=openat:error=ENOENT", PROGRAM, "--check"],
                                cwd=scratch, capture_output=True, timeout=30, env=env)
        out = result.stdout.decode()
        check(b"(INJECTED)" in read(scratch, "strace.out"), "2.WIN was not read: " + read(scratch, "strace.out").decode())
        check(result.returncode == 0 and "ZENDRAL.WIN: 1 win waits" in out and "Ready for callers." in out,
              f"exit {result.returncode}\n{out}{result.stderr.decode()}")


if __name__ == "__main__":
    run_tests([
        test_a_spool_folder_that_is_a_link_is_never_followed,
        test_a_spool_file_filed_by_another_door_meanwhile_is_no_problem_for_check,
        test_a_lock_held_throughout_delays_no_caller_and_loses_no_win,
        test_a_fifo_for_a_lock_file_neither_hangs_the_door_nor_delays_it,
    ])
