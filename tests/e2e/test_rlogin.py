"""rlogin callers: raw bytes on a loopback connection (the handshake answered
with one zero byte, a whole game won and listed under the name it gave, a
window report mid-game that moves nothing; an untrusted peer and a name with
a control byte refused), and Debian's rlogin client reaching a door started
by the README's socat line."""

import os
import shlex
import shutil
import socket
import signal
import subprocess
import sys
import tempfile
import time

from play_helpers import play, read_scramble, to_menu, win_game
from pty_door import END_WITHIN, PRESS_KEY, PROBE, Caller, PtyClient, check, copy_art, drawn, run_tests
from readme_recipes import Tool, free_port, install, path_with, scratch_dir, set_up, socat_line, substitute

PROGRAM = os.path.abspath(sys.argv[1])
# A window of 43 rows and columns, 43 pixels wide: each size's low byte is
# "+", a key that turns the selection, and so would show if it got through.
WINDOW_REPORT = b"\xff\xffss\x00+\x00+\x00+\x00\x00"


class RloginDoor:
    """The door started with `args` on one end of a loopback TCP connection,
    as socat's nofork or systemd hands it over; `client` is the other end."""

    def __init__(self, scratch, args, pair=False):
        if pair:  # what socat without nofork hands its program
            self.client, conn = socket.socketpair()
            self.client.settimeout(10)
        else:
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            self.client = socket.create_connection(listener.getsockname(), timeout=10)
            conn, _ = listener.accept()
            listener.close()
        self.proc = subprocess.Popen([PROGRAM, *args], stdin=conn, stdout=conn, stderr=subprocess.PIPE,
                                     cwd=scratch, start_new_session=True)
        conn.close()

    def finish(self, timeout=10.0):
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("the door did not end")
        return self.proc.returncode

    def said(self):
        return self.proc.stderr.read().decode(errors="replace")

    def everything_sent(self):
        """What the door sent until it closed the connection."""
        data = b""
        while chunk := self.client.recv(65536):
            data += chunk
        return data


def log_of(scratch):
    with open(os.path.join(scratch, "ZENDRAL.LOG"), encoding="latin-1") as f:
        return f.read()


def test_ada_plays_wins_and_is_listed():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        door = RloginDoor(scratch, ["--rlogin"])
        try:
            door.client.sendall(b"\0Ada Lovelace\0ada\0ansi-bbs/38400\0")
            check(door.client.recv(1) == b"\0", "the handshake was not answered with a zero byte")
            caller = Caller(door.client.fileno())
            to_menu(caller)
            scramble = [move for move, _ in read_scramble(caller, play(caller))]
            # A window report, cut in two, before the winning keys: any byte
            # of it taken as a key would move the selection off their route.
            door.client.sendall(WINDOW_REPORT[:3])
            door.client.sendall(WINDOW_REPORT[3:])
            win_game(caller, scramble)
            door.client.close()  # hangs up at "Play Again?"
            check(door.finish() == 0, "exit code")
            check(door.said() == "", f"standard error: {door.said()!r}")
        finally:
            door.client.close()
        listing = subprocess.run([PROGRAM, "--scores"], cwd=scratch, capture_output=True, timeout=30)
        check(b"Ada Lovelace" in listing.stdout, f"--scores lacks her:\n{listing.stdout.decode()}")
        check("caller Ada Lovelace; line rlogin; ANSI" in log_of(scratch), log_of(scratch))


def test_refused_callers():
    """An untrusted peer is sent nothing at all; a name that cannot be taken
    is answered and told so. Both are logged, and the door ends."""
    cases = [
        ("a peer left out of --rlogin-from", ["--rlogin", "--rlogin-from", "127.0.0.2,::1"], b"",
         b"", "rlogin caller from 127.0.0.1 refused"),
        ("a control byte in the name", ["--rlogin"], b"\0Ada\x1b[2J\0\0ansi/9600\0",
         b"\0\r\nSorry: this door cannot take the name", "control byte 27"),
    ]
    for what, args, handshake, reply, reason in cases:
        with tempfile.TemporaryDirectory() as scratch:
            copy_art(scratch)
            door = RloginDoor(scratch, args)
            try:
                door.client.sendall(handshake)
                sent = door.everything_sent()
                check(door.finish() == 0, f"{what}: exit code")
                check(sent.startswith(reply) and (reply or not sent), f"{what}: sent {sent!r}")
                said = door.said()
                check(reason in said, f"{what}: standard error said {said!r}")
                check("refused; " in log_of(scratch) and reason in log_of(scratch), f"{what}: {log_of(scratch)}")
            finally:
                door.client.close()


def test_a_caller_whose_address_cannot_be_checked_is_served_and_the_sysop_told():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        door = RloginDoor(scratch, ["--rlogin"], pair=True)
        try:
            door.client.sendall(b"\0Ada Lovelace\0ada\0ansi-bbs/38400\0")
            check(door.client.recv(1) == b"\0", "the handshake was not answered with a zero byte")
            caller = Caller(door.client.fileno())
            check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "no intro:\n" + caller.text())
            door.client.close()
            check(door.finish() == 0, "exit code")
            said = door.said()
            check(said.count("\n") == 1 and "not an internet socket, so the caller's address cannot be checked" in said,
                  f"standard error: {said!r}")
        finally:
            door.client.close()


