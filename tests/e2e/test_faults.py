"""Faults a call meets, end to end: the caller or the sysop's terminal gone in
every state the door waits in (the character-set question and a missing
screen file's notice too), the signals that end it, a caller who stops
reading, a best-times update that cannot be written, and drop files that do
not read. Each time the door must end (or go on) cleanly: exit code 0, the
console's terminal as it found it, and no data file left in pieces."""

import glob
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from contextlib import contextmanager

import play_helpers
import pty_door
from pty_door import (ART, END_WITHIN, PRESS_KEY, Caller, PtyDoor, check, copy_art, menu_drawn, run_tests,
                      write_door_sys)

PROGRAM = os.path.abspath(sys.argv[1])

CONFIG = b"Test Board BBS\r\nTess Sysop\r\n"


class Console(PtyDoor):
    """The sysop's terminal, which can also go away as a hung-up terminal does."""

    def hang_up(self):
        self._stop = True
        self._reader.join()
        os.close(self.master)
        self.master = None

    def close(self):
        if self.master is None:
            self.master = os.open(os.devnull, os.O_RDONLY)
        super().close()


def socket_door(scratch, intro=None, options=()):
    """The door started for a caller on a socket, with the screen `intro` in
    place of the shipped one if given; returns (door, caller socket, caller)."""
    copy_art(scratch)
    if intro is not None:
        with open(os.path.join(scratch, "ZENINTRO.ANS"), "wb") as f:
            f.write(intro)
    write_door_sys(os.path.join(scratch, "DOOR.SYS"))
    door, caller_sock = pty_door.socket_door(PROGRAM, scratch, lambda fd: [*options, "--socket", str(fd), "DOOR.SYS"],
                                             door_class=Console)
    return door, caller_sock, Caller(caller_sock.fileno())


def at_main_menu(door, caller):
    play_helpers.to_menu(caller)


def in_a_game(door, caller):
    play_helpers.to_menu(caller)
    play_helpers.play(caller)


def at_the_more_prompt(door, caller):
    play_helpers.to_menu(caller)
    caller.send(b"i")
    caller.answer("More Y/N ?", b"")


def in_chat(door, caller):
    play_helpers.to_menu(caller)
    door.send(b"\x1bc")  # Alt-C at the console
    caller.answer("this is the Sysop.", b"hello")
    caller.answer("hello", b"")


def asked_its_character_set(door, caller):
    """The door has asked the terminal its character set, and the terminal
    does not answer (its bytes are read here, never given to the screen that
    would answer)."""
    sent = b""
    while pty_door.PROBE not in sent and (chunk := os.read(caller.fd, 4096)):
        sent += chunk
    check(pty_door.PROBE in sent, f"no question: {sent!r}")


def at_a_missing_screen_files_notice(door, caller):
    """The help screen gone from the door directory: the door says so and
    pauses a few seconds before the menu again."""
    play_helpers.to_menu(caller)
    os.remove(os.path.join(os.readlink(f"/proc/{door.proc.pid}/cwd"), "ZENDHELP.ANS"))
    caller.send(b"i")
    check(caller.wait_for("Data file not found."), "no notice:\n" + caller.text())


CALLER_STATES = [asked_its_character_set, at_main_menu, in_a_game, at_the_more_prompt, in_chat,
                 at_a_missing_screen_files_notice]


def data_files_whole(scratch, config=CONFIG):
    """What is wrong with the door's files in `scratch`, or None; `config` is
    what ZENDRAL.CFG must hold, None where it must not be there."""
    path = os.path.join(scratch, "ZENDRAL.CFG")
    if config is None and os.path.exists(path):
        return "ZENDRAL.CFG written"
    if config is not None:
        with open(path, "rb") as f:
            if f.read() != config:
                return "ZENDRAL.CFG changed"
    path = os.path.join(scratch, "ZENDRAL.DAT")
    if os.path.exists(path):
        with open(path, "rb") as f:
            lines = f.read().split(b"\r\n")
        if len(lines) != 21 or lines[-1] != b"":
            return f"ZENDRAL.DAT has {len(lines) - 1} lines"
    left = [p for p in glob.glob(os.path.join(scratch, "*.TMP")) + glob.glob(os.path.join(scratch, "*.tmp*"))
            if os.path.isfile(p)]
    return f"temporary files left: {left}" if left else None


