"""Watching a door from another terminal: `zendral --watch` lists the doors
serving callers, and a watcher on a pty sees the caller's screen with the
status line and steers the door with the sysop's keys, while the caller
plays on; other users are kept out, a watcher that stops reading costs the
caller nothing, a door that never answers is listed as busy, and a killed
door's socket is cleaned away."""

import os
import select
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

from play_helpers import open_game, quit_game, wait_drawn
from pty_door import GAME, PtyDoor, check, copy_art, menu_drawn, run_tests

PROGRAM = os.path.abspath(sys.argv[1])

ALT_EQUALS, ALT_C, ALT_J, DETACH = b"\x1b=", b"\x1bc", b"\x1bj", b"\x1d"
# The status line's row with the caller, the speed and the minutes left.
STATUS_ROW = 25


def list_doors(scratch, user=(), timeout=20):
    return subprocess.run([*user, PROGRAM, "--watch", scratch], capture_output=True, text=True, timeout=timeout)


def watcher(scratch, door, env=None):
    """A terminal attached to `door` as its console, once it shows the status line."""
    w = PtyDoor(PROGRAM, ["--watch", scratch, str(door.proc.pid)], env=env)
    check(w.wait_for("Ada Lovelace"), "the watcher shows no status line:\n" + w.text())
    return w


def hang_up(terminal):
    """Closes the terminal's master side, as closing a terminal window does."""
    terminal._stop = True
    terminal._reader.join()
    os.close(terminal.master)
    terminal.master = os.open(os.devnull, os.O_RDONLY)  # for close() to close


def minutes_on(terminal):
    words = terminal.row(STATUS_ROW).split()
    return int(words[words.index("min.") - 1])


def socket_name(scratch, door):
    return os.path.join(scratch, ".zendral", f"door-{door.proc.pid}.sock")


def test_list_attach_steer_and_detach_while_the_caller_plays():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, line, _ = open_game(PROGRAM, scratch)
        watchers = []
        try:
            listed = list_doors(scratch)
            check(listed.returncode == 0, listed.stderr)
            rows = [r for r in listed.stdout.splitlines() if r.startswith(str(door.proc.pid))]
            check(len(rows) == 1 and "Ada Lovelace" in rows[0] and "60 min" in rows[0]
                  and rows[0].endswith("game"), "not listed as playing:\n" + listed.stdout)
            check(os.stat(os.path.join(scratch, ".zendral")).st_mode & 0o777 == 0o700, "rendezvous open to others")

            first, second = watcher(scratch, door), watcher(scratch, door)
            watchers = [first, second]
            for w in watchers:
                check(w.wait_for("Started"), "no game screen on a watcher:\n" + w.text())
                check("The Zendral v1.00b" in w.row(24), "no status title:\n" + w.text())
            check(first.row(5)[:41] == caller.row(5)[:41], "the watcher's board is not the caller's")

            # A key from either watcher counts; both see what it did.
            before = minutes_on(first)
            second.send(ALT_EQUALS)
            for w in watchers:
                check(w.wait_for(f" {before + 1} min."), "a minute given is not shown:\n" + w.row(STATUS_ROW))

            first.send(ALT_C)
            check(caller.wait_for("Sysop Chat Mode Entered"), "the caller is not in the chat:\n" + caller.text())
            check(second.wait_for("Sysop Chat Mode Entered"), "the other watcher does not see the chat")
            check(list_doors(scratch).stdout.rstrip().endswith("chat"), "the list does not say chat")
            first.send(b"hello caller")
            check(caller.wait_for("hello caller"), "the sysop's words never reached the caller")
            caller.send(b"hi sysop")
            check(first.wait_for("hi sysop") and second.wait_for("hi sysop"), "the caller's words are not shown")
            first.send(b"\x1b")
            check(told(caller, b"Sysop Chat Mode Ended"), "the chat did not end")
            check(caller.wait_for("Started", park=GAME), "the game is not drawn again:\n" + caller.text())

            first.send(DETACH)
            check(first.finish() == 0 and first.wait_for("detached"), "the watcher did not let go:\n" + first.text())
            start = len(caller.raw)
            caller.send(b"R")  # redraw: the game still answers
            check(len(wait_drawn(caller, start, 16)) >= 16, "the game stopped answering:\n" + caller.text())
            quit_game(caller)
            menu_drawn(second, "the caller quit: the remaining watcher stopped following")

            # The other lets go by closing its terminal.
            hang_up(second)
            check(second.proc.wait(timeout=10) == 0, "the watcher did not end with its terminal")
            caller.send(b"H")  # the best times, of which there are none yet
            check(caller.wait_for("Data file not found"), "the door stopped answering:\n" + caller.text())
        finally:
            for w in watchers:
                w.close()
            door.close()
            line.close()


