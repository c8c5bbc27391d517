"""Today's callers against the door on a socket: a UTF-8 terminal found out by
asking it, a CP437 terminal, one that never answers, a BBS in between that
translates the door's CP437 to UTF-8, and an xterm-style terminal that does
not home on clear screen. Each must see what a BBS terminal in CP437 sees; a
UTF-8 terminal, whatever its own colours, sees every cell in the door's.
Keys the door has no use for type nothing, and keys flooding in while the
terminal is asked leave the door idle soon after."""

import os
import re
import sys
import tempfile
import time

from play_helpers import leave, socket_caller, to_menu
from pty_door import (GAME, MENU, MENU_LAST_ROW, PRESS_KEY, PROBE, PROBE_ERASE, Caller, check, copy_art, drawn,
                      menu_drawn, render, run_tests, socket_door, write_door_sys)

PROGRAM = os.path.abspath(sys.argv[1])
TICKS = os.sysconf("SC_CLK_TCK")

# A whole call: (key sent, text that shows the screen, where the cursor parks).
CALL = [
    ("intro", None, "[Press a Key]", PRESS_KEY),
    ("credits", b" ", "Brought to you courtesy of", PRESS_KEY),
    ("menu", b" ", MENU_LAST_ROW, MENU),
    ("best times", b"h", "[Press a Key]", PRESS_KEY),
    ("menu again", b" ", MENU_LAST_ROW, MENU),
    ("game", b"p", "Elapsed", GAME),
    ("quit question", b"q", "Quit Game? [y/N]", None),
    ("best-times offer", b"y", "View HiScores? [Y/n]", None),
    ("best times from the game", b"y", "[Press a Key]", PRESS_KEY),
    ("back at the menu", b" ", MENU_LAST_ROW, MENU),
    ("credits on the way out", b"q", "SysOp Tess Sysop", PRESS_KEY),
    ("goodbye", b" ", "The Zendral II", PRESS_KEY),
]


def call(caller_kind, on_screen=None, options=()):
    """A whole call by a caller of `caller_kind` (Caller's keywords), the door
    given `options`; returns each screen's rows. `on_screen(name, caller)` may
    look at each in turn."""
    shots = {}
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        write_door_sys(os.path.join(scratch, "DOOR.SYS"), minutes="60")
        started = time.monotonic()
        door, caller_sock = socket_door(PROGRAM, scratch,
                                        lambda fd: [*options, "--socket", str(fd), "DOOR.SYS"])
        caller = Caller(caller_sock.fileno(), **caller_kind)
        try:
            for name, key, text, park in CALL:
                if key:
                    caller.send(key)
                check(caller.until(lambda: drawn(caller, text, park)), f"{caller_kind}: no {name}:\n" + caller.text())
                if name == "intro":
                    shots["seconds to the intro"] = time.monotonic() - started
                shots[name] = list(caller.screen.display)
                if on_screen:
                    on_screen(name, caller)
            caller.send(b" ")
            check(door.finish(timeout=5) == 0, "exit code")
            shots["raw"] = caller.raw
            with open(os.path.join(scratch, "ZENDRAL.LOG")) as f:
                shots["log start"] = f.readline().split(": ", 1)[1].rstrip("\n")
        finally:
            caller_sock.close()
            door.close()
    return shots


def same_screens(got, want, who):
    for name, _, _, _ in CALL:
        for n, (a, b) in enumerate(zip(got[name], want[name]), start=1):
            if "Started" in a:
                continue  # the game's clocks tell the time of each call
            check(a == b, f"{who}, {name}, row {n}:\n got  {a!r}\n want {b!r}")


def explicit_colours(name, caller):
    """Every cell of a UTF-8 caller's screen, drawn or cleared, in a colour the
    door chose, never the terminal's default (a light theme's black on white)."""
    screen = caller.screen
    for y in range(screen.lines):
        for x in range(screen.columns):
            cell = screen.buffer[y][x]
            check(cell.fg != "default" and cell.bg != "default",
                  f"{name}, row {y + 1}, column {x + 1}: {cell.data!r} in {cell.fg} on {cell.bg}")


