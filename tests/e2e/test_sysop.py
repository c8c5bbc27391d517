"""The sysop's side of the door: --check on a directory and a drop file, the
best-times upkeep (--scores, --reset-scores, zendral-setup's empty list), and
the call log a call with a win and a hang-up leaves."""

import fcntl
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

from play_helpers import leave, start_game, to_menu, win_game
from readme_recipes import code_blocks
from pty_door import PRESS_KEY, Caller, check, copy_art, menu_drawn, run_tests, socket_door, write_door_sys

PROGRAM = os.path.abspath(sys.argv[1])
SETUP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "zendral-setup")
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def run(args, cwd, user=()):
    return subprocess.run([*user, PROGRAM, *args], cwd=cwd, capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL)


def ready_directory(d):
    """A door directory as zendral-setup and the sysop's first start leave it."""
    copy_art(d)
    check(run(["--reset-scores"], d).returncode == 0, "reset-scores failed")


def write_door32(path, comm_type, handle):
    lines = [str(comm_type), str(handle), "38400", "Test BBS", "7", "Grace Hopper", "grace", "100", "25", "1", "3"]
    with open(path, "w") as f:
        f.write("\r\n".join(lines) + "\r\n")


def write_chain_txt(d):
    """The 21 lines of a CHAIN.TXT the door reads, a BEL in the alias and a form feed in line 17 (a path)."""
    lines = ["7", "DRIFTER\x07", "Ann Example", "", "33", "F", "1250.00", "06/01/95", "80", "25", "50",
             "0", "0", "1", "1", "2700", "\x0c", "", "", "2400", "1"]
    with open(os.path.join(d, "CHAIN.TXT"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))