def told(caller, text, timeout=10.0):
    """Whether `text` reached the caller: a notice the caller's screen, drawn
    again at once, no longer shows."""
    deadline = time.monotonic() + timeout
    while text not in caller.raw and time.monotonic() < deadline:
        caller.pump(0.1)
    return text in caller.raw


def test_the_shell_key_from_a_watcher_runs_the_shell_on_the_watchers_terminal():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, line, _ = open_game(PROGRAM, scratch)
        env = {"SHELL": "/bin/sh", "PS1": "watch$ "}
        os.environ.pop("COMSPEC", None)
        w = watcher(scratch, door, env=env)
        try:
            w.send(ALT_J)
            check(caller.wait_for("The Sysop has shelled to DOS"), "the caller was not told:\n" + caller.text())
            check(w.wait_for("Type EXIT to return to door"), "no shell notice on the watcher:\n" + w.text())
            w.send(b"echo shell-$((6*7)) $$\r")
            check(w.wait_for("shell-42"), "the shell does not run on the watcher's terminal:\n" + w.text())
            check(door.wait_for("Type EXIT") and "shell-42" not in door.text(),
                  "the shell went to the door's own console:\n" + door.text())
            w.send(b"exit\r")
            check(told(caller, b"Thanks for Waiting"), "the caller was not told of the return:\n" + caller.text())
            check(caller.wait_for("Started"), "the game is not drawn again:\n" + caller.text())
            check(w.wait_for("Started"), "the watcher is not back as the console:\n" + w.text())
        finally:
            w.close()
            door.close()
            line.close()


def test_another_user_can_neither_list_nor_attach():
    if os.geteuid() != 0:
        print("skipped: needs root to run the watcher as another user")
        return
    nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)  # the door directory is readable; its rendezvous is not
        door, caller, line, _ = open_game(PROGRAM, scratch)
        try:
            for extra in ([], [str(door.proc.pid)]):
                run = subprocess.run([*nobody, PROGRAM, "--watch", scratch, *extra], capture_output=True,
                                     text=True, timeout=20, stdin=subprocess.DEVNULL)
                check(run.returncode == 1 and "Permission denied" in run.stderr and "Ada" not in run.stdout,
                      f"another user got in: {run.returncode} {run.stdout!r} {run.stderr!r}")
            start = len(caller.raw)
            caller.send(b"R")  # redraw
            check(len(wait_drawn(caller, start, 16)) >= 16, "the door stopped answering:\n" + caller.text())
        finally:
            door.close()
            line.close()


def frames_in(data):
    """The whole messages in `data` as (kind, body), and what is left over."""
    found, at = [], 0
    while len(data) - at >= 5:
        kind, length = data[at:at + 1], struct.unpack_from("=I", data, at + 1)[0]
        if len(data) - at - 5 < length:
            break
        found.append((kind, data[at + 5:at + 5 + length]))
        at += 5 + length
    return found, data[at:]


def frame_text(body):
    """The caller's screen in a frame: 25 rows of 80 (character, attribute) pairs."""
    return "\n".join(body[r * 160:(r + 1) * 160:2].decode("cp437") for r in range(25))


def test_a_watcher_that_stops_reading_never_slows_the_caller():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, line, _ = open_game(PROGRAM, scratch)
        stuck = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            stuck.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            stuck.connect(socket_name(scratch, door))
            stuck.send(b"A\0\0\0")
            # Each move redraws the mark; the watcher's socket filled long ago.
            samples = []
            for i in range(300):
                sent = time.monotonic()
                caller.send(b"6" if i % 2 == 0 else b"4")
                check(select.select([caller.fd], [], [], 5)[0], "a move went unanswered")
                samples.append(time.monotonic() - sent)
                caller.pump(0.002)
            median = statistics.median(samples)
            check(median < 0.05 and max(samples) < 1.0,
                  f"the caller waits: median {median * 1000:.1f} ms, max {max(samples) * 1000:.0f} ms")
            # The caller goes back to the menu meanwhile; reading again, the
            # watcher gets whole frames, the last one the menu.
            quit_game(caller)
            data = b""
            while select.select([stuck], [], [], 0.5)[0]:
                data += stuck.recv(1 << 20)
            frames, rest = frames_in(data)
            check(frames and all(kind == b"F" for kind, _ in frames) and len({len(b) for _, b in frames}) == 1
                  and rest == b"", f"frames broken: {len(frames)} and {len(rest)} bytes over")
            check(len(frames) < 10, f"{len(frames)} frames queued for a watcher that did not read")
            check("Your choice" in frame_text(frames[-1][1]), "the last frame is not the screen as it is now")
        finally:
            stuck.close()
            door.close()
            line.close()

