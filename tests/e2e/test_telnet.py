"""A caller with Debian's telnet client, the door started the way inetd or
socat starts a service: the accepted socket on its standard input/output."""

import os
import socket
import subprocess
import sys
import tempfile
import time

import pexpect
import pyte

from pty_door import check, run_tests, write_door_sys

PROGRAM = os.path.abspath(sys.argv[1])


def test_telnet_caller_sees_the_screen_and_a_single_key_is_answered():
    with tempfile.TemporaryDirectory() as scratch:
        write_door_sys(os.path.join(scratch, "DOOR.SYS"), name="Alan Turing", minutes="20")
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]

        client = pexpect.spawn("telnet", ["127.0.0.1", str(port)], dimensions=(25, 80), timeout=10,
                               env={"TERM": "ansi", "PATH": os.environ.get("PATH", "/usr/bin:/bin")})
        conn, _ = listener.accept()
        listener.close()
        door = subprocess.Popen([PROGRAM, "--inetd", "DOOR.SYS"], stdin=conn, stdout=conn,
                                stderr=subprocess.DEVNULL, cwd=scratch, start_new_session=True)
        conn.close()
        try:
            screen = pyte.Screen(80, 25)
            stream = pyte.ByteStream(screen)
            stream.use_utf8 = False  # the door sends CP437
            client.expect("Escape character is")
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and "Press any key" not in "\n".join(screen.display):
                try:
                    stream.feed(client.read_nonblocking(65536, timeout=0.2))
                except pexpect.TIMEOUT:
                    pass
            text = "\n".join(screen.display)
            check("Press any key" in text, "telnet showed:\n" + text)
            check(screen.display[3].find("The Zendral") == 33, repr(screen.display[3]))
            check("Caller:  Alan Turing" in screen.display[12], repr(screen.display[12]))
            check(screen.buffer[3][33].fg == "brown" and screen.buffer[3][33].bold, "title not yellow")

            # Character mode was negotiated: one key, no Enter, ends the door.
            client.send("x")
            check(door.wait(timeout=5) == 0, "exit code")
            client.expect("Connection closed by foreign host", timeout=5)
        finally:
            if door.poll() is None:
                door.kill()
            client.close(force=True)


run_tests([test_telnet_caller_sees_the_screen_and_a_single_key_is_answered])