def test_check_says_what_is_wrong_and_how_to_fix_it():
    # (what, how the directory is spoiled, arguments, as nobody, exit code, lines that must be there)
    cases = [
        ("ready", None, [], False, 0, ["Ready for callers."]),
        ("no configuration", lambda d: os.remove(os.path.join(d, "ZENDRAL.CFG")), [], False, 1,
         ["PROBLEM: ZENDRAL.CFG missing: run zendral once at a terminal in this directory",
          "1 problem: not ready for callers."]),
        ("no screen files", lambda d: [os.remove(os.path.join(d, n)) for n in ("Zendmenu.ans", "ZENDRAL.ANS")],
         [], False, 1,
         ["PROBLEM: Zendmenu.ans missing: run zendral-setup", "PROBLEM: ZENDRAL.ANS missing: run zendral-setup",
          "2 problems"]),
        ("no best-times screen", lambda d: os.remove(os.path.join(d, "ZENDSCRS.ANS")), [], False, 1,
         ["PROBLEM: ZENDSCRS.ANS missing", "it is written at the next win"]),
        ("a directory this user cannot write", lambda d: os.chmod(d, 0o755), [], True, 1,
         ["PROBLEM: cannot write in ", "(Permission denied): best times and the call log would be lost",
          "chown -R nobody "]),
        ("a log this user cannot write", lambda d: [os.chmod(d, 0o777), write_file(d, "ZENDRAL.LOG", "", 0o644)],
         [], True, 1, ["PROBLEM: ZENDRAL.LOG cannot be written (Permission denied)"]),
        ("a bad drop file", lambda d: write_file(d, "door.sys", "COM1:\r\n"), ["node1/../door.sys"], False, 1,
         ["PROBLEM: node1/../door.sys ends after line 1; this kind of drop file needs 20 lines"]),
        ("a drop file that is not there", None, ["node1/DOOR.SYS"], False, 1,
         ["PROBLEM: node1/DOOR.SYS not found: give the path the BBS writes the drop file to"]),
        ("a drop file no format has the name of", lambda d: write_file(d, "DOOR.TXT", "COM1:\r\n"), ["DOOR.TXT"],
         False, 1, ["PROBLEM: DOOR.TXT: BBS type not recognized from its name (the door reads DORINFO*.DEF, "
                    "DOOR.SYS, DOOR32.SYS, INFO.BBS, CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT or PCBOARD.SYS): set "
                    "the door's drop-file type in the BBS to one of these"]),
        ("a damaged best-times list",
         lambda d: write_lines(os.path.join(d, "ZENDRAL.DAT"), ["Ann", " 0:01:00", "Bob", "two min"]), [], False, 1,
         ["PROBLEM: ZENDRAL.DAT is damaged: line 4 (a time, hh:mm:ss) holds no digit: edit line 4, or run "
          "zendral --reset-scores"]),
        ("DOOR.SYS", lambda d: write_door_sys(os.path.join(d, "DOOR.SYS"), name="Jos\xe9", minutes="45"),
         ["DOOR.SYS"], False, 0,
         ["  format:   DOOR.SYS", "  caller:   Jos\\xE9", "  graphics: ANSI", "  minutes:  45",
          "  line:     standard input/output", "Ready for callers."]),
        ("a short CHAIN.TXT with control bytes in lines not read", write_chain_txt, ["CHAIN.TXT"], False, 0,
         ["  format:   CHAIN.TXT", "  caller:   Ann Example", "  minutes:  45", "Ready for callers."]),
        ("an escape in the caller's name",
         lambda d: write_door_sys(os.path.join(d, "DOOR.SYS"), name="Ada\x1b[2J"), ["DOOR.SYS"], False, 1,
         ["PROBLEM: DOOR.SYS line 10, the caller's name, holds the control byte 27"]),
        ("a name in capitals", lambda d: write_door_sys(os.path.join(d, "DOOR.SYS"), name="ADA o'brien-SMITH"),
         ["DOOR.SYS"], False, 0, ["  caller:   Ada O'Brien-Smith"]),
        ("DOOR32.SYS on a socket", lambda d: write_door32(os.path.join(d, "DOOR32.SYS"), 2, 7), ["DOOR32.SYS"],
         False, 0, ["  format:   DOOR32.SYS", "  caller:   Grace Hopper", "  minutes:  25",
                    "  line:     the telnet socket on descriptor 7"]),
        ("a local DOOR32.SYS with --inetd", lambda d: write_door32(os.path.join(d, "DOOR32.SYS"), 0, 0),
         ["--inetd", "DOOR32.SYS"], False, 0, ["  line:     a telnet socket on standard input/output"]),
        ("a door without a BBS, as the README starts it", lambda d: write_door32(os.path.join(d, "DOOR32.SYS"), 0, 0),
         ["--inetd", "--ask-name", "DOOR32.SYS"], False, 0,
         ["  caller:   asked for a name at the start (the drop file's Grace Hopper until then)",
          "  line:     a telnet socket on standard input/output; the door negotiates character mode itself"]),
    ]
    for what, spoil, args, nobody, code, wanted in cases:
        if nobody and os.geteuid() != 0:
            print(f"     (skipped as not root: {what})")
            continue
        with tempfile.TemporaryDirectory() as scratch:
            os.makedirs(os.path.join(scratch, "node1"))
            ready_directory(scratch)
            if spoil:
                spoil(scratch)
            result = run(["--check", *args], scratch, AS_NOBODY if nobody else ())
            check(result.returncode == code, f"{what}: exit {result.returncode}\n{result.stdout}{result.stderr}")
            for line in wanted:
                check(line in result.stdout, f"{what}: no {line!r} in\n{result.stdout}")
            problems = [l for l in result.stdout.splitlines() if l.startswith("PROBLEM:")]
            check(bool(problems) == (code == 1), f"{what}: problems {problems}")
            check(not any(p.startswith("PROBLEM: ERROR:") for p in problems), f"{what}: {problems}")
            check(os.listdir(scratch).count("ZENDRAL.LOG") == (what == "a log this user cannot write"),
                  f"{what}: the check started a log")