class PlantedDoor:
    """A socket in a door directory's rendezvous that speaks the watch
    protocol as a hostile local user would: `serve(conn, record)` is given
    each connection and its first record."""

    def __init__(self, scratch, serve):
        copy_art(scratch)
        os.mkdir(os.path.join(scratch, ".zendral"), 0o700)
        self.pid = os.getpid()  # a process that is there: the socket is not stale
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(os.path.join(scratch, ".zendral", f"door-{self.pid}.sock"))
        self.sock.listen(4)
        self.serve = serve
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                try:
                    self.serve(conn, conn.recv(4))
                except OSError:
                    pass

    def close(self):
        self.sock.shutdown(socket.SHUT_RDWR)
        self.sock.close()


def message(kind, body, length=None):
    return kind + struct.pack("<I", len(body) if length is None else length) + body


HOSTILE = b"\x1b]0;owned\x07\x1b[2J\x9b31m\r"


def test_a_planted_door_gets_no_say_over_the_watchers_terminal():
    # The list: the answer's bytes shown as text, and only so many of them.
    with tempfile.TemporaryDirectory() as scratch:
        plant = PlantedDoor(scratch, lambda conn, record: conn.sendall(b"1 " + HOSTILE + b"x" * 100000 + b"\n"))
        try:
            run = subprocess.run([PROGRAM, "--watch", scratch], capture_output=True, timeout=20)
            out = run.stdout
            check(run.returncode == 0 and b"^[]0;owned^G^[[2J\\x9B31m^M" in out, repr(out[:300]))
            check(not any(b in out for b in (b"\x1b", b"\x07", b"\x9b", b"\r")) and len(out) < 2000,
                  f"{len(out)} bytes: {out[:300]!r}")
        finally:
            plant.close()

    # Attached: a shell nobody asked for and a message of 4 GB end the watch;
    # a shell asked for shows its notice as text.
    def unasked_shell(conn, record):
        conn.sendall(message(b"S", HOSTILE + b"\r\n"))
        time.sleep(5)

    def huge(conn, record):
        conn.sendall(message(b"F", b"", 0xFFFFFFFF))
        for _ in range(256):
            conn.sendall(bytes(65536))

    def asked_shell(conn, record):
        while conn.recv(4)[:1] != b"K":
            pass
        conn.sendall(message(b"S", HOSTILE + b"\r\n"))
        while conn.recv(4)[:1] not in (b"D", b""):
            pass

    cases = [
        (unasked_shell, None, 1, "sent a shell this terminal never asked for; watching stopped"),
        (huge, None, 1, "sent a message of 4294967295 bytes"),
        (asked_shell, ALT_J, None, "^[]0;owned^G^[[2J\\x9B31m^M"),
    ]
    for serve, key, code, says in cases:
        with tempfile.TemporaryDirectory() as scratch:
            plant = PlantedDoor(scratch, serve)
            marker = os.path.join(scratch, "shell-ran")
            w = PtyDoor(PROGRAM, ["--watch", scratch, str(plant.pid)],
                        env={"SHELL": "/bin/sh", "ENV": "", "PS1": "watch$ "})
            try:
                if key:
                    time.sleep(0.5)
                    w.send(key)
                    check(w.wait_for(says), f"{serve.__name__}: " + w.text())
                    w.send(b"exit\r")
                else:
                    w.send(b"touch " + marker.encode() + b"\r")
                    check(w.finish(10) == code and w.wait_for(says), f"{serve.__name__}: " + w.text())
                    check(not os.path.exists(marker), f"{serve.__name__}: a shell ran")
            finally:
                w.close()
                plant.close()


def test_a_door_that_takes_the_question_and_never_answers_is_listed_as_busy():
    """The list waits about two seconds for a door's line, and no more
    when the door dribbles bytes without ending a line (each byte then
    costs the wait a whole slice of its time, so it ends sooner)."""
    def silent(conn, record):
        conn.recv(1)  # until the watcher hangs up

    def dribbling(conn, record):
        while True:
            conn.sendall(b"x")
            time.sleep(0.05)

    for serve, at_least in ((silent, 1.5), (dribbling, 0)):
        with tempfile.TemporaryDirectory() as scratch:
            plant = PlantedDoor(scratch, serve)
            try:
                started = time.monotonic()
                try:
                    run = list_doors(scratch, timeout=10)
                except subprocess.TimeoutExpired:
                    raise AssertionError(f"{serve.__name__}: --watch still waiting after 10 s") from None
                took = time.monotonic() - started
                check(run.returncode == 0 and f"{plant.pid}  (no answer: the door is busy)" in run.stdout,
                      f"{serve.__name__}: exit {run.returncode}, {run.stdout!r} {run.stderr!r}")
                check(at_least <= took <= 5, f"{serve.__name__}: listed after {took:.2f}s")
            finally:
                plant.close()