SIGNALS = {"SIGHUP": signal.SIGHUP, "SIGTERM": signal.SIGTERM, "SIGINT": signal.SIGINT}
# SIGTERM and SIGINT end a caller's door at once, whatever it waits for: in
# milliseconds (a tenth of a second or two under the sanitizers), bounded
# here for a loaded machine and well short of the second a wait could last.
AT_ONCE = 0.75


def ending(door, how, hang_up):
    """How the door is ended: a signal named in SIGNALS, else `hang_up`."""
    return (lambda: door.proc.send_signal(SIGNALS[how])) if how in SIGNALS else hang_up


def ends_cleanly(door, ending, restored=True, within=END_WITHIN):
    """Ends the door by `ending`; what went wrong, or None."""
    started = time.monotonic()
    ending()
    try:
        code = door.finish(timeout=5)
    except AssertionError as e:
        return str(e)
    took = time.monotonic() - started
    if code != 0:
        return f"exit code {code}"
    if took > within:
        return f"took {took:.2f}s to end"
    if restored and not door.termios_restored():
        return "console terminal not restored"
    return None


def caller_case(state, how):
    with tempfile.TemporaryDirectory() as scratch:
        door, caller_sock, caller = socket_door(scratch)
        try:
            state(door, caller)
            within = AT_ONCE if how in ("SIGTERM", "SIGINT") else END_WITHIN
            fault = (ends_cleanly(door, ending(door, how, caller_sock.close), within=within)
                     or data_files_whole(scratch))
        except AssertionError as e:
            fault = str(e)
        finally:
            caller_sock.close()
            door.close()
    return f"{state.__name__}, {how}: {fault}" if fault else None


def at_the_configuration_question(door):
    check(door.wait_for("[Press a Key]", park=PRESS_KEY), "no intro:\n" + door.text())
    door.send(b" ")
    check(door.wait_for("Do you want to create 'ZENDRAL.CFG' now? [Y/n]"), "no dialog:\n" + door.text())


def typing_the_bbs_name(door):
    at_the_configuration_question(door)
    door.send(b"\r")
    check(door.wait_for("What is the Name of your BBS?"), "no line input:\n" + door.text())
    door.send(b"Half a na")
    check(door.wait_for("Half a na"), "typing not shown:\n" + door.text())


def local_case(state, how):
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch, config=False)
        door = Console(PROGRAM, cwd=scratch)
        try:
            state(door)
            # A terminal that has gone has no modes left to put back.
            fault = (ends_cleanly(door, ending(door, how, door.hang_up), restored=how in SIGNALS)
                     or data_files_whole(scratch, config=None))
        except AssertionError as e:
            fault = str(e)
        finally:
            door.close()
    return f"{state.__name__}, {how}: {fault}" if fault else None


def run_table(case, rows):
    """Runs `case` for every row, a few doors at a time; fails with every fault found."""
    with ThreadPoolExecutor(max_workers=4) as pool:
        faults = [f for f in pool.map(lambda row: case(*row), rows) if f]
    check(not faults, "\n  " + "\n  ".join(faults))


def test_a_caller_gone_or_a_signal_in_every_state_ends_the_door_cleanly():
    run_table(caller_case, [(state, how) for state in CALLER_STATES for how in ["caller hangs up", *SIGNALS]])


def test_the_sysop_terminal_gone_or_a_signal_in_the_configuration_dialog_ends_the_door_cleanly():
    run_table(local_case, [(state, how) for state in (at_the_configuration_question, typing_the_bbs_name)
                           for how in ["console hangs up", *SIGNALS]])


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return None  # ended meanwhile