def test_check_with_a_line_option_is_documented_as_it_runs():
    # The example the README, --help and the manual page give runs as they say.
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    with open(os.path.join(root, "README.md")) as f:
        readme = f.read()
    with open(os.path.join(root, "doc", "zendral.6")) as f:
        manual = re.sub(r"\\f[BIR]|^\.[A-Z]+ ", "", f.read().replace("\\-", "-"), flags=re.M)
    usage = subprocess.run([PROGRAM, "--help"], capture_output=True, text=True, timeout=10).stdout
    example = "zendral --check --inetd DOOR32.SYS"
    for where, text in (("README", readme), ("manual page", manual), ("--help", usage)):
        check(example in " ".join(text.split()), f"{where} does not give {example!r}")
    # Every option a recipe gives the door is one --help and the manual page's synopsis name.
    commands = [m.group(1) for block in code_blocks() for line in block
                for m in re.finditer(r"(?<![\w/-])zendral((?:[ \t]+[^\s\"',;|&]+)*)", line)]
    synopsis = manual[manual.index("SYNOPSIS"):manual.index("DESCRIPTION")]
    for option in sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]+", " ".join(commands)))):
        check(re.search(rf"^  {option}\b", usage, re.M), f"--help does not list {option}")
        check(option in synopsis, f"the manual page's synopsis does not give {option}")
    with tempfile.TemporaryDirectory() as scratch:
        ready_directory(scratch)
        write_door32(os.path.join(scratch, "DOOR32.SYS"), 0, 0)
        result = run(example.split()[1:], scratch)
        check(result.returncode == 0 and "  line:     a telnet socket on standard input/output" in result.stdout,
              f"exit {result.returncode}\n{result.stdout}{result.stderr}")


def test_one_caller_has_one_name_in_every_drop_file_the_sysop_chooses():
    # As Synchronet writes them: the alias on DOOR.SYS line 10 (and its
    # 8-character chat handle on line 36), the real name, which the BBS keeps
    # private, on DOOR32.SYS line 6 and CHAIN.TXT line 3.
    door_sys = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "DRIFTER", "Somewhere", "555-1212",
                "555-1212", "", "10", "1", "01/01/26", "2700", "45", "GR", "24", "N", "", "0", "01/01/99", "7", "Z",
                "0", "0", "0", "9999", "01/01/70", "", "", "The Sysop", "Drift"] + ["0"] * 16
    files = {
        "DOOR.SYS": door_sys,
        "DOOR32.SYS": ["0", "-1", "38400", "Synchronet", "7", "Ann Example", "DRIFTER", "10", "45", "1", "1"],
        "CHAIN.TXT": ["7", "DRIFTER", "Ann Example", "", "33", "F", "0", "01/01/26", "80", "25", "10", "0", "0",
                      "1", "1", "2700", "", "", "", "38400", "0"],
        # The older, 31-line DOOR.SYS has no alias: its one name stands.
        "node2/DOOR.SYS": door_sys[:9] + ["Drifter"] + door_sys[10:31],
    }
    # (--name, the name --check gives for each file). The README's choice for
    # one name: DOOR.SYS as it reads, DOOR32.SYS and CHAIN.TXT with the alias.
    cases = [([], ["Drifter", "Ann Example", "Ann Example", "Drifter"]),
             (["--name", "real"], ["Drifter", "Ann Example", "Ann Example", "Drifter"]),
             (["--name", "alias"], ["Drift", "Drifter", "Drifter", "Drifter"])]
    with tempfile.TemporaryDirectory() as scratch:
        ready_directory(scratch)
        os.makedirs(os.path.join(scratch, "node2"))
        for name, lines in files.items():
            write_lines(os.path.join(scratch, name), lines)
        for option, names in cases:
            for name, want in zip(files, names):
                result = run(["--check", *option, name], scratch)
                check(result.returncode == 0 and f"  caller:   {want}\n" in result.stdout,
                      f"{option} {name}: exit {result.returncode}\n{result.stdout}{result.stderr}")