def test_a_killed_doors_socket_is_cleaned_by_the_next_watch():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, line, _ = open_game(PROGRAM, scratch)
        path = socket_name(scratch, door)
        try:
            check(os.path.exists(path), "no socket while a caller is served")
            os.kill(door.proc.pid, signal.SIGKILL)
            door.proc.wait()
            check(os.path.exists(path), "the socket went with SIGKILL after all")
            listed = list_doors(scratch)
            check(str(door.proc.pid) not in listed.stdout and "No door" in listed.stdout, listed.stdout)
            check(not os.path.exists(path), "the stale socket is still there")
        finally:
            door.close()
            line.close()


def test_a_door_that_ends_takes_its_socket_and_tells_the_watcher():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, line, _ = open_game(PROGRAM, scratch)
        path = socket_name(scratch, door)
        w = watcher(scratch, door)
        try:
            os.kill(door.proc.pid, signal.SIGTERM)
            check(door.finish() == 0, "the door did not end on SIGTERM")
            check(not os.path.exists(path), "the socket outlived the door")
            check(w.finish() == 0 and w.wait_for("has ended"), "the watcher was not told:\n" + w.text())
        finally:
            w.close()
            door.close()
            line.close()


def test_nothing_listens_in_local_mode():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        door = PtyDoor(PROGRAM, cwd=scratch)
        try:
            check(door.wait_for("[Press a Key]"), "no intro:\n" + door.text())
            check(not os.path.exists(os.path.join(scratch, ".zendral")), "a local door made a rendezvous")
            listed = list_doors(scratch)
            check(listed.returncode == 0 and "No door" in listed.stdout, listed.stdout + listed.stderr)
        finally:
            door.close()


def test_a_directory_that_is_no_door_directory_is_named_with_why():
    # In a scratch directory that is no door directory itself: a door
    # directory, one named by digits, an empty directory and a plain file.
    with tempfile.TemporaryDirectory() as scratch:
        for name in ("door", "2024"):
            os.mkdir(os.path.join(scratch, name))
            copy_art(os.path.join(scratch, name))
        os.mkdir(os.path.join(scratch, "empty"))
        open(os.path.join(scratch, "file"), "w").close()
        cases = [
            (["missing"], 1, "zendral: cannot watch doors in missing: there is no such directory"),
            (["missing", "4242"], 1, "zendral: cannot watch doors in missing: there is no such directory"),
            (["file"], 1, "zendral: cannot watch doors in file: it is not a directory"),
            (["empty"], 1, "zendral: empty is no door directory"),
            (["2024"], 1, "zendral: . is no door directory"),  # a process id, pointed to ./2024
            (["door", "x1"], 2, "zendral: --watch takes [DIR] [PID], and x1 is no process id"),
            (["door", "4242"], 1, "zendral: no door 4242 in door is serving a caller"),
            (["2024", "4242"], 1, "zendral: no door 4242 in 2024 is serving a caller"),
            (["door"], 0, "No door in door is serving a caller."),
            (["./2024"], 0, "No door in ./2024 is serving a caller."),
        ]
        for args, code, says in cases:
            run = subprocess.run([PROGRAM, "--watch", *args], capture_output=True, text=True, timeout=20,
                                 cwd=scratch, stdin=subprocess.DEVNULL)
            said = (run.stderr if code else run.stdout).splitlines()
            check(run.returncode == code and len(said) == 1 and said[0].startswith(says)
                  and not (run.stdout if code else run.stderr),
                  f"--watch {' '.join(args)}: exit {run.returncode}, stdout {run.stdout!r}, stderr {run.stderr!r}")
            if args == ["2024"]:
                check("say ./2024" in said[0], said[0])
        check(sorted(os.listdir(scratch)) == ["2024", "door", "empty", "file"], "left " + str(os.listdir(scratch)))


if __name__ == "__main__":
    run_tests([
        test_list_attach_steer_and_detach_while_the_caller_plays,
        test_the_shell_key_from_a_watcher_runs_the_shell_on_the_watchers_terminal,
        test_another_user_can_neither_list_nor_attach,
        test_a_watcher_that_stops_reading_never_slows_the_caller,
        test_a_planted_door_gets_no_say_over_the_watchers_terminal,
        test_a_door_that_takes_the_question_and_never_answers_is_listed_as_busy,
        test_a_killed_doors_socket_is_cleaned_by_the_next_watch,
        test_a_door_that_ends_takes_its_socket_and_tells_the_watcher,
        test_nothing_listens_in_local_mode,
        test_a_directory_that_is_no_door_directory_is_named_with_why,
    ])
