"""A caller with Debian's telnet client, the door started the way inetd starts
a service (the accepted socket on its standard input/output) and the way the
README sets it up with socat: a whole call, intro to goodbye."""

import os
import socket
import subprocess
import sys
import tempfile
import time

from pty_door import PRESS_KEY, TelnetCaller, check, copy_art, run_tests, socat_doors, whole_call, write_door_sys

PROGRAM = os.path.abspath(sys.argv[1])


def door_on_the_socket(scratch):
    """The door started on the accepted socket, as inetd does; returns the
    caller, a function that waits for the door's end and returns its exit
    code, and one that kills the door if it still runs."""
    telnet = TelnetCaller()
    door = subprocess.Popen([PROGRAM, "--inetd", "DOOR.SYS"], stdin=telnet.conn, stdout=telnet.conn,
                            stderr=subprocess.DEVNULL, cwd=scratch, start_new_session=True)
    telnet.conn.close()

    def stop():
        if door.poll() is None:
            door.kill()
            door.wait()
    return telnet, lambda: door.wait(timeout=5), stop


def doors_started_by_socat(scratch):
    """socat listening and starting a door per connection; returns the caller
    connected to it, None (socat keeps the door's exit code to itself) and a
    function that stops socat."""
    server, port = socat_doors(PROGRAM, scratch)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            # A connection that closes at once: its door ends on the lost carrier.
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            break
        except OSError:
            time.sleep(0.05)
    try:
        telnet = TelnetCaller(port)
    except Exception:
        os.killpg(server.pid, 15)
        server.wait(timeout=5)
        raise

    def stop():
        os.killpg(server.pid, 15)
        server.wait(timeout=5)
    return telnet, None, stop


def test_a_whole_call_over_telnet():
    """Character mode was negotiated: single keys, no Enter, are answered."""
    cases = [("started as inetd does", door_on_the_socket, "Test Board BBS", "Tess Sysop"),
             ("started by socat", doors_started_by_socat, "Bletchley BBS", "Dilly Knox")]
    for how, start, bbs, sysop in cases:
        with tempfile.TemporaryDirectory() as scratch:
            write_door_sys(os.path.join(scratch, "DOOR.SYS"), name="Alan Turing", minutes="20")
            copy_art(scratch)
            with open(os.path.join(scratch, "ZENDRAL.CFG"), "wb") as f:
                f.write(f"{bbs}\r\n{sysop}\r\n".encode())
            telnet, exit_code, stop = start(scratch)
            client = telnet.client
            try:
                client.expect("Escape character is")
                check(telnet.wait_for("[Press a Key]", park=PRESS_KEY), f"{how}: telnet showed:\n" + telnet.text())
                prompt = telnet.screen.buffer[22][0]
                check(prompt.fg == "magenta" and prompt.bold, f"{how}: prompt colour {prompt}")
                whole_call(telnet, keys=b"x q x", bbs=bbs, sysop=sysop)
                client.expect("Connection closed by foreign host", timeout=5)
                if exit_code:
                    check(exit_code() == 0, f"{how}: exit code")
            finally:
                client.close(force=True)
                stop()


run_tests([test_a_whole_call_over_telnet])
