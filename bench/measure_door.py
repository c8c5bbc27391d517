#!/usr/bin/python3
"""Measures the whole door as callers meet it, all figures in one run, and
prints them as one table beside their targets: CPU and wake-ups while idle at
the menu and with a game open (its clocks redrawn each second), key-to-answer
latency in a game, a 4 MB screen file against `cat` for a CP437 and a UTF-8
caller (the UTF-8 caller against a table program, bench/cp437_utf8.c, and
`iconv` too, all in the same runs), start-up, memory, and 200 doors waiting
at the menu at once; idle CPU, key latency and the screen file once more with
a sysop watching (`zendral --watch PID` on a pty), to show what a watcher
costs. Run by hand (`make bench-door`).

Wake-ups are the kernel's count of the times the door's process went to
sleep (its voluntary context switches, all threads): each is one wait that
ended, by input or by the door's own deadline.

Other work on the machine skews the figures, so each row also shows how busy
the machine's cores were while it was measured.

A crowd in a game is measured side by side with as many copies of the least
program a door could be (one that wakes each second and writes 64 bytes),
every caller read all the time; strace counts one door's writes meanwhile.

usage: measure_door.py ZENDRAL [IDLE_SECONDS] [KEY_MOVES] [CROWD] [--only ROW,...]
  rows: startup keys memory throughput crowd crowd-game idle idle-game watched
"""

import os
import random
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from measure_wait import CP437_TERMINAL, UTF8_TERMINAL, cpu_seconds, drain, start_door  # noqa: E402
from pty_door import PtyDoor, copy_art, write_door_sys  # noqa: E402

# --only ROW,... picks rows; the other arguments are positional.
ONLY = set()
if "--only" in sys.argv:
    _at = sys.argv.index("--only")
    ONLY = set(sys.argv[_at + 1].split(","))
    del sys.argv[_at:_at + 2]
PROGRAM = os.path.abspath(sys.argv[1])
IDLE_SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
KEY_MOVES = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
CROWD = int(sys.argv[4]) if len(sys.argv) > 4 else 200
CROWD_SECONDS = 60.0
# The crowd in a game is measured against as many copies of the least program
# there could be, over the same span.
CROWD_GAME_SECONDS = 20.0
STRACE_SECONDS = 10.0
STARTS = 20
# The screen file and what it is measured against each take their best of
# this many runs.
THROUGHPUT_RUNS = 5
ART_SIZE = 4 << 20
# Where the main menu parks the cursor once its screen is out.
MENU_PARK = b"\x1b[17;47H"
# The game's start-time clock, drawn once the scramble is over.
GAME_CLOCK = b"\x1b[20;17H"


class Load:
    """How busy the machine's cores were between start and stop, from
    /proc/stat: everything that is neither idle nor waiting on a disk."""

    def __init__(self):
        self.before = self._times()
        self.load_before = os.getloadavg()[0]

    @staticmethod
    def _times():
        with open("/proc/stat") as f:
            fields = [int(x) for x in f.readline().split()[1:]]
        idle = fields[3] + fields[4]
        return sum(fields), idle

    def text(self):
        total, idle = self._times()
        spent = total - self.before[0]
        busy = 1 - (idle - self.before[1]) / spent if spent else 0.0
        return f"{100 * busy:.0f}% busy, load {os.getloadavg()[0]:.2f}"


def wakeups(pid):
    """The times the process has gone to sleep so far, all its threads."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def wait_for(caller, marker, timeout=10.0, seen=b""):
    """Reads until `marker` has arrived; what was read, or SystemExit."""
    deadline = time.monotonic() + timeout
    while marker not in seen:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([caller], [], [], left)[0]:
            raise SystemExit(f"the door never sent {marker!r}")
        data = caller.recv(65536)
        if not data:
            raise SystemExit(f"the door hung up before {marker!r}")
        seen += data
    return seen


def to_menu(caller):
    """From the intro's key wait through the credits to the main menu."""
    drain(caller)
    caller.send(b"\r")
    wait_for(caller, b"[Press a Key]")
    drain(caller)
    caller.send(b"\r")
    wait_for(caller, MENU_PARK)
    drain(caller)


