"""A caller who floods the line: megabytes of keys over telnet to a door
started by socat, as the README sets it up, then an orderly close. The door
keeps a bounded type-ahead, drops the rest and ends within the usual second
or so of the hang-up instead of working through every key first."""

import os
import re
import socket
import sys
import threading
import time

from play_helpers import to_menu
from pty_door import Caller, check, copy_art, run_tests, say_name
from readme_recipes import guest_drop_file, install, scratch_dir, socat_doors

PROGRAM = os.path.abspath(sys.argv[1])
TICKS = os.sysconf("SC_CLK_TCK")


class RawTelnetCaller(Caller):
    """A caller on a bare TCP socket: the door's telnet offers are read past."""

    def _feed(self, data):
        super()._feed(re.sub(rb"\xff[\xfb-\xfe].", b"", data))


def door_pids(group, program):
    """The processes of `program` in process group `group`."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[2]) == group and os.path.realpath(f"/proc/{entry}/exe") == program:
                pids.append(int(entry))
        except OSError:
            pass
    return pids


def cpu_seconds(pid):
    """User and system CPU of `pid` so far, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        if fields[0] == "Z":
            return None
        return (int(fields[11]) + int(fields[12])) / TICKS
    except OSError:
        return None


def test_flood_then_close_ends_the_door_promptly():
    with scratch_dir() as scratch:
        directory = os.path.join(scratch, "door")
        os.mkdir(directory)
        copy_art(directory)
        with open(os.path.join(directory, "DOOR32.SYS"), "w") as f:
            f.write(guest_drop_file())
        with socat_doors(install(os.path.join(scratch, "usr"), PROGRAM), directory) as (server, port, program):
            try:
                flood_a_door(server, port, program)
            except Exception as e:  # noqa: BLE001 - socat's own words go with any failure
                raise AssertionError(f"{e}\n{server.said()}") from e


def flood_a_door(server, port, program):
    """A caller at the menu of a door socat started floods it, then closes."""
    sock = None
    try:
        sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        sock.settimeout(None)
        caller = RawTelnetCaller(sock.fileno())
        say_name(caller, "Flood")
        to_menu(caller)
        pids = door_pids(server.proc.pid, program)
        check(len(pids) == 1, f"door processes: {pids}")
        pid = pids[0]
        cpu_before = cpu_seconds(pid)

        # The caller reads what comes meanwhile, as a terminal does.
        reader = threading.Thread(target=lambda: caller.pump(60), daemon=True)
        reader.start()
        flood_start = time.monotonic()
        flood = memoryview(b"x" * (8 << 20))
        sock.settimeout(1)
        while flood:
            check(time.monotonic() - flood_start < 15, f"the door took only {(8 << 20) - len(flood)} bytes in 15 s")
            try:
                flood = flood[sock.send(flood[:65536]):]
            except socket.timeout:
                pass
        sock.shutdown(socket.SHUT_WR)
        closed = time.monotonic()

        cpu = cpu_before
        while time.monotonic() - closed < 10:
            now = cpu_seconds(pid)
            if now is None:
                break
            cpu = now
            time.sleep(0.02)
        ended = time.monotonic()
        print(f"  8 MB sent in {closed - flood_start:.2f} s; the door ended {ended - closed:.2f} s after the "
              f"close, {cpu - cpu_before:.2f} s of CPU from the flood's start")
        check(cpu_seconds(pid) is None, "the door is still running 10 s after the close")
        check(ended - closed < 3, f"the door took {ended - closed:.2f} s to end after the close")
        check(cpu - cpu_before < 3, f"the door used {cpu - cpu_before:.2f} s of CPU on the flood")
    finally:
        if sock is not None:
            sock.close()


run_tests([test_flood_then_close_ends_the_door_promptly])