def bright_by_bold_alone(raw):
    """Colour changes after which the foreground is bright only by bold: bold
    on with a foreground of SGR 30-37 or the default, which terminals whose
    bold is a heavier font show dark."""
    bold, foreground, found = False, 39, []
    for match in re.finditer(rb"\x1b\[([0-9;]*)m", raw):
        for p in (match.group(1).split(b";") or [b""]):
            n = int(p or b"0")
            if n == 0:
                bold, foreground = False, 39
            elif n in (1, 22):
                bold = n == 1
            elif 30 <= n <= 39 or 90 <= n <= 97:
                foreground = n
        if bold and (30 <= foreground <= 39):
            found.append(match.group(0))
    return found


def test_utf8_cp437_and_translated_callers_see_the_same_screens():
    cp437 = call({})
    check(cp437["raw"].startswith(PROBE + PROBE_ERASE), "the terminal was not asked")
    check("\u2588" in "".join(cp437["intro"]) and "\u2550" in "".join(cp437["menu"]), "no blocks or boxes")
    check(b"\xe2\x96\x88" not in cp437["raw"][len(PROBE):], "UTF-8 sent to a CP437 terminal")

    utf8 = call({"utf8": True}, explicit_colours)
    same_screens(utf8, cp437, "UTF-8 terminal")
    bold_only = bright_by_bold_alone(utf8["raw"])
    check(not bold_only, f"bright by bold alone for a UTF-8 caller: {bold_only[:5]}")
    check(bright_by_bold_alone(cp437["raw"]), "a CP437 caller no longer gets the screens' own colours")
    check(b"\xe2\x96\x88" in utf8["raw"] and b"\xdb" not in utf8["raw"], "blocks not sent as UTF-8")
    check("\ufffd" not in "".join(row for name, *_ in CALL for row in utf8[name]), "stray bytes on the UTF-8 screen")

    # A BBS that turns the door's bytes into UTF-8 itself makes the probe three
    # columns wide, so the door sends CP437 and the BBS's translation is right.
    translated = call({"translates": True})
    same_screens(translated, cp437, "translating BBS")
    check(b"\xe2\x96\x88" not in translated["raw"][len(PROBE):], "UTF-8 sent through a translating BBS")

    # Asked to, the door sends full colours to the CP437 side of such a BBS too.
    explicit = call({"translates": True}, explicit_colours, ["--colours", "explicit"])
    same_screens(explicit, cp437, "translating BBS, full colours")
    check(not bright_by_bold_alone(explicit["raw"]), "bright by bold alone with --colours explicit")

    # The call log says which each got.
    for shots, charset in ((cp437, "CP437"), (utf8, "UTF-8"), (translated, "CP437")):
        want = f"start; caller Ada Lovelace; line socket; ANSI, {charset}; 60 minutes"
        check(shots["log start"] == want, f"log: {shots['log start']!r}, not {want!r}")


def test_a_terminal_that_never_answers_gets_cp437_within_two_seconds():
    silent = call({"answers": False})
    check(silent["seconds to the intro"] < 2.0, f"intro after {silent['seconds to the intro']:.2f} s")
    check(b"\xdb" in silent["raw"] and b"\xe2\x96\x88" not in silent["raw"][len(PROBE):], "not CP437")


def test_a_terminal_that_does_not_home_on_clear_screen_shows_every_screen_in_place():
    def like_a_bbs_terminal(name, caller):
        want = render(caller.raw).display
        for n in range(1, 24):
            check(caller.row(n) == want[n - 1],
                  f"{name}, row {n}:\n xterm-style  {caller.row(n)!r}\n BBS terminal {want[n - 1]!r}")

    call({"homes": False}, like_a_bbs_terminal)


