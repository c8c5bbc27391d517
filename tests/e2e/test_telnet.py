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

from pty_door import bbs_terminal, check, copy_art, run_tests, write_door_sys

PROGRAM = os.path.abspath(sys.argv[1])


def test_telnet_caller_sees_the_screens_and_single_keys_are_answered():
    with tempfile.TemporaryDirectory() as scratch:
        write_door_sys(os.path.join(scratch, "DOOR.SYS"), name="Alan Turing", minutes="20")
        copy_art(scratch)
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

            def read_until(text):
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline and text not in "\n".join(screen.display):
                    try:
                        stream.feed(bbs_terminal(client.read_nonblocking(65536, timeout=0.2)))
                    except pexpect.TIMEOUT:
                        pass
                return text in "\n".join(screen.display)

            check(read_until("[Press a Key]"), "telnet showed:\n" + "\n".join(screen.display))
            prompt = screen.buffer[22][0]
            check(prompt.fg == "magenta" and prompt.bold, f"prompt colour {prompt}")

            # Character mode was negotiated: single keys, no Enter, are answered.
            client.send("x")
            check(read_until("Brought to you courtesy of"), "no credits:\n" + "\n".join(screen.display))
            time.sleep(0.3)
            client.send("x")
            check(read_until("choice"), "no menu:\n" + "\n".join(screen.display))
            time.sleep(0.3)
            client.send("q")
            check(read_until("SysOp Tess Sysop"), "no credits on the way out")
            time.sleep(0.3)
            client.send("x")
            check(read_until("The Zendral II"), "no goodbye")
            time.sleep(0.3)
            client.send("x")
            check(door.wait(timeout=5) == 0, "exit code")
            client.expect("Connection closed by foreign host", timeout=5)
        finally:
            if door.poll() is None:
                door.kill()
            client.close(force=True)


run_tests([test_telnet_caller_sees_the_screens_and_single_keys_are_answered])