def test_a_caller_who_stops_reading_a_large_screen_keeps_the_door_small_and_ends_it_at_the_idle_time_out():
    # A line that takes nothing for the idle time-out counts as gone. The
    # door's 120 seconds are shortened to 3 with --idle.
    idle = 3
    with open(os.path.join(ART, "ZENINTRO.ANS"), "rb") as f:
        art = f.read()
    big = art * (4 * 1024 * 1024 // len(art) + 1)
    with tempfile.TemporaryDirectory() as scratch:
        door, caller_sock, caller = socket_door(scratch, intro=big, options=("--idle", str(idle)))
        try:
            started = time.monotonic()
            sizes = []
            while door.proc.poll() is None and time.monotonic() - started < idle + 5:
                size = resident_mb(door.proc.pid)
                if size is not None:
                    sizes.append(size)
                time.sleep(0.25)
            code = door.finish(timeout=5)
            took = time.monotonic() - started
            check(code == 0, f"exit code {code}")
            # The time-out, then the "No Carrier" second; start-up comes first.
            check(idle <= took <= idle + 3, f"the door ended after {took:.2f}s")
            check(door.termios_restored(), "console terminal not restored")
            check(max(sizes) < 40, f"resident sizes (MB): {sizes}")
            check(caller.raw == b"", "the caller was read")
            print(f"     (stalled door resident {min(sizes):.1f}..{max(sizes):.1f} MB, ended after {took:.2f}s)")
        finally:
            caller_sock.close()
            door.close()


def test_a_bad_option_exits_2_with_one_line_and_runs_no_door():
    cases = [
        (["--idle", "0"], "--idle takes seconds"),
        (["--idle", "3601"], "--idle takes seconds"),
        (["--idle", "9" * 30], "--idle takes seconds"),
        (["--idle"], "--idle needs a value"),
        (["--socket", "-1"], "--socket takes a descriptor"),
        (["--connect", "host:"], "--connect takes [HOST:]PORT"),
        (["--connect", "::1:2323"], "--connect takes [HOST:]PORT"),
        (["--connect", "70000"], "--connect takes [HOST:]PORT"),
        (["--colour"], "unknown option --colour"),
        (["--colours", "bright"], "--colours takes auto or explicit, not bright"),
        (["--name", "handle"], "--name takes alias or real, not handle"),
        (["--name"], "--name needs a value"),
        (["DOOR.SYS", "DOOR32.SYS"], "one drop file only"),
        (["--configure", "Only the BBS"], "--configure needs the BBS's name and the sysop's"),
        # A line with nobody named on it is a set-up mistake, not local mode.
        (["--inetd"], "needs a drop file naming the caller"),
        (["--socket", "0"], "needs a drop file naming the caller"),
        (["--connect", "2323"], "needs a drop file naming the caller"),
        (["--device", "/dev/ttyS0", "--idle", "60"], "needs a drop file naming the caller"),
        # A BBS's drop file names its caller, and local mode's is the sysop.
        (["--ask-name", "--stdio", "DOOR32.SYS"], "--ask-name is for a door without a BBS"),
        (["--ask-name", "DOOR32.SYS"], "--ask-name is for a door without a BBS"),
        (["--ask-name"], "--ask-name is for a door without a BBS"),
    ]
    with tempfile.TemporaryDirectory() as scratch:
        for args, says in cases:
            result = subprocess.run([PROGRAM, *args], capture_output=True, timeout=10, cwd=scratch,
                                    stdin=subprocess.DEVNULL)
            err = result.stderr.decode("latin-1")
            check(result.returncode == 2 and not result.stdout and err.count("\n") == 1 and says in err,
                  f"{args}: exit {result.returncode}, stdout {result.stdout[:80]!r}, stderr {err!r}")
            check(os.listdir(scratch) == [], f"{args}: left {os.listdir(scratch)}")


@contextmanager
def small_disk():
    """A directory on a tmpfs of its own, or None where mounting is not allowed."""
    with tempfile.TemporaryDirectory() as where:
        try:
            mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", where],
                                     capture_output=True).returncode == 0
        except OSError:
            mounted = False
        try:
            yield where if mounted else None
        finally:
            if mounted:
                subprocess.run(["umount", "-l", where], check=True)


def fill(directory):
    """Takes every byte left on the file system of `directory`."""
    fd = os.open(os.path.join(directory, "FILLER"), os.O_WRONLY | os.O_CREAT)
    try:
        while True:
            os.write(fd, b"\0" * 4096)
    except OSError:
        pass
    finally:
        os.close(fd)


def read_only(directory):
    subprocess.run(["mount", "-o", "remount,ro", directory], check=True, capture_output=True)