def waiting_for_a_signal(pid, timeout=10.0):
    """True once the door has its signal handlers' wake pipe (both ends, and
    the standard error pipe) and sleeps: waiting, as it can only be before
    the handshake, for the client's bytes."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            pipes = sum(os.readlink(f"/proc/{pid}/fd/{fd}").startswith("pipe:") for fd in os.listdir(f"/proc/{pid}/fd"))
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return False
        if pipes >= 3 and state == "S":
            return True
        time.sleep(0.02)
    return False


def test_a_signal_before_the_handshake_ends_the_door_at_once():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        door = RloginDoor(scratch, ["--rlogin"])
        try:
            check(waiting_for_a_signal(door.proc.pid), "the door never waited for the handshake")
            started = time.monotonic()
            door.proc.send_signal(signal.SIGTERM)
            check(door.finish() == 0, "exit code")
            took = time.monotonic() - started
            check(took < END_WITHIN, f"SIGTERM ended the door after {took:.2f} s")
            check("refused; the rlogin handshake was cut short by SIGTERM" in log_of(scratch), log_of(scratch))
        finally:
            door.client.close()


def test_debian_rlogin_client_through_the_readme_socat_line():
    rlogin = shutil.which("rlogin")
    check(rlogin, "no rlogin: tools/install-deps --dev installs rsh-redone-client")
    if os.geteuid() != 0:
        print("  skipped: Debian's rlogin client needs a privileged source port, which only root has")
        return
    with scratch_dir() as scratch:
        bindir = install(os.path.join(scratch, "usr"), PROGRAM)
        directory = os.path.join(scratch, "door")
        set_up(directory, bindir)
        port = free_port()
        line = socat_line("--rlogin")
        check(" TCP-LISTEN:2513," in line, f"the rlogin socat line listens elsewhere: {line}")
        socat = Tool(shlex.split(substitute(line.replace(":2513,", f":{port},"), directory)),
                     env=dict(os.environ, PATH=path_with(bindir)))
        client = None
        try:
            socat.wait_listening(port)
            client = PtyClient("rlogin", ["-p", str(port), "127.0.0.1"])
            check(client.until(lambda: drawn(client, "[Press a Key]", PRESS_KEY)), "no intro:\n" + client.text())
            client.send(b" ")
            check(client.wait_for("Brought to you courtesy of"), "no credits:\n" + client.text())
            # The call's start line is out before the intro is.
            check("line rlogin" in log_of(directory), log_of(directory))
        except Exception as e:  # noqa: BLE001 - the tool's own words go with any failure
            raise AssertionError(f"{e}\n{socat.said()}") from e
        finally:
            if client:
                client.client.close(force=True)
            socat.stop()


def test_a_hang_up_or_a_signal_during_the_character_set_question_ends_the_door_at_once():
    """The question waits four seconds for a gateway's late answer; a caller
    gone or a signal meanwhile ends the door as in any other wait, and the
    log names the character set as never settled."""
    cases = [("the caller hangs up", None, "carrier lost"), ("SIGHUP", signal.SIGHUP, "carrier lost"),
             ("SIGTERM", signal.SIGTERM, "signal SIGTERM"), ("SIGINT", signal.SIGINT, "signal SIGINT")]
    faults = []
    for what, sig, end in cases:
        with tempfile.TemporaryDirectory() as scratch:
            copy_art(scratch)
            door = RloginDoor(scratch, ["--rlogin"])
            try:
                door.client.sendall(b"\0Ada Lovelace\0ada\0ansi-bbs/38400\0")
                sent = b""
                while PROBE not in sent and (chunk := door.client.recv(4096)):
                    sent += chunk
                check(PROBE in sent, f"{what}: no question: {sent!r}")
                started = time.monotonic()
                if sig is None:
                    door.client.close()
                else:
                    door.proc.send_signal(sig)
                code = door.finish()
                took = time.monotonic() - started
                log = log_of(scratch)
                if code != 0 or took > END_WITHIN:
                    faults.append(f"{what}: exit code {code} after {took:.2f}s")
                if "ANSI, charset not settled; 60 minutes" not in log or f"end; {end}" not in log:
                    faults.append(f"{what}: the log says\n{log}")
            finally:
                door.client.close()
    check(not faults, "\n  " + "\n  ".join(faults))


run_tests([test_ada_plays_wins_and_is_listed, test_refused_callers,
           test_a_caller_whose_address_cannot_be_checked_is_served_and_the_sysop_told,
           test_a_signal_before_the_handshake_ends_the_door_at_once,
           test_a_hang_up_or_a_signal_during_the_character_set_question_ends_the_door_at_once,
           test_debian_rlogin_client_through_the_readme_socat_line])
