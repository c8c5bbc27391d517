"""A whole game as an ANSI caller plays it over a socket: the board and clocks
on screen, moves that change exactly their squares, quitting, and a game won
by undoing the scramble read back from the caller's own screen updates."""

import os
import re
import socket
import sys
import tempfile
from collections import deque

from pty_door import Caller, PtyDoor, check, copy_art, run_tests, write_door_sys

PROGRAM = os.path.abspath(sys.argv[1])

# Top-left cell of each square, 1..16.
SQUARE = {k: ((2, 6, 11, 15)[(k - 1) // 4], (2, 12, 23, 33)[(k - 1) % 4]) for k in range(1, 17)}
AT = {pos: k for k, pos in SQUARE.items()}
BASE = {1: 1, 2: 3, 3: 9, 4: 11}


def signature(kind, index, plus):
    """The squares a move redraws, in its order."""
    if kind == "V":
        order = [index, index + 4, index + 8, index + 12]
        return tuple(order if plus else order[::-1])
    if kind == "H":
        f = 4 * index - 3
        order = [f, f + 1, f + 2, f + 3]
        return tuple(order[::-1] if plus else order)
    t = BASE[index]
    return (t, t + 4, t + 5, t + 1) if plus else (t, t + 1, t + 5, t + 4)


MOVES = {signature(k, i, p): (k, i, p) for k in "VHB" for i in range(1, 5) for p in (True, False)}

# Where "2", "4", "6", "8" take the selection.
NAVIGATION = {
    "V1": "B1 V4 V2 B3", "V2": "B1 V1 V3 B4", "V3": "B2 V2 V4 H4", "V4": "B2 V3 H1 H4",
    "H1": "H2 V4 V4 H4", "H2": "H3 V4 V4 H1", "H3": "H4 B2 B2 H2", "H4": "H1 B4 B4 H3",
    "B1": "B3 B2 B2 V1", "B2": "B4 B1 H3 V3", "B3": "B1 B4 B4 B1", "B4": "B2 B3 H4 B2",
}

DRAW = re.compile(rb"\x1b\[(\d+);(\d+)H\xdb{9}")


def drawn_squares(data):
    return [AT[(int(r), int(c))] for r, c in DRAW.findall(data) if (int(r), int(c)) in AT]


def route(start, goal):
    paths = {start: ""}
    todo = deque([start])
    while todo:
        at = todo.popleft()
        for key, nxt in zip("2468", NAVIGATION[at].split()):
            if nxt not in paths:
                paths[nxt] = paths[at] + key
                todo.append(nxt)
    return paths[goal]


def board_colours(caller):
    """Each square's colour as the caller's screen shows it."""
    colours = {}
    for k, (row, col) in SQUARE.items():
        cell = caller.screen.buffer[row - 1][col - 1]
        check(cell.data == "\xdb", f"square {k} not drawn: {cell}")
        colours[k] = (cell.fg, cell.bold)
    return colours


def leave(door, caller):
    """From the menu: quit, the credits, the goodbye, and the door ends."""
    caller.send(b"q")
    check(caller.wait_for("SysOp Tess Sysop"), "no credits on the way out:\n" + caller.text() + repr(caller.raw[-200:]))
    caller.quiet()
    caller.send(b" ")
    check(caller.wait_for("The Zendral II"), "no goodbye")
    caller.quiet()
    caller.send(b" ")
    check(door.finish(timeout=5) == 0, "exit code")


def start_game(scratch):
    copy_art(scratch)
    write_door_sys(os.path.join(scratch, "DOOR.SYS"), minutes="60")
    door_end, caller_sock = socket.socketpair()
    door = PtyDoor(PROGRAM, ["--socket", str(door_end.fileno()), "DOOR.SYS"], cwd=scratch,
                   pass_fds=(door_end.fileno(),))
    door_end.close()
    caller = Caller(caller_sock.fileno())
    check(caller.wait_for("[Press a Key]"), "no intro")
    caller.quiet()
    caller.send(b" ")
    check(caller.wait_for("Brought to you courtesy of"), "no credits")
    caller.quiet()
    caller.send(b" ")
    caller.quiet(0.2)
    start = len(caller.raw)
    caller.send(b"p")
    # The game is under way once the start-time clock is drawn.
    check(caller.wait_for(":"), "no game screen")
    while b"\x1b[20;17H" not in caller.raw[start:]:
        caller.pump(0.1)
    caller.quiet(0.2)
    game = caller.raw[start:caller.raw.index(b"\x1b[20;17H", start)]
    squares = drawn_squares(game)
    check(squares[:16] == list(range(1, 17)), f"board not drawn square by square: {squares[:16]}")
    scramble = []
    for i in range(16, len(squares), 4):
        move = MOVES.get(tuple(squares[i:i + 4]))
        check(move is not None, f"not a move: {squares[i:i + 4]}")
        scramble.append(move)
    return door, caller, caller_sock, scramble


def test_board_clocks_a_move_and_quitting():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, caller_sock, scramble = start_game(scratch)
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
            check(clock[69:77] == " 0:00:00", f"elapsed {clock[69:77]!r}")

            # "+" on the first selection, column 1: it moves up by one.
            before = len(caller.raw)
            caller.send(b"+")
            caller.quiet(0.2)
            check(drawn_squares(caller.raw[before:]) == [1, 5, 9, 13], "column 1 not redrawn in order")
            after = board_colours(caller)
            expected = dict(colours)
            expected.update({1: colours[5], 5: colours[9], 9: colours[13], 13: colours[1]})
            check(after == expected, "the move changed the wrong squares")

            caller.send(b"Q")
            check(caller.wait_for("Quit Game? [y/N]"), "no quit question")
            caller.send(b"Y")
            check(caller.wait_for("View HiScores? [Y/n]"), "no best-times offer")
            caller.send(b"N")
            caller.quiet(0.3)
            check((caller.screen.cursor.y, caller.screen.cursor.x) == (16, 46), "not back at the menu")
            leave(door, caller)
        finally:
            caller_sock.close()
            door.close()


def test_undoing_the_scramble_wins_the_game():
    with tempfile.TemporaryDirectory() as scratch:
        door, caller, caller_sock, scramble = start_game(scratch)
        try:
            keys, at = "", "V1"
            for kind, index, plus in reversed(scramble):
                goal = f"{kind}{index}"
                keys += route(at, goal) + ("-" if plus else "+")
                at = goal
            caller.send(keys.encode())
            check(caller.wait_for("Play Again? [Y/n]", timeout=30), "no win after the undo:\n" + caller.text())
            colours = board_colours(caller)
            for t in BASE.values():
                check(colours[t] == colours[t + 1] == colours[t + 4] == colours[t + 5], "board not solved")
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
            check(caller.wait_for("[Press a Key]"), "no key prompt")
            caller.quiet()
            caller.send(b" ")
            caller.quiet(0.3)
            leave(door, caller)
            print(f"     (won by undoing {len(scramble)} scramble moves with {len(keys)} keys)")
        finally:
            caller_sock.close()
            door.close()


run_tests([test_board_clocks_a_move_and_quitting, test_undoing_the_scramble_wins_the_game])