def win_with_the_save_failing(scratch, spoil, error):
    """A game won after `spoil` has made the best-times file unwritable; what went wrong, or None."""
    door, caller, caller_sock, scramble = play_helpers.start_game(PROGRAM, scratch)
    try:
        data = os.path.join(scratch, "ZENDRAL.DAT")
        with open(data, "rb") as f:
            before = f.read()
        spoil(scratch, door.proc.pid)
        play_helpers.win_game(caller, scramble)
        # The first file that cannot be written is named: the win's own, or the list.
        check(door.wait_for(f": {error}", timeout=2) and "Could not save " in door.text(),
              "no word of the failure:\n" + door.text())
        # The door goes on: the offer of the list, and back to the menu.
        caller.send(b"n")
        caller.answer("View HiScores? [Y/n]", b"y")
        caller.answer("[Press a Key]", b" ", park=PRESS_KEY)
        menu_drawn(caller, "the best times")
        play_helpers.leave(door, caller)
        with open(data, "rb") as f:
            check(f.read() == before, "ZENDRAL.DAT changed")
        return data_files_whole(scratch)
    except AssertionError as e:
        return str(e)
    finally:
        caller_sock.close()
        door.close()


def save_case(name, needs_mount, spoil, error):
    if not needs_mount:
        with tempfile.TemporaryDirectory() as scratch:
            fault = win_with_the_save_failing(scratch, spoil, error)
    else:
        with small_disk() as scratch:
            if scratch is None:
                print(f"     (skipped {name}: a tmpfs cannot be mounted here)")
                return None
            fault = win_with_the_save_failing(scratch, spoil, error)
    return f"{name}: {fault}" if fault else None


def test_a_best_times_save_that_fails_is_reported_and_the_door_goes_on():
    run_table(save_case, [
        ("full disk", True, lambda d, pid: fill(d), "No space left on device"),
        ("read-only file system", True, lambda d, pid: read_only(d), "Read-only file system"),
        # Root writes into any directory; a directory in the temporary file's
        # place stops it all the same.
        ("temporary file's place taken", False,
         lambda d, pid: os.mkdir(os.path.join(d, f"ZENDRAL.DAT.{pid}.TMP")), "Is a directory"),
    ])


def headless_socket_door(scratch):
    """A door for a socket caller with no console and its standard error
    kept apart, as a journal or a BBS log takes it; returns it and the
    caller's socket."""
    door_end, caller_sock = socket.socketpair()
    door = subprocess.Popen([PROGRAM, "--socket", str(door_end.fileno()), "DOOR.SYS"], cwd=scratch,
                            pass_fds=(door_end.fileno(),), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, start_new_session=True)
    door_end.close()
    return door, caller_sock


def headless_game(scratch):
    """A door for a socket caller with no console and its standard error
    kept apart, as a journal or a BBS log takes it, with a game under way;
    returns the door, the caller, its socket and the scramble."""
    copy_art(scratch)
    write_door_sys(os.path.join(scratch, "DOOR.SYS"), minutes="60")
    door, caller_sock = headless_socket_door(scratch)
    caller = Caller(caller_sock.fileno())
    play_helpers.to_menu(caller)
    start = play_helpers.play(caller)
    return door, caller, caller_sock, [move for move, _ in play_helpers.read_scramble(caller, start)]


def won_lines(scratch):
    with open(os.path.join(scratch, "ZENDRAL.LOG"), "rb") as f:
        return [line.split(b": ", 1)[1].decode("latin-1") for line in f.read().splitlines() if b": won in " in line]