def start_game(scratch):
    """A door on a socket with a game under way, its clocks drawn."""
    proc, caller = start_door(scratch, PROGRAM)
    to_menu(caller)
    caller.send(b"P")
    wait_for(caller, GAME_CLOCK)
    drain(caller, 0.2)
    return proc, caller


def attach_watcher(scratch, proc):
    """`zendral --watch PID` on a pty, read all the time as a terminal is,
    once it shows the door's status line; None for no watcher."""
    watcher = PtyDoor(PROGRAM, ["--watch", scratch, str(proc.pid)])
    if not watcher.wait_for(" min.", timeout=10):
        raise SystemExit("the watcher never showed the door:\n" + watcher.text())
    return watcher


def watched_label(label, watcher):
    return f"{label}, 1 watcher" if watcher else label


def finish(proc, caller, watcher=None):
    if watcher:
        watcher.close()
    caller.close()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def percentile(sorted_samples, fraction):
    return sorted_samples[min(len(sorted_samples) - 1, int(len(sorted_samples) * fraction))]


def measure_idle(scratch, watched=False):
    proc, caller = start_door(scratch, PROGRAM)
    to_menu(caller)
    watcher = attach_watcher(scratch, proc) if watched else None
    load = Load()
    before, woke, started = cpu_seconds(proc.pid), wakeups(proc.pid), time.monotonic()
    time.sleep(IDLE_SECONDS)
    used, wall = cpu_seconds(proc.pid) - before, time.monotonic() - started
    woke = wakeups(proc.pid) - woke
    finish(proc, caller, watcher)
    share = 100 * used / wall
    per_minute = woke * 60 / wall
    return [(watched_label("idle at the menu, CPU", watcher), f"{share:.4f}% of a core ({used * 1000:.1f} ms in {wall:.0f} s)",
             "< 0.1%", share < 0.1, load.text()),
            (watched_label("idle at the menu, wake-ups", watcher), f"{per_minute:.1f} a minute ({woke} in {wall:.0f} s)",
             "<= 1/min", per_minute <= 1.05, "")]


def measure_idle_in_game(scratch, watched=False):
    # The caller reads what comes, as a terminal would: the clocks, once a
    # second, which a watcher gets as a frame each.
    proc, caller = start_game(scratch)
    watcher = attach_watcher(scratch, proc) if watched else None
    load = Load()
    before, woke, started = cpu_seconds(proc.pid), wakeups(proc.pid), time.monotonic()
    redraws = 0
    while (left := started + IDLE_SECONDS - time.monotonic()) > 0:
        if select.select([caller], [], [], left)[0]:
            data = caller.recv(65536)
            if not data:
                raise SystemExit("the door hung up while idle in a game")
            redraws += data.count(b"\x1b[20;70H")
    used, wall = cpu_seconds(proc.pid) - before, time.monotonic() - started
    woke = wakeups(proc.pid) - woke
    finish(proc, caller, watcher)
    share = 100 * used / wall
    return [(watched_label("idle with a game open, CPU", watcher), f"{share:.4f}% of a core ({used * 1000:.1f} ms in {wall:.0f} s,"
             f" {redraws} clock redraws)", "< 0.1%", share < 0.1, load.text()),
            (watched_label("idle with a game open, wake-ups", watcher), f"{woke * 60 / wall:.1f} a minute"
             " (the game clock's second)", "", None, "")]


def measure_keys(scratch, watched=False):
    # "6" and "4" move the selection mark between two column marks and back;
    # each move is answered by the mark redrawn. The game's clock may send a
    # tick in between, which can only make a sample shorter, never longer.
    proc, caller = start_game(scratch)
    watcher = attach_watcher(scratch, proc) if watched else None
    load = Load()
    samples = []
    for i in range(KEY_MOVES):
        sent = time.perf_counter()
        caller.send(b"6" if i % 2 == 0 else b"4")
        if not select.select([caller], [], [], 5)[0]:
            raise SystemExit("a move went unanswered")
        samples.append((time.perf_counter() - sent) * 1000)
        drain(caller, 0.005)
    finish(proc, caller, watcher)
    samples.sort()
    median, p99 = statistics.median(samples), percentile(samples, 0.99)
    return [(watched_label("key to answer, median", watcher), f"{median:.3f} ms", "< 1 ms", median < 1, load.text()),
            ("key to answer, p99", f"{p99:.3f} ms (max {samples[-1]:.3f} ms, {len(samples)} moves)",
             "", None, "")]


