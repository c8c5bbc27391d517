"""Playing the door as a caller on a socket: the board's geometry, the moves
read back from the squares the door redraws, the way around the selection
map, starting a game and leaving the door."""

import os
import re
from collections import deque

from pty_door import PRESS_KEY, Caller, check, copy_art, drawn, menu_drawn, socket_door, write_door_sys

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


def wait_drawn(caller, since, count, timeout=10.0):
    """Reads until `count` squares have been drawn after offset `since` in the
    caller's raw bytes; the squares drawn."""
    caller.until(lambda: len(drawn_squares(caller.raw[since:])) >= count, timeout)
    return drawn_squares(caller.raw[since:])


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
        check(cell.data == "\u2588", f"square {k} not drawn: {cell}")
        colours[k] = (cell.fg, cell.bold)
    return colours


def quit_game(caller):
    """From a game: quit, decline the best times, and back at the menu."""
    caller.send(b"Q")
    check(caller.wait_for("Quit Game? [y/N]"), "no quit question")
    caller.send(b"Y")
    check(caller.wait_for("View HiScores? [Y/n]"), "no best-times offer")
    caller.send(b"N")
    menu_drawn(caller)


def press_a_key(caller, cue, what):
    """Waits for a screen that shows `cue` and then asks for a key: drawn in
    full once "[Press a Key]" stands at the bottom with the cursor after it.
    A key sent before that may be read by the screen still going out."""
    check(caller.until(lambda: drawn(caller, cue, PRESS_KEY)), f"no {what} asking for a key:\n" + caller.text())


def leave(door, caller):
    """From the menu: quit, the credits, the goodbye, and the door ends."""
    caller.send(b"q")
    press_a_key(caller, "SysOp Tess Sysop", "credits on the way out")
    caller.send(b" ")
    press_a_key(caller, "The Zendral II", "goodbye")
    caller.send(b" ")
    check(door.finish(timeout=5) == 0, "exit code")


def to_menu(caller):
    """From the door's start: past the intro and the credits to the menu, drawn in full."""
    press_a_key(caller, "[Press a Key]", "intro")
    caller.send(b" ")
    press_a_key(caller, "Brought to you courtesy of", "credits")
    caller.send(b" ")
    menu_drawn(caller)


def socket_caller(program, scratch, make_args=None):
    """Opens the door in `scratch` (the shipped screens, a DOOR.SYS of 60
    minutes) for a socket caller, `make_args` as socket_door takes it;
    returns the door, the caller and its socket."""
    copy_art(scratch)
    write_door_sys(os.path.join(scratch, "DOOR.SYS"), minutes="60")
    door, caller_sock = socket_door(program, scratch, make_args)
    return door, Caller(caller_sock.fileno()), caller_sock


def open_game(program, scratch):
    """Opens the door for a socket caller and starts a game; returns the door,
    the caller, its socket and where in the caller's raw bytes the game began,
    once the game waits for a key."""
    door, caller, caller_sock = socket_caller(program, scratch)
    to_menu(caller)
    return door, caller, caller_sock, play(caller)


def play(caller):
    """From the menu, drawn in full: starts a game and waits until it waits
    for a key; returns where in the caller's raw bytes the game began."""
    start = len(caller.raw)
    caller.send(b"p")
    check(caller.until(lambda: game_waits(caller, start)), "no game under way:\n" + caller.text())
    return start


def game_waits(caller, start):
    """Whether the game begun at `start` waits for a key: the start-time
    clock drawn after the scramble, then the selection's first mark."""
    clock = caller.raw.find(b"\x1b[20;17H", start)
    return clock >= 0 and caller.raw.find(b"\x1b[10;47H", clock) >= 0


def read_scramble(caller, start):
    """The scramble read back from the redraws after `start`, as (move, time
    its first square arrived) pairs."""
    return [(move, caller.arrived(offset)) for move, offset in scramble_moves(caller.raw, start)]


def scramble_moves(raw, start):
    """The scramble read back from the redraws in `raw` (the door's CP437
    bytes) after offset `start`, as (move, offset of its first square) pairs."""
    end = raw.index(b"\x1b[20;17H", start)
    found = [(AT[(int(m[1]), int(m[2]))], m.start()) for m in DRAW.finditer(raw, start, end)
             if (int(m[1]), int(m[2])) in AT]
    squares = [k for k, _ in found]
    check(squares[:16] == list(range(1, 17)), f"board not drawn square by square: {squares[:16]}")
    scramble = []
    for i in range(16, len(squares), 4):
        move = MOVES.get(tuple(squares[i:i + 4]))
        check(move is not None, f"not a move: {squares[i:i + 4]}")
        scramble.append((move, found[i][1]))
    return scramble


def undo_keys(scramble):
    """The keys that undo `scramble` move by move from the selection's start."""
    keys, at = "", "V1"
    for kind, index, plus in reversed(scramble):
        goal = f"{kind}{index}"
        keys += route(at, goal) + ("-" if plus else "+")
        at = goal
    return keys


def win_game(caller, scramble):
    """Undoes `scramble` and checks that the game is won with every quadrant
    one colour; returns the keys sent."""
    keys = undo_keys(scramble)
    caller.send(keys.encode())
    check(caller.wait_for("Play Again? [Y/n]", timeout=30), "no win after the undo:\n" + caller.text())
    colours = board_colours(caller)
    for t in BASE.values():
        check(colours[t] == colours[t + 1] == colours[t + 4] == colours[t + 5], "board not solved")
    return keys


def win_game_timed(caller, scramble):
    """Wins as win_game does; returns the seconds between the winning move's
    last square reaching the caller and "Play Again?" reaching it."""
    since = len(caller.raw)
    win_game(caller, scramble)
    prompt = caller.raw.find(b"Play Again?", since)
    last = [m.start() for m in DRAW.finditer(caller.raw, since, prompt)]
    check(prompt >= 0 and last, "no winning move before the prompt")
    return caller.arrived(prompt) - caller.arrived(last[-1])


def start_game(program, scratch):
    """Opens the door for a socket caller and starts a game; returns the door,
    the caller, its socket and the scramble read back from the redraws."""
    door, caller, caller_sock, start = open_game(program, scratch)
    return door, caller, caller_sock, [move for move, _ in read_scramble(caller, start)]