def win_on_a_full_disk(scratch, room_comes_back):
    """A game won on a full disk by a caller who then hangs up; what went wrong, or None."""
    door, caller, caller_sock, scramble = headless_game(scratch)
    try:
        with open(os.path.join(scratch, "ZENDRAL.DAT"), "rb") as f:
            before = f.read()
        fill(scratch)
        checked = subprocess.run([PROGRAM, "--check"], cwd=scratch, capture_output=True, text=True, timeout=10)
        if "WARNING: the file system of " not in checked.stdout or " is nearly full (" not in checked.stdout:
            return f"--check gave no warning:\n{checked.stdout}"
        play_helpers.win_game(caller, scramble)
        caller_sock.close()
        if room_comes_back:
            os.remove(os.path.join(scratch, "FILLER"))
        started = time.monotonic()
        code = door.wait(timeout=15)
        took = time.monotonic() - started
        err = door.stderr.read().decode("latin-1")
        if code != 0:
            return f"exit code {code}"
        if took > 4.5:
            return f"took {took:.1f}s to end"
        won = won_lines(scratch)
        if room_comes_back:
            if len(won) != 1 or not won[0].endswith("; rank 1") or err:
                return f"the win kept as the door ended: log {won}, stderr {err!r}"
            with open(os.path.join(scratch, "ZENDRAL.DAT"), "rb") as f:
                if not f.read().startswith(b"Ada Lovelace\r\n"):
                    return "the win kept as the door ended is not on the list"
            return None
        if len(won) != 1 or not won[0].endswith("; lost, not saved: No space left on device") or "rank" in won[0]:
            return f"the call log says {won}"
        with open(os.path.join(scratch, "ZENDRAL.LOG"), "rb") as f:
            last = [line.split(b": ", 1)[1] for line in f.read().splitlines()[-2:]]
        if last != [won[0].encode(), b"end; carrier lost"]:
            return f"the call log ends {last}"
        lines = err.splitlines()
        if len(lines) != 1 or not lines[0].startswith("zendral: a win was lost") or \
                not lines[0].endswith(": Ada Lovelace in " + won[0][len("won in "):].split(";")[0]):
            return f"standard error: {err!r}"
        os.remove(os.path.join(scratch, "FILLER"))
        with open(os.path.join(scratch, "ZENDRAL.DAT"), "rb") as f:
            if f.read() != before:
                return "ZENDRAL.DAT changed"
        return data_files_whole(scratch)
    except AssertionError as e:
        return str(e)
    finally:
        caller_sock.close()
        if door.poll() is None:
            door.kill()
            door.wait()


def test_a_win_lost_to_a_full_disk_is_logged_as_lost_and_named_on_standard_error():
    faults = []
    for room_comes_back in (False, True):
        with small_disk() as scratch:
            if scratch is None:
                print("     (skipped: a tmpfs cannot be mounted here)")
                return
            fault = win_on_a_full_disk(scratch, room_comes_back)
            if fault:
                faults.append(f"{'room back as the door ends' if room_comes_back else 'no room'}: {fault}")
    check(not faults, "\n  " + "\n  ".join(faults))