def colour_art(path):
    """CP437 art lines with a colour change every few cells, ART_SIZE bytes,
    and never the menu's cursor park."""
    colours = [b"\x1b[1;33m", b"\x1b[0;36;44m", b"\x1b[35m", b"\x1b[1;37;41m", b"\x1b[0m",
               b"\x1b[32;40m", b"\x1b[1;34;47m"]
    blocks = b"\xb0\xb1\xb2\xdb\xdc\xdf\xc4\xcd\xba\xc9\xbb\xc8\xbc\xfe ."
    rng = random.Random(7)
    out = bytearray()
    while len(out) < ART_SIZE:
        column = 0
        while column < 79:
            out += rng.choice(colours)
            for _ in range(min(rng.randint(2, 6), 79 - column)):
                out.append(rng.choice(blocks))
                column += 1
        out += b"\r\n"
    with open(path, "wb") as f:
        f.write(out[:ART_SIZE])


def read_until_park(caller):
    """Reads as fast as the socket gives; the bytes read once the park came."""
    buffer = bytearray(1 << 20)
    tail = b""
    count = 0
    while True:
        n = caller.recv_into(buffer)
        if not n:
            raise SystemExit("the door hung up during the screen file")
        count += n
        # The park may come split over two reads.
        if MENU_PARK in tail + buffer[:len(MENU_PARK)] or buffer.find(MENU_PARK, 0, n) >= 0:
            return count
        tail = bytes(buffer[max(0, n - len(MENU_PARK)):n])


def read_to_end(caller):
    buffer = bytearray(1 << 20)
    count = 0
    while True:
        n = caller.recv_into(buffer)
        if not n:
            return count
        count += n


def build_table_program(scratch):
    """bench/cp437_utf8.c, the least a UTF-8 caller could cost, built here."""
    program = os.path.join(scratch, "cp437_utf8")
    subprocess.run(["cc", "-O2", "-o", program, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             "cp437_utf8.c")], check=True)
    return program


def time_copy(command, art):
    """Seconds from the first byte to the last that `command`, reading `art`
    on its standard input, writes to a socket read as fast as it gives: its
    start-up is no part of the figure, as the door's is not."""
    ours, reader = socket.socketpair()
    with open(art, "rb") as source:
        proc = subprocess.Popen(command, stdin=source, stdout=ours)
    ours.close()
    select.select([reader], [], [], 10)
    started = time.perf_counter()
    read_to_end(reader)
    spent = time.perf_counter() - started
    proc.wait()
    reader.close()
    return spent


def measure_throughput(terminal, label, watched=False):
    """The door against cat, and for a UTF-8 caller against the table program
    and iconv too, each run of them one after the other, so that all meet the
    same machine; each figure the best of its runs."""
    utf8 = terminal == UTF8_TERMINAL
    with tempfile.TemporaryDirectory() as scratch:
        write_door_sys(os.path.join(scratch, "DOOR.SYS"), minutes="60")
        copy_art(scratch)
        art = os.path.join(scratch, "Zendmenu.ans")
        colour_art(art)
        anchors = {"cat": ["cat"]}
        if utf8:
            anchors["table program"] = [build_table_program(scratch)]
            anchors["iconv"] = ["iconv", "-f", "CP437", "-t", "UTF-8"]
        load = Load()
        door_times = []
        anchor_times = {name: [] for name in anchors}
        for _ in range(THROUGHPUT_RUNS):
            proc, caller = start_door(scratch, PROGRAM, terminal)
            drain(caller)
            caller.send(b"\r")
            wait_for(caller, b"[Press a Key]")
            drain(caller)
            watcher = attach_watcher(scratch, proc) if watched else None
            caller.send(b"\r")
            select.select([caller], [], [], 10)
            started = time.perf_counter()
            sent = read_until_park(caller)
            door_times.append(time.perf_counter() - started)
            finish(proc, caller, watcher)
            for name, command in anchors.items():
                anchor_times[name].append(time_copy(command, art))
    door = min(door_times)
    best = {name: min(times) for name, times in anchor_times.items()}
    door_rate, cat_rate = ART_SIZE / door / 1e6, ART_SIZE / best["cat"] / 1e6
    # The rate counts the file's bytes; a UTF-8 caller receives more of them.
    label = watched_label(label, watched)
    # Both figures are machine-bound; their ratio carries from one machine to another.
    ratio = door_rate / cat_rate
    rows = [(f"4 MB screen file, {label}", f"{door_rate:.1f} MB/s ({door * 1000:.0f} ms, best of {THROUGHPUT_RUNS};"
             f" {sent / 1e6:.1f} MB sent)", "", None, load.text()),
            ("4 MB screen file, cat", f"{cat_rate:.1f} MB/s ({best['cat'] * 1000:.1f} ms, first byte to last)", "", None, ""),
            (f"door / cat, {label}", f"{ratio:.3f}", ">= 0.3", ratio >= 0.3, "")]
    if utf8:
        # A UTF-8 caller's colours are said in full: the door's time against
        # the bare translation's.
        table, iconv = best["table program"], best["iconv"]
        rows += [("4 MB screen file, table program", f"{table * 1000:.1f} ms (bench/cp437_utf8.c, CP437 to UTF-8)",
                  "", None, ""),
                 ("4 MB screen file, iconv", f"{iconv * 1000:.1f} ms (iconv -f CP437 -t UTF-8)", "", None, ""),
                 (f"door time / table program's, {label}",
                  f"{door / table:.2f} ({door * 1000:.1f} ms / {table * 1000:.1f} ms; {door / iconv:.2f} of iconv's)",
                  "<= 1.5", door / table <= 1.5, load.text())]
    return rows


