#!/usr/bin/python3
"""Measures the door while it waits for a caller: CPU used by a door facing a
silent caller, and how fast a caller's key is answered (key sent -> first
byte back). Run by hand (`make measure`); prints the figures.

usage: measure_wait.py ZENDRAL [IDLE_SECONDS] [KEY_SAMPLES]
"""

import os
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from pty_door import copy_art, write_door_sys  # noqa: E402

# The command line counts only when run as a script: measure_door.py imports
# the helpers and passes its own program.
ARGS = sys.argv[1:] if __name__ == "__main__" else []
PROGRAM = os.path.abspath(ARGS[0]) if ARGS else None
IDLE_SECONDS = float(ARGS[1]) if len(ARGS) > 1 else 20.0
KEY_SAMPLES = int(ARGS[2]) if len(ARGS) > 2 else 200


# What a terminal answers the door's character-set question with: the cursor
# one column on (UTF-8) or three (CP437) from where the test character began.
UTF8_TERMINAL = b"\x1b[1;2R"
CP437_TERMINAL = b"\x1b[1;4R"


def start_door(scratch, program=None, terminal=CP437_TERMINAL):
    """A door on a socket in `scratch`, shown up to its intro's key wait; the
    door's process and the caller's end of the socket. The caller's terminal
    answers the door's question as `terminal` says."""
    door_end, caller = socket.socketpair()
    proc = subprocess.Popen([program or PROGRAM, "--socket", str(door_end.fileno()), "DOOR.SYS"], cwd=scratch,
                            pass_fds=(door_end.fileno(),), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    door_end.close()
    seen = b""
    deadline = time.monotonic() + 10
    answered = False
    while b"[Press a Key]" not in seen and time.monotonic() < deadline:
        if select.select([caller], [], [], 0.5)[0]:
            seen += caller.recv(65536)
        if not answered and b"\x1b[6n" in seen:
            caller.send(terminal)
            answered = True
    if b"[Press a Key]" not in seen:
        raise SystemExit("the door never showed its screen")
    return proc, caller


def drain(caller, quiet=0.03):
    """Reads until the door has been silent for `quiet` seconds."""
    while select.select([caller], [], [], quiet)[0]:
        if not caller.recv(65536):
            return


def cpu_seconds(pid):
    # schedstat counts the time on a CPU in nanoseconds; /proc/PID/stat only in
    # clock ticks, too coarse for a door that should use next to nothing.
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e9


def measure_idle(scratch):
    proc, caller = start_door(scratch)
    before, started = cpu_seconds(proc.pid), time.monotonic()
    time.sleep(IDLE_SECONDS)
    used, wall = cpu_seconds(proc.pid) - before, time.monotonic() - started
    caller.close()
    proc.wait(timeout=10)
    return used, wall


def measure_keys(scratch):
    # Enter is answered in every state the door passes through here: the
    # intro's key wait, the menu (its default), the screens behind it and
    # their More and key prompts. Each sample: key sent -> first byte back.
    proc, caller = start_door(scratch)
    drain(caller)
    samples = []
    for _ in range(KEY_SAMPLES):
        sent = time.perf_counter()
        caller.send(b"\r")
        if not select.select([caller], [], [], 5)[0]:
            raise SystemExit("a key went unanswered")
        samples.append((time.perf_counter() - sent) * 1000)
        drain(caller)
    caller.close()
    proc.wait(timeout=10)
    return samples


def main():
    with tempfile.TemporaryDirectory() as scratch:
        write_door_sys(os.path.join(scratch, "DOOR.SYS"), minutes="60")
        copy_art(scratch)
        used, wall = measure_idle(scratch)
        print(f"idle: {used * 1000:.2f} ms CPU in {wall:.1f} s waiting = {100 * used / wall:.4f}% of a core"
              f" (target < 0.1%)")
        samples = sorted(measure_keys(scratch))
        p99 = samples[min(len(samples) - 1, int(len(samples) * 0.99))]
        print(f"key answered: median {statistics.median(samples):.3f} ms, p99 {p99:.3f} ms,"
              f" max {samples[-1]:.3f} ms over {len(samples)} keys (target median < 2 ms)")


if __name__ == "__main__":
    main()
