"""A caller with Debian's telnet client, the door started the way inetd or
socat starts a service: the accepted socket on its standard input/output."""

import os
import subprocess
import sys
import tempfile
import time

from pty_door import TelnetCaller, check, copy_art, run_tests, write_door_sys

PROGRAM = os.path.abspath(sys.argv[1])


def test_telnet_caller_sees_the_screens_and_single_keys_are_answered():
    with tempfile.TemporaryDirectory() as scratch:
        write_door_sys(os.path.join(scratch, "DOOR.SYS"), name="Alan Turing", minutes="20")
        copy_art(scratch)
        telnet = TelnetCaller()
        client, read_until = telnet.client, telnet.read_until
        door = subprocess.Popen([PROGRAM, "--inetd", "DOOR.SYS"], stdin=telnet.conn, stdout=telnet.conn,
                                stderr=subprocess.DEVNULL, cwd=scratch, start_new_session=True)
        telnet.conn.close()
        try:
            client.expect("Escape character is")
            check(read_until("[Press a Key]"), "telnet showed:\n" + telnet.text())
            prompt = telnet.screen.buffer[22][0]
            check(prompt.fg == "magenta" and prompt.bold, f"prompt colour {prompt}")

            # Character mode was negotiated: single keys, no Enter, are answered.
            client.send("x")
            check(read_until("Brought to you courtesy of"), "no credits:\n" + telnet.text())
            time.sleep(0.3)
            client.send("x")
            check(read_until("choice"), "no menu:\n" + telnet.text())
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