def test_keys_and_reports_the_door_has_no_use_for_type_nothing_in_a_chat():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, caller_sock = socket_caller(PROGRAM, scratch)
        try:
            to_menu(caller)
            door.send(b"\x1bc")  # the sysop's Alt-C
            check(caller.wait_for("this is the Sysop."), "no chat:\n" + caller.text())
            row, column = caller.screen.cursor.y + 1, caller.screen.cursor.x + 1
            before = caller.row(row)
            # PageDown, Insert, F12, F5, Home, a focus report, X10, SGR and
            # urxvt mouse reports, and "ok" pasted between its markers.
            for keys in (b"\x1b[6~", b"\x1b[2~", b"\x1b[24~", b"\x1b[15~", b"\x1bOH", b"\x1b[I", b"\x1b[M #+",
                         b"\x1b[<0;43;12M", b"\x1b[<0;43;12m", b"\x1b[32;43;12M", b"\x1b[200~ok\x1b[201~"):
                caller.send(keys)
            want = before[:column - 1] + "ok" + before[column + 1:]
            check(caller.until(lambda: "ok" in caller.row(row), 5), "the pasted text not shown:\n" + caller.text())
            check(caller.row(row) == want, f"the chat line reads {caller.row(row)!r}, not {want!r}")
            door.send(b"\x1b")  # the sysop's ESC ends the chat
            menu_drawn(caller, "the chat")
            leave(door, caller)
        finally:
            caller_sock.close()
            door.close()


def cpu_seconds(pid):
    """User and system CPU of `pid` so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def test_keys_flooding_in_while_the_terminal_is_asked_leave_the_door_idle():
    with tempfile.TemporaryDirectory() as scratch:
        copy_art(scratch)
        write_door_sys(os.path.join(scratch, "DOOR.SYS"), minutes="60")
        door, caller_sock = socket_door(PROGRAM, scratch)
        caller = Caller(caller_sock.fileno(), utf8=True, answers=False)
        try:
            check(caller.until(lambda: PROBE in caller.raw), "the terminal was not asked")
            # A UTF-8 terminal slow to answer, with keys pouring in for 0.6 s
            # meanwhile, a few at a time as a pasted text or a stuck key sends
            # them; the answer comes once the flood has been read.
            flood, sent = b"x" * 240, 0
            end = time.monotonic() + 0.6
            while time.monotonic() < end:
                caller.send(flood)
                sent += len(flood)
                time.sleep(0.0001)
            flood_end = time.monotonic()
            caller.pump(0.1)
            caller.send(b"\x1b[3;2R")
            # Idle within 3 s of the flood: the CPU time stops growing.
            samples = []
            while time.monotonic() < flood_end + 4:
                caller.pump(0.05)
                samples.append((time.monotonic() - flood_end, cpu_seconds(door.proc.pid)))
            busy_until = max((t for (t, c), (_, before) in zip(samples[1:], samples) if c > before), default=0)
            print(f"     ({sent} bytes in 0.6 s; the door's CPU last grew {busy_until:.2f} s after the flood, "
                  f"{samples[-1][1]:.2f} s in all)")
            check(busy_until < 3, f"the door was still busy {busy_until:.2f} s after the flood")
            menu_drawn(caller, "the flood")
            check(b"\xe2\x96\x88" in caller.raw, "the terminal's answer was lost: no UTF-8")
            leave(door, caller)
        finally:
            caller_sock.close()
            door.close()


if __name__ == "__main__":
    run_tests([
        test_utf8_cp437_and_translated_callers_see_the_same_screens,
        test_a_terminal_that_never_answers_gets_cp437_within_two_seconds,
        test_a_terminal_that_does_not_home_on_clear_screen_shows_every_screen_in_place,
        test_keys_and_reports_the_door_has_no_use_for_type_nothing_in_a_chat,
        test_keys_flooding_in_while_the_terminal_is_asked_leave_the_door_idle,
    ])