def measure_startup(scratch):
    # Popen returns once the exec has happened (its error pipe closes on exec),
    # so timing from its return leaves out Python's fork; the spawn-inclusive
    # figure is shown beside it.
    load = Load()
    from_exec, from_spawn = [], []
    for _ in range(STARTS):
        door_end, caller = socket.socketpair()
        spawned = time.perf_counter()
        proc = subprocess.Popen([PROGRAM, "--socket", str(door_end.fileno()), "DOOR.SYS"], cwd=scratch,
                                pass_fds=(door_end.fileno(),), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        execed = time.perf_counter()
        door_end.close()
        if not select.select([caller], [], [], 10)[0] or not caller.recv(1):
            raise SystemExit("the door sent nothing")
        arrived = time.perf_counter()
        from_exec.append((arrived - execed) * 1000)
        from_spawn.append((arrived - spawned) * 1000)
        finish(proc, caller)
    median = statistics.median(from_exec)
    return [("start-up, exec to first byte", f"{median:.2f} ms median of {STARTS} "
             f"(max {max(from_exec):.2f}; with fork {statistics.median(from_spawn):.2f})",
             "< 3 ms", median < 3, load.text())]


def peak_rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def measure_session_memory(scratch):
    # A whole call: intro, credits, menu, a game with moves and its help
    # screen, quitting it, the menu's help, then credits and goodbye. The
    # peak is read before each key, as the door ends on the last one.
    proc, caller = start_door(scratch, PROGRAM)
    load = Load()
    to_menu(caller)
    keys = [b"P"] + [b"6", b"+", b"4", b"-", b"2", b"8"] * 10 + [b"I", b"\r", b"\r"]
    keys += [b"Q", b"Y", b"N", b"I", b"\r", b"\r", b"Q", b"\r", b"\r"]
    peak = 0
    for key in keys:
        if proc.poll() is not None:
            break
        try:
            peak = max(peak, peak_rss_kb(proc.pid))
        except OSError:
            break
        caller.send(key)
        drain(caller, 0.1)
    # The caller sees the hang-up a moment before the process is gone.
    try:
        ended = proc.wait(timeout=5) is not None
    except subprocess.TimeoutExpired:
        ended = False
    finish(proc, caller)
    how = "the door said goodbye" if ended else "the call was cut short"
    return [("one session, peak RSS", f"{peak / 1024:.2f} MB ({how})", "< 8 MB", peak < 8 * 1024, load.text())]


def measure_crowd(scratch):
    doors = []
    try:
        for _ in range(CROWD):
            doors.append(start_door(scratch, PROGRAM))
        for _, caller in doors:
            to_menu(caller)
        for _, caller in doors:
            drain(caller, 0.001)
        time.sleep(1)
        load = Load()
        before, started = sum(cpu_seconds(p.pid) for p, _ in doors), time.monotonic()
        woke = sum(wakeups(p.pid) for p, _ in doors)
        time.sleep(CROWD_SECONDS)
        used = sum(cpu_seconds(p.pid) for p, _ in doors) - before
        woke = sum(wakeups(p.pid) for p, _ in doors) - woke
        wall = time.monotonic() - started
        alive = sum(1 for p, _ in doors if p.poll() is None)
        rss = sum(peak_rss_kb(p.pid) for p, _ in doors if p.poll() is None) / 1024
    finally:
        for proc, caller in doors:
            finish(proc, caller)
    share = 100 * used / wall
    per_door = woke * 60 / wall / CROWD
    return [(f"{CROWD} doors at the menu, CPU", f"{share:.3f}% of a core in {wall:.0f} s ({alive} alive,"
             f" {rss:.0f} MB peak RSS summed)", "< 0.3%", share < 0.3, load.text()),
            (f"{CROWD} doors at the menu, wake-ups", f"{per_door:.2f} a minute each ({woke} in all)",
             "<= 1/min", per_door <= 1.05, "")]


LEAST_PROGRAM = r"""
#include <string.h>
#include <unistd.h>
int main(void) {
  char bytes[64];
  memset(bytes, 'x', sizeof bytes);
  for (;;) {
    sleep(1);
    if (write(1, bytes, sizeof bytes) != (ssize_t)sizeof bytes) return 0;
  }
}
"""


def build_least_program(scratch):
    source, program = os.path.join(scratch, "least.c"), os.path.join(scratch, "least")
    with open(source, "w") as f:
        f.write(LEAST_PROGRAM)
    subprocess.run(["cc", "-O2", "-o", program, source], check=True)
    return program


def read_all(sockets, seconds):
    """Reads each of `sockets` whenever it has bytes, for `seconds`, as
    terminals would; a socket that ends is read no more."""
    by_fd = {s.fileno(): s for s in sockets}
    poller = select.poll()
    for fd in by_fd:
        poller.register(fd, select.POLLIN)
    until = time.monotonic() + seconds
    while (left := until - time.monotonic()) > 0:
        for fd, _ in poller.poll(left * 1000):
            try:
                data = by_fd[fd].recv(65536)
            except OSError:
                data = b""
            if not data:
                poller.unregister(fd)


def start_games(scratch, count):
    """`count` doors, each with a game under way and its clocks drawn."""
    doors = []
    for _ in range(count):
        doors.append(start_door(scratch, PROGRAM))
    for _, caller in doors:
        to_menu(caller)
    for _, caller in doors:
        caller.send(b"P")
    # The scrambles are drawn at their pace, all at once.
    seen = {caller.fileno(): b"" for _, caller in doors}
    by_fd = {caller.fileno(): caller for _, caller in doors}
    deadline = time.monotonic() + 60
    while any(GAME_CLOCK not in text for text in seen.values()):
        left = deadline - time.monotonic()
        if left <= 0:
            raise SystemExit("a door in the crowd never showed its game")
        for fd in select.select([fd for fd, text in seen.items() if GAME_CLOCK not in text], [], [], left)[0]:
            data = by_fd[fd].recv(65536)
            if not data:
                raise SystemExit("a door in the crowd hung up before its game")
            seen[fd] = (seen[fd] + data)[-4096:]
    return doors


def strace_writes(pid, sockets, seconds):
    """Write calls of every kind the process makes in `seconds` (strace -c),
    the callers read meanwhile; None where strace cannot attach."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".strace") as out:
        tracer = subprocess.Popen(["strace", "-f", "-c", "-o", out.name, "-e",
                                   "trace=write,writev,pwrite64,pwritev,send,sendto,sendmsg,sendmmsg", "-p", str(pid)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        read_all(sockets, seconds)
        tracer.send_signal(2)
        # strace ends by the interrupt's status; whether it was attached is
        # what it said on the way.
        if "attached" not in tracer.communicate(timeout=10)[1].decode(errors="replace"):
            return None
        calls = 0
        for line in out.read().splitlines():
            fields = line.split()
            # "% time  seconds  usecs/call  calls  [errors]  syscall"
            if len(fields) >= 5 and fields[-1] != "total" and fields[3].isdigit():
                calls += int(fields[3])
        return calls


def measure_crowd_in_game(scratch):
    least = build_least_program(scratch)
    doors, copies = [], []
    try:
        doors = start_games(scratch, CROWD)
        for _ in range(CROWD):
            ours, theirs = socket.socketpair()
            copies.append((subprocess.Popen([least], stdout=ours, stdin=subprocess.DEVNULL,
                                            start_new_session=True), theirs))
            ours.close()
        sockets = [caller for _, caller in doors] + [reader for _, reader in copies]
        read_all(sockets, 2)
        load = Load()
        door_before = sum(cpu_seconds(p.pid) for p, _ in doors)
        least_before = sum(cpu_seconds(p.pid) for p, _ in copies)
        started = time.monotonic()
        read_all(sockets, CROWD_GAME_SECONDS)
        door_used = sum(cpu_seconds(p.pid) for p, _ in doors) - door_before
        least_used = sum(cpu_seconds(p.pid) for p, _ in copies) - least_before
        wall = time.monotonic() - started
        alive = sum(1 for p, _ in doors if p.poll() is None)
        traced = strace_writes(doors[0][0].pid, sockets, STRACE_SECONDS)
    finally:
        for proc, caller in doors:
            finish(proc, caller)
        for proc, reader in copies:
            proc.kill()
            proc.wait()
            reader.close()
    ratio = door_used / least_used if least_used > 0 else float("inf")
    rows = [(f"{CROWD} doors in a game, CPU", f"{100 * door_used / wall:.3f}% of a core in {wall:.0f} s ({alive} alive)",
             "", None, load.text()),
            (f"{CROWD} least programs, CPU", f"{100 * least_used / wall:.3f}% of a core (a wake and 64 bytes a second)",
             "", None, ""),
            ("crowd in a game / least programs", f"{ratio:.2f}", "<= 4", ratio <= 4, "")]
    if traced is None:
        rows.append(("one door in a game, writes (strace)", "strace could not attach", "<= 1/s", None, ""))
    else:
        per_second = traced / STRACE_SECONDS
        rows.append(("one door in a game, writes (strace)", f"{per_second:.2f} a second ({traced} in {STRACE_SECONDS:.0f} s)",
                     "<= 1/s", per_second <= 1.05, ""))
    return rows


def main():
    with tempfile.TemporaryDirectory() as scratch:
        write_door_sys(os.path.join(scratch, "DOOR.SYS"), minutes="60")
        copy_art(scratch)
        # Each row's figures, in the order they are printed.
        measures = {
            "startup": lambda: measure_startup(scratch),
            "keys": lambda: measure_keys(scratch),
            "memory": lambda: measure_session_memory(scratch),
            "throughput": lambda: (measure_throughput(CP437_TERMINAL, "CP437 caller")
                                   + measure_throughput(UTF8_TERMINAL, "UTF-8 caller")),
            "crowd": lambda: measure_crowd(scratch),
            "crowd-game": lambda: measure_crowd_in_game(scratch),
            "idle": lambda: measure_idle(scratch),
            "idle-game": lambda: measure_idle_in_game(scratch),
            # The same with a sysop watching from another terminal.
            "watched": lambda: (measure_keys(scratch, watched=True)
                                + measure_throughput(CP437_TERMINAL, "CP437 caller", watched=True)
                                + measure_idle(scratch, watched=True)
                                + measure_idle_in_game(scratch, watched=True)),
        }
        if ONLY - measures.keys():
            raise SystemExit(f"--only: no row {', '.join(sorted(ONLY - measures.keys()))}"
                             f" (rows: {' '.join(measures)})")
        rows = [row for name, measure in measures.items() if not ONLY or name in ONLY for row in measure()]
    print(f"\n{PROGRAM} on {os.cpu_count()} cores\n")
    print(f"{'figure':40} {'measured':58} {'target':12} {'':5} machine meanwhile")
    for name, measured, target, met, load in rows:
        verdict = "" if met is None else ("ok" if met else "MISS")
        print(f"{name:40} {measured:58} {target:12} {verdict:5} {load}")
    sys.exit(0 if all(met is not False for *_, met, _ in rows) else 1)


if __name__ == "__main__":
    main()