def killed_at_a_rename(scratch, n):
    """A game won by a door killed (SIGKILL, by strace) as it makes its
    `n`th rename, then a call by the next door; what went wrong, or None."""
    copy_art(scratch)
    write_door_sys(os.path.join(scratch, "DOOR.SYS"), minutes="60")
    # The list and its screens there already: nothing is renamed before the win.
    subprocess.run([PROGRAM, "--reset-scores"], cwd=scratch, capture_output=True, check=True, timeout=10)
    renames = os.path.join(scratch, "..", f"renames.{n}")
    door_end, caller_sock = socket.socketpair()
    door = subprocess.Popen(["strace", "-f", "-qq", "-o", renames, "-e", "trace=rename,renameat,renameat2",
                             "-e", f"inject=rename,renameat,renameat2:signal=SIGKILL:when={n}",
                             PROGRAM, "--socket", str(door_end.fileno()), "DOOR.SYS"], cwd=scratch,
                            pass_fds=(door_end.fileno(),), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    door_end.close()
    try:
        caller = Caller(caller_sock.fileno())
        play_helpers.to_menu(caller)
        start = play_helpers.play(caller)
        scramble = [move for move, _ in play_helpers.read_scramble(caller, start)]
        caller.send(play_helpers.undo_keys(scramble).encode())
        caller.until(lambda: "Play Again?" in caller.text() or caller.closed, 30)
        caller_sock.close()
        door.wait(timeout=15)
        with open(renames) as f:
            made = [line for line in f if "rename" in line]
        killed = len(made) >= n
        # The next door finishes what the killed one left.
        door, caller_sock = headless_socket_door(scratch)
        caller = Caller(caller_sock.fileno())
        play_helpers.to_menu(caller)
        caller_sock.close()
        door.wait(timeout=15)
        listed = subprocess.run([PROGRAM, "--scores"], cwd=scratch, capture_output=True, text=True,
                                timeout=10).stdout.count("Ada Lovelace")
        won = won_lines(scratch)
        if listed != len(won) or listed > 1:
            return f"killed at rename {n} ({made[-1].strip() if killed else 'never'}): " \
                   f"listed {listed} times, call log {won}"
        if killed and won and not won[0].endswith("; filed after its door ended"):
            return f"killed at rename {n}: {won}"
        return None
    except AssertionError as e:
        return f"killed at rename {n}: {e}"
    finally:
        caller_sock.close()
        if door.poll() is None:
            door.kill()
            door.wait()


def test_a_door_killed_at_any_rename_of_its_win_leaves_the_list_and_the_call_log_agreeing():
    faults = []
    for n in range(1, 6):
        with tempfile.TemporaryDirectory() as parent:
            scratch = os.path.join(parent, "door")
            os.mkdir(scratch)
            fault = killed_at_a_rename(scratch, n)
            if fault:
                faults.append(fault)
    check(not faults, "\n  " + "\n  ".join(faults))


def door_sys_lines():
    with tempfile.TemporaryDirectory() as scratch:
        write_door_sys(os.path.join(scratch, "DOOR.SYS"))
        with open(os.path.join(scratch, "DOOR.SYS"), "rb") as f:
            return f.read().split(b"\r\n")[:20]


def bad_drop_files():
    """(what, file name, contents or a maker, what the error line says)."""
    lines = door_sys_lines()
    long_name = lines[:9] + [b"A" * 5000] + lines[10:]
    cases = [(f"DOOR.SYS cut after line {n}", "DOOR.SYS", b"".join(l + b"\r\n" for l in lines[:n]),
              f"ends after line {n}; this kind of drop file needs 20 lines" if n else "is empty")
             for n in range(20)]
    cases += [
        ("an overlong name line", "DOOR.SYS", b"\r\n".join(long_name), "has line 10 longer than 4096 bytes"),
        ("one line of a megabyte", "DOOR.SYS", b"9" * (1 << 20), "has line 1 longer than 4096 bytes"),
        ("binary junk, its byte 26 a DOS end of file", "DOOR.SYS",
         b"\x7fELF\x02\x01\x01\x00" + bytes(range(256)) * 64,
         "ends after line 3; this kind of drop file needs 20 lines"),
        ("a NUL in the name", "DOOR.SYS", b"\r\n".join(lines[:9] + [b"Ada\0"] + lines[10:]),
         "line 10, the caller's name, holds the control byte 0: a name is shown on screens and must be plain text"),
        ("a ^Z before the end", "DOOR.SYS", b"\r\n".join(lines[:5]) + b"\x1a" + b"\r\n".join(lines[5:]),
         "ends after line 5"),
        ("a short PCBOARD.SYS", "PCBOARD.SYS", b" " * 126, "is 126 bytes long"),
        ("a DORINFO1.DEF of one line", "DORINFO1.DEF", b"Test Board BBS\r\n", "ends after line 1"),
        ("a directory", "DOOR.SYS", os.mkdir,
         "ERROR: DOOR.SYS not found or BBS type not recognized: it is a directory, not a file\n"),
        ("a FIFO nobody writes", "DOOR.SYS", os.mkfifo,
         "ERROR: DOOR.SYS not found or BBS type not recognized: it is a FIFO, not a file\n"),
        ("no such file", "/no/such/DOOR.SYS", None,
         "ERROR: /no/such/DOOR.SYS not found or BBS type not recognized: the file does not exist\n"),
        ("a name no format has", "DOOR.TXT", b"COM1:\r\n",
         "ERROR: DOOR.TXT not found or BBS type not recognized: its name is not one the door reads (DORINFO*.DEF, "
         "DOOR.SYS,"),
    ]
    return cases


def drop_file_case(what, name, contents, says):
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, name)
        if callable(contents):
            contents(path)
        elif contents is not None:
            with open(path, "wb") as f:
                f.write(contents)
        result = subprocess.run([PROGRAM, name], capture_output=True, timeout=10, cwd=scratch,
                                stdin=subprocess.DEVNULL)
    err = result.stderr.decode("latin-1")
    if result.returncode != 0:
        return f"{what}: exit code {result.returncode}, stderr {err[:300]!r}"
    if result.stdout:
        return f"{what}: stdout {result.stdout[:80]!r}"
    if not (err.startswith("\nERROR: ") and err.count("\n") == 2 and err.endswith("\n") and says in err):
        return f"{what}: stderr {err[:300]!r}"
    return None