def write_file(d, name, text, mode=0o644):
    path = os.path.join(d, name)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def test_scores_reset_and_the_setup_leave_a_list_callers_can_see():
    with tempfile.TemporaryDirectory() as scratch:
        door_dir = os.path.join(scratch, "door")
        env = dict(os.environ, ZENDRAL=PROGRAM)
        result = subprocess.run([SETUP, door_dir], env=env, capture_output=True, text=True, timeout=30)
        check(result.returncode == 0, f"setup: {result.stderr}")
        listing = run(["--scores"], door_dir)
        check(listing.returncode == 0 and listing.stdout.count("99:59:59  Mr. NoBody") == 10,
              f"--scores: {listing.stdout!r} {listing.stderr!r}")

        # The caller's first look at the best times finds the empty list.
        copy_art(door_dir)
        write_door_sys(os.path.join(door_dir, "DOOR.SYS"))
        door, caller_sock = socket_door(PROGRAM, door_dir)
        try:
            caller = Caller(caller_sock.fileno())
            to_menu(caller)
            caller.send(b"h")
            check(caller.wait_for("Mr. NoBody"), "no empty list:\n" + caller.text())
            check("Data file not found" not in caller.text(), "the list is missing")
        finally:
            caller_sock.close()
            door.close()

        # A list with a time in it: the setup leaves it, a reset keeps it as ZENDRAL.BAK.
        won = b"Ada Lovelace\r\n 0:04:05\r\n" + b"Mr. NoBody\r\n99:59:59\r\n" * 9
        with open(os.path.join(door_dir, "ZENDRAL.DAT"), "wb") as f:
            f.write(won)
        subprocess.run([SETUP, door_dir], env=env, capture_output=True, timeout=30)
        with open(os.path.join(door_dir, "ZENDRAL.DAT"), "rb") as f:
            check(f.read() == won, "the setup overwrote a list")
        check(run(["--scores"], door_dir).stdout.startswith(" 1.  0:04:05  Ada Lovelace\n"), "--scores")

        # A door holds the lock: the reset waits for it.
        with open(os.path.join(door_dir, "ZENDRAL.LCK"), "rb") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            reset = subprocess.Popen([PROGRAM, "--reset-scores"], cwd=door_dir, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
            time.sleep(0.5)
            check(reset.poll() is None, "the reset did not wait for the lock")
        out, err = reset.communicate(timeout=30)
        check(reset.returncode == 0 and "ZENDRAL.BAK" in out, f"reset: {out!r} {err!r}")
        with open(os.path.join(door_dir, "ZENDRAL.BAK"), "rb") as f:
            check(f.read() == won, "backup")
        check(run(["--scores"], door_dir).stdout.count("Mr. NoBody") == 10, "not emptied")


def headless_socket_door(door_dir, drop_file, stderr_on_line=False):
    """The door for a caller on a socket, with no console and its standard
    error kept apart, as a journal or a BBS log takes it, or (as inetd hands
    a connection over) on the caller's socket; returns the door and the
    caller's socket."""
    door_end, caller_sock = socket.socketpair()
    fd = door_end.fileno()
    door = subprocess.Popen([PROGRAM, "--socket", str(fd), drop_file], cwd=door_dir, pass_fds=(fd,),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=door_end if stderr_on_line else subprocess.PIPE, start_new_session=True)
    door_end.close()
    return door, caller_sock


def test_a_door_without_a_bbs_is_set_up_in_one_step_and_one_unconfigured_says_how_to_fix_it():
    with tempfile.TemporaryDirectory() as scratch:
        door_dir = os.path.join(scratch, "door")
        env = dict(os.environ, ZENDRAL=PROGRAM)
        setup = [SETUP, "--standalone", "--bbs", "Caf\u00e9 BBS of Dr. McCoy", "--sysop", "Ada Lovelace", door_dir]
        result = subprocess.run(setup, env=env, capture_output=True, text=True, timeout=30)
        check(result.returncode == 0, f"setup: {result.stdout}{result.stderr}")
        check("zendral --inetd --ask-name DOOR32.SYS" in result.stdout, f"setup's guidance: {result.stdout}")
        check(f"{door_dir} is ready." in result.stdout and f"chown -R zendral: {door_dir}" in result.stdout,
              f"setup's guidance: {result.stdout}")
        # Without the names it is laid out, not ready, and says what is left.
        bare = os.path.join(scratch, "bare")
        laid = subprocess.run([SETUP, bare], env=env, capture_output=True, text=True, timeout=30)
        check(laid.returncode == 0 and "is ready" not in laid.stdout and "not yet ready" in laid.stdout,
              f"unconfigured setup: {laid.stdout}")
        with open(os.path.join(door_dir, "ZENDRAL.CFG"), "rb") as f:
            check(f.read() == b"Caf\x82 BBS of Dr. McCoy\r\nAda Lovelace\r\n", "ZENDRAL.CFG: the names as given, in CP437")
        with open(os.path.join(door_dir, "DOOR32.SYS"), "rb") as f:
            guest = f.read()
        check(guest.split(b"\r\n")[:11] == [b"0", b"0", b"38400", b"Telnet", b"1", b"Guest", b"Guest", b"10", b"60",
                                             b"1", b"1"], f"DOOR32.SYS: {guest!r}")

        # Names the dialog would not take, or half the pair, change nothing.
        for args, code in ((["--bbs", "x" * 61, "--sysop", "Ada"], 1), (["--bbs", "Only"], 2)):
            again = subprocess.run([SETUP, *args, door_dir], env=env, capture_output=True, text=True, timeout=30)
            check(again.returncode == code and again.stderr, f"{args}: exit {again.returncode} {again.stderr!r}")
        with open(os.path.join(door_dir, "ZENDRAL.CFG"), "rb") as f:
            check(f.read() == b"Caf\x82 BBS of Dr. McCoy\r\nAda Lovelace\r\n", "a refused name changed ZENDRAL.CFG")

        # A sysop's own guest is kept.
        with open(os.path.join(door_dir, "DOOR32.SYS"), "wb") as f:
            f.write(guest.replace(b"Guest", b"Visitor"))
        subprocess.run(setup, env=env, capture_output=True, timeout=30, check=True)
        with open(os.path.join(door_dir, "DOOR32.SYS"), "rb") as f:
            check(b"Visitor" in f.read(), "the setup replaced a DOOR32.SYS")

        # The first caller reaches the menu; the credits name the BBS.
        door, caller_sock = headless_socket_door(door_dir, "DOOR32.SYS")
        try:
            caller = Caller(caller_sock.fileno())
            check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "no intro:\n" + caller.text())
            caller.send(b" ")
            check(caller.wait_for("Brought to you courtesy of Caf\u00e9 BBS of Dr. McCoy"), "credits:\n" + caller.text())
            caller.send(b" ")
            menu_drawn(caller)
        finally:
            caller_sock.close()
            door.wait(timeout=10)
        check(door.stderr.read() == b"", "a configured door complained")

        # Without ZENDRAL.CFG the caller is turned away, and the log says why and
        # what fixes it; where the log would be the caller's line, nothing is said.
        os.remove(os.path.join(door_dir, "ZENDRAL.CFG"))
        for stderr_on_line in (False, True):
            door, caller_sock = headless_socket_door(door_dir, "DOOR32.SYS", stderr_on_line)
            try:
                caller = Caller(caller_sock.fileno())
                check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "no intro:\n" + caller.text())
                caller.send(b" ")
                check(caller.wait_for("This door requires that ZENDRAL.CFG be present"), caller.text())
                caller.send(b" ")
                door.wait(timeout=10)
                check(caller.until(lambda: caller.closed, 10), "the line stayed open")  # all the door sent
            finally:
                caller_sock.close()
                if door.poll() is None:
                    door.kill()
                    door.wait()
            check(b"--configure" not in caller.raw, f"the caller was shown the log line: {caller.raw[-300:]!r}")
            if stderr_on_line:
                continue
            said = door.stderr.read().decode()
            check(said.count("\n") == 1 and "ZENDRAL.CFG is missing" in said and os.path.realpath(door_dir) in said
                  and 'zendral --configure "BBS NAME" "SYSOP NAME"' in said, f"standard error: {said!r}")


