"""A whole game as an ANSI caller plays it over a socket: the board and clocks
on screen, moves that change exactly their squares, quitting, and a game won
by undoing the scramble read back from the caller's own screen updates."""

import os
import re
import sys
import tempfile
import time

from play_helpers import (NAVIGATION, board_colours, drawn_squares, leave, open_game, play, quit_game, read_scramble,
                          socket_caller, start_game, to_menu, wait_drawn, win_game)
from pty_door import GAME, PRESS_KEY, check, menu_drawn, run_tests

PROGRAM = os.path.abspath(sys.argv[1])


def seconds_of(text):
    """A clock's " h:mm:ss" (any separators) in seconds."""
    hours, minutes, seconds = (int(part) for part in re.findall(r"\d+", text))
    return hours * 3600 + minutes * 60 + seconds


def test_board_clocks_a_move_and_quitting():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, caller_sock, scramble = start_game(PROGRAM, scratch)
        try:
            check(scramble, "no scramble")
            colours = board_colours(caller)
            counts = {}
            for colour in colours.values():
                counts[colour] = counts.get(colour, 0) + 1
            check(sorted(counts.values()) == [4, 4, 4, 4], f"not four colours of four: {counts}")
            clock = caller.row(20)
            for col in (17, 45, 70):
                check(re.fullmatch(r"[ \d]\d.\d\d.\d\d", clock[col - 1:col + 7]), f"clock at {col}: {clock!r}")
            # The clocks run, however long the machine took to get here: the
            # elapsed clock is the time now less the starting time, as the
            # door's own clocks show them (a tick-second is a little short of
            # a second, and the two may straddle a redraw: one second either way).
            start, now, elapsed = (seconds_of(clock[col - 1:col + 7]) for col in (17, 45, 70))
            check(abs(elapsed - (now - start) % 86400) <= 1, f"elapsed against the clocks: {clock!r}")

            # "+" on the first selection, column 1: it moves up by one.
            before = len(caller.raw)
            caller.send(b"+")
            check(wait_drawn(caller, before, 4) == [1, 5, 9, 13], "column 1 not redrawn in order")
            after = board_colours(caller)
            expected = dict(colours)
            expected.update({1: colours[5], 5: colours[9], 9: colours[13], 13: colours[1]})
            check(after == expected, "the move changed the wrong squares")

            quit_game(caller)
            leave(door, caller)
        finally:
            caller_sock.close()
            door.close()


def test_undoing_the_scramble_wins_the_game():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, caller_sock, scramble = start_game(PROGRAM, scratch)
        try:
            keys = win_game(caller, scramble)
            caller.send(b"n")
            check(caller.wait_for("View HiScores? [Y/n]"), "no best-times offer")
            caller.send(b"y")
            # The win is on the list, in the data file and on the screen.
            check(caller.wait_for("Best Times"), "no best-times screen:\n" + caller.text())
            check(caller.wait_for("Ada Lovelace"), "the winner is not listed:\n" + caller.text())
            with open(os.path.join(scratch, "ZENDRAL.DAT"), "rb") as f:
                lines = f.read().split(b"\r\n")
            check(lines[0] == b"Ada Lovelace" and len(lines) == 21, f"data file: {lines[:4]}")
            check(re.fullmatch(rb"[ \d]\d:\d\d:\d\d", lines[1]) is not None, f"time {lines[1]!r}")
            check(lines[2:4] == [b"Mr. NoBody", b"99:59:59"], f"data file: {lines[:4]}")
            check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "no key prompt")
            caller.send(b" ")
            menu_drawn(caller, "the best times")
            leave(door, caller)
            print(f"     (won by undoing {len(scramble)} scramble moves with {len(keys)} keys)")
        finally:
            caller_sock.close()
            door.close()