def dialog_with_the_write_failing(scratch, spoil, error):
    """The local dialog answered in full after `spoil`; what went wrong, or None."""
    copy_art(scratch, config=False)
    door = Console(PROGRAM, cwd=scratch)
    try:
        at_the_configuration_question(door)
        spoil(scratch)
        for waits_for, keys in [("Do you want to create", b"\r"), ("What is the Name of your BBS?", b"Full Disk BBS\r"),
                                ("the name of your BBS?", b"\r"), ("What is the Name of the Sysop", b"Tess\r"),
                                ("Is Tess the Sysop", b"\r")]:
            door.answer(waits_for, keys)
        check(door.wait_for(f"Could not write 'ZENDRAL.CFG': {error}"), "no word of the failure:\n" + door.text())
        # Then the door ends as if the dialog had been declined.
        door.answer("This door requires that ZENDRAL.CFG be present", b" ")
        return ends_cleanly(door, lambda: None, within=5) or data_files_whole(scratch, config=None)
    except AssertionError as e:
        return str(e)
    finally:
        door.close()


def test_a_configuration_that_cannot_be_written_is_reported_and_the_door_ends_cleanly():
    cases = [("disk full", lambda d: fill(d), "No space left on device"),
             ("read-only file system", lambda d: read_only(d), "Read-only file system")]
    faults = []
    for name, spoil, error in cases:
        with small_disk() as scratch:
            if scratch is None:
                print(f"     (skipped {name}: a tmpfs cannot be mounted here)")
                continue
            fault = dialog_with_the_write_failing(scratch, spoil, error)
            if fault:
                faults.append(f"{name}: {fault}")
    check(not faults, "\n  " + "\n  ".join(faults))


def test_a_bad_drop_file_gives_one_error_line_and_nothing_else():
    run_table(drop_file_case, bad_drop_files())


def test_a_caller_turned_away_before_the_line_opens_is_in_the_call_log_of_a_door_directory():
    # As WWIV's STDIO mode starts a door: standard error is the caller's own
    # pty, so the call log is the sysop's only trace.
    door32 = "0\r\n0\r\n38400\r\nWWIV\r\n1\r\nZork\r\nZork\r\n10\r\n15000\r\n1\r\n1\r\n"
    cases = [
        ("a broken drop file", "DOOR.SYS", "COM1:\r\n", "refused; DOOR.SYS ends after line 1"),
        ("a local DOOR32.SYS and no terminal", "DOOR32.SYS", door32,
         "refused; DOOR32.SYS gives comm type 0 (local), and standard input and output are no terminal: give the "
         "caller's line on the command line (--socket"),
    ]
    for what, name, contents, logged in cases:
        with tempfile.TemporaryDirectory() as scratch:
            copy_art(scratch)
            with open(os.path.join(scratch, name), "w") as f:
                f.write(contents)
            result = subprocess.run([PROGRAM, name], capture_output=True, timeout=10, cwd=scratch,
                                    stdin=subprocess.DEVNULL)
            with open(os.path.join(scratch, "ZENDRAL.LOG"), encoding="latin-1") as f:
                log = f.read()
            check(result.returncode == 0 and log.count("\n") == 1 and logged in log, f"{what}: log {log!r}")
            check(logged[len("refused; "):] in result.stderr.decode("latin-1"), f"{what}: {result.stderr!r}")


run_tests([
    test_a_caller_gone_or_a_signal_in_every_state_ends_the_door_cleanly,
    test_the_sysop_terminal_gone_or_a_signal_in_the_configuration_dialog_ends_the_door_cleanly,
    test_a_caller_who_stops_reading_a_large_screen_keeps_the_door_small_and_ends_it_at_the_idle_time_out,
    test_a_bad_option_exits_2_with_one_line_and_runs_no_door,
    test_a_best_times_save_that_fails_is_reported_and_the_door_goes_on,
    test_a_win_lost_to_a_full_disk_is_logged_as_lost_and_named_on_standard_error,
    test_a_door_killed_at_any_rename_of_its_win_leaves_the_list_and_the_call_log_agreeing,
    test_a_configuration_that_cannot_be_written_is_reported_and_the_door_ends_cleanly,
    test_a_bad_drop_file_gives_one_error_line_and_nothing_else,
    test_a_caller_turned_away_before_the_line_opens_is_in_the_call_log_of_a_door_directory,
])