def log_lines(d):
    with open(os.path.join(d, "ZENDRAL.LOG"), "rb") as f:
        data = f.read()
    check(data.endswith(b"\n"), f"log ends mid-line: {data!r}")
    return [re.sub(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d pid \d+: ", "", l) for l in data.decode().splitlines()]


def test_a_call_with_a_win_and_a_hang_up_is_logged():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, caller_sock, scramble = start_game(PROGRAM, scratch)
        try:
            win_game(caller, scramble)
            door.send(b"\x1bh")  # Alt-H at the console
            check(door.finish(timeout=10) == 0, "exit code")
        finally:
            caller_sock.close()
            door.close()
        with open(os.path.join(scratch, "ZENDRAL.DAT"), "rb") as f:
            won = f.read().split(b"\r\n")[1].decode()
        log = log_lines(scratch)
        check(log == ["start; caller Ada Lovelace; line socket; ANSI, CP437; 60 minutes",
                      f"won in {won}; rank 1",
                      "end; hang-up (sysop Alt-H)"], f"log: {log}")


def test_each_way_a_call_ends_is_logged_once_with_its_reason():
    def at_menu(end):
        def run_call(door, caller, sock):
            to_menu(caller)
            end(door, caller, sock)
        return run_call

    def unconfigured(door, caller, sock):
        check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "no intro")
        caller.send(b" ")
        check(caller.wait_for("This door requires that ZENDRAL.CFG be present"), "no word of the configuration")
        check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "no key asked for:\n" + caller.text())
        caller.send(b" ")

    # (reason, with a configuration, what the call does)
    cases = [
        ("left", True, at_menu(lambda door, caller, sock: leave(door, caller))),
        ("returned to the BBS by the sysop", True, at_menu(lambda door, caller, sock: door.send(b"\x1br"))),
        ("carrier lost", True, at_menu(lambda door, caller, sock: sock.close())),
        ("signal SIGTERM", True, at_menu(lambda door, caller, sock: door.proc.send_signal(signal.SIGTERM))),
        ("not configured (no ZENDRAL.CFG)", False, unconfigured),
    ]
    for reason, config, call in cases:
        with tempfile.TemporaryDirectory() as scratch:
            copy_art(scratch, config=config)
            write_door_sys(os.path.join(scratch, "DOOR.SYS"))
            door, caller_sock = socket_door(PROGRAM, scratch)
            try:
                call(door, Caller(caller_sock.fileno()), caller_sock)
                check(door.finish(timeout=10) == 0, f"{reason}: exit code")
            finally:
                caller_sock.close()
                door.close()
            log = log_lines(scratch)
            check(log == ["start; caller Ada Lovelace; line socket; ANSI, CP437; 45 minutes", f"end; {reason}"],
                  f"{reason}: log {log}")