def test_the_scramble_arrives_at_a_pace_the_caller_can_follow():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, caller_sock, start = open_game(PROGRAM, scratch)
        try:
            scramble = read_scramble(caller, start)
            times = [at for _, at in scramble]
            # At most 42 redraws: past that, the first moves come in one.
            paced = times[max(0, len(times) - 42):]
            gaps = sorted(1000 * (b - a) for a, b in zip(paced, paced[1:]))
            took = times[-1] - times[0]
            print(f"     ({len(times)} moves in {took:.2f} s; gaps from {gaps[0] if gaps else 0:.0f} "
                  f"to {gaps[-1] if gaps else 0:.0f} ms)")
            # The total and the largest gap allow for a loaded machine, which
            # delays some reads; the median holds the pace itself.
            check(took < 4.0, f"the scramble took {took:.2f} s")
            if gaps:
                median = gaps[len(gaps) // 2]
                check(40 <= median <= 80, f"median gap {median:.0f} ms: {gaps}")
                check(gaps[-1] <= 400, f"a gap of {gaps[-1]:.0f} ms: {gaps}")
            # The game waits for a key once the elapsed clock is drawn.
            check(caller.wait_for("Elapsed", park=GAME), "the game does not wait for a key")
            quit_game(caller)
            leave(door, caller)
        finally:
            caller_sock.close()
            door.close()


# A redraw of the time now and the elapsed time, each as hours, minutes, seconds.
CLOCK_REDRAW = re.compile(rb"\x1b\[20;45H([ \d]\d)\x1b\[20;48H(\d\d)\x1b\[20;51H(\d\d)"
                          rb"\x1b\[20;70H([ \d]\d)\x1b\[20;73H(\d\d)\x1b\[20;76H(\d\d)")


def test_the_clocks_run_while_the_game_waits_for_a_key():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, caller_sock, scramble = start_game(PROGRAM, scratch)
        try:
            # Row 20 watched for 4.5 s with no key sent: each redraw of the
            # time now and the elapsed time, read from the bytes, and when it came.
            idle_from = len(caller.raw)
            first = (caller.row(20)[44:52], caller.row(20)[69:77])
            end = time.monotonic() + 4.5
            while time.monotonic() < end:
                caller.pump(0.02)
            wall = time.time() - time.monotonic()
            redraws = [(wall + caller.arrived(m.start()), b":".join(m.group(1, 2, 3)).decode(),
                        b":".join(m.group(4, 5, 6)).decode())
                       for m in CLOCK_REDRAW.finditer(caller.raw, idle_from)]
            shown = [first] + [(now, elapsed) for _, now, elapsed in redraws]
            seconds = [int(e[-2:]) + 60 * int(e[-5:-3]) for _, e in shown]
            check(len(redraws) >= 3, f"the clocks were redrawn {len(redraws)} times in 4.5 s: {shown}")
            check(all(b - a == 1 for a, b in zip(seconds, seconds[1:])),
                  f"the elapsed clock does not count one a second: {[e for _, e in shown]}")
            check(len({now for now, _ in shown}) == len(shown), f"the time now stood still: {shown}")
            # Each redraw lands as the wall clock's second begins, and shows it.
            late = sorted(at % 1 for at, _, _ in redraws)
            check(late[len(late) // 2] < 0.25, f"redraws arrive late in the second: {late}")
            for at, now, _ in redraws:
                check(now in (time.strftime("%H:%M:%S", time.localtime(at - lag)) for lag in (0, 1)),
                      f"the time now reads {now} at {time.strftime('%H:%M:%S', time.localtime(at))}")
            rows = {int(r) for r in re.findall(rb"\x1b\[(\d+);\d+H", caller.raw[idle_from:])}
            check(rows == {20}, f"rows redrawn while waiting: {sorted(rows)}")

            quit_game(caller)
            leave(door, caller)
        finally:
            caller_sock.close()
            door.close()


# Where the selection mark of each selection stands on the game screen.
MARK = {**{f"V{n + 1}": (10, 47 + 2 * n) for n in range(4)},
        **{f"H{n + 1}": (10 + 2 * n, 57) for n in range(4)},
        "B1": (13, 49), "B2": (13, 52), "B3": (15, 49), "B4": (15, 52)}


def marked(caller):
    """The selections whose mark is lit (bright red; an erased one is black) on the caller's screen."""
    cells = {name: caller.screen.buffer[row - 1][col - 1] for name, (row, col) in MARK.items()}
    return [name for name, cell in cells.items() if cell.data == "\u2588" and cell.fg == "red"]


def test_caller_arrow_keys_move_the_selection_as_the_digits_do():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, caller_sock, scramble = start_game(PROGRAM, scratch)
        try:
            check(caller.until(lambda: marked(caller) == ["V1"]), f"the game does not open on V1: {marked(caller)}")
            at = "V1"
            # Each arrow in both forms a terminal sends, the cursor-key form
            # (ESC [) and the application-keypad form (ESC O).
            for prefix in (b"\x1b[", b"\x1bO"):
                for final, digit in ((b"A", "8"), (b"B", "2"), (b"D", "4"), (b"C", "6")):
                    goal = NAVIGATION[at].split()["2468".index(digit)]
                    caller.send(prefix + final)
                    check(caller.until(lambda: marked(caller) == [goal], 5),
                          f"{prefix + final!r} from {at}: marks {marked(caller)}, "
                                                    f"not {goal} as {digit} leads")
                    at = goal
            quit_game(caller)
            leave(door, caller)
        finally:
            caller_sock.close()
            door.close()


# What a terminal sends for keys the game has no use for, and mouse reports:
# PageDown, Insert, F12, F5, an X10 report (its raw bytes "6" and "+", a
# move's keys) and an SGR press and release.
UNUSED_KEYS = [b"\x1b[6~", b"\x1b[2~", b"\x1b[24~", b"\x1b[15~", b"\x1b[M 6+", b"\x1b[<0;43;12M",
               b"\x1b[<0;43;12m"]


def test_other_keys_and_mouse_reports_move_nothing():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, caller_sock = socket_caller(PROGRAM, scratch)
        try:
            to_menu(caller)
            # At the menu, an X10 report whose bytes are the menu's keys for
            # leaving, help and the best times; then "p" starts a game.
            caller.send(b"\x1b[MQIH")
            play(caller)
            check(caller.until(lambda: marked(caller) == ["V1"]), f"the game does not open on V1: {marked(caller)}")
            colours = board_colours(caller)
            since = len(caller.raw)
            for keys in UNUSED_KEYS:
                caller.send(keys)
            caller.send(b"6")  # then a key that moves the selection, to V2
            check(caller.until(lambda: marked(caller) == ["V2"], 5), f"marks {marked(caller)}, not V2 alone")
            check(board_colours(caller) == colours and not drawn_squares(caller.raw[since:]), "the board moved")
            # The selection mark was taken from V1 and put on V2, and nothing else.
            located = [(int(r), int(c)) for r, c in re.findall(rb"\x1b\[(\d+);(\d+)H", caller.raw[since:])]
            touched = [name for at in located for name, mark in MARK.items() if mark == at]
            check(touched == ["V1", "V2"], f"selection marks redrawn: {touched}")
            quit_game(caller)
            leave(door, caller)
        finally:
            caller_sock.close()
            door.close()


run_tests([test_board_clocks_a_move_and_quitting, test_undoing_the_scramble_wins_the_game,
           test_the_scramble_arrives_at_a_pace_the_caller_can_follow,
           test_the_clocks_run_while_the_game_waits_for_a_key,
           test_caller_arrow_keys_move_the_selection_as_the_digits_do,
           test_other_keys_and_mouse_reports_move_nothing])