def test_a_door_directory_it_cannot_write_is_reported_and_the_caller_plays_on():
    if os.geteuid() != 0:
        print("     (skipped: needs root to run the door as nobody)")
        return
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)
        copy_art(scratch)
        write_door_sys(os.path.join(scratch, "DOOR.SYS"))
        door, caller_sock = socket_door("/usr/bin/setpriv", scratch,
                                        make_args=lambda fd: [*AS_NOBODY[1:], PROGRAM, "--socket", str(fd),
                                                              "DOOR.SYS"])
        try:
            caller = Caller(caller_sock.fileno())
            to_menu(caller)
            door.pump(0.2)
            check(door.raw.count(b"cannot write in ") == 1, f"not reported once: {door.raw[:400]!r}")
            check(b"this door cannot be watched" not in door.raw, "the same fault said twice")
            leave(door, caller)
        finally:
            caller_sock.close()
            door.close()
        check(not os.path.exists(os.path.join(scratch, "ZENDRAL.LOG")), "a log appeared")


run_tests([test_check_says_what_is_wrong_and_how_to_fix_it,
           test_check_with_a_line_option_is_documented_as_it_runs,
           test_one_caller_has_one_name_in_every_drop_file_the_sysop_chooses,
           test_scores_reset_and_the_setup_leave_a_list_callers_can_see,
           test_a_call_with_a_win_and_a_hang_up_is_logged,
           test_each_way_a_call_ends_is_logged_once_with_its_reason,
           test_a_door_directory_it_cannot_write_is_reported_and_the_caller_plays_on,
           test_a_door_without_a_bbs_is_set_up_in_one_step_and_one_unconfigured_says_how_to_fix_it])
