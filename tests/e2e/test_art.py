"""The shipped screen files, read by pyte as a caller's terminal would read them:
they fit the door's window, use only the codes every BBS terminal knows, and
leave the places the door writes to itself free."""

import os
import re
import subprocess
import sys
import tempfile

import pyte

from pty_door import check, run_tests

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ART = os.path.join(ROOT, "art")
HINT = "Press S to Stop or P to Pause"
CSI = re.compile(r"\x1b\[([0-9;]*)([A-Za-z])")
SGR_ALLOWED = {0, 1, 5, 7, *range(30, 38), *range(40, 48)}


def read(name):
    with open(os.path.join(ART, name), "rb") as f:
        return f.read()


def check_codes(name, data, finals):
    """Only CR, LF and the CSI sequences with `finals` (SGR limited to what BBS
    terminals know); any other control byte would be taken as a command."""
    text = data.decode("cp437")
    for match in CSI.finditer(text):
        params, final = match.groups()
        check(final in finals, f"{name}: ESC[{params}{final} is not for this file")
        if final == "m":
            for p in filter(None, params.split(";")):
                check(int(p) in SGR_ALLOWED, f"{name}: SGR {p} is unknown to BBS terminals")
    rest = CSI.sub("", text)
    stray = sorted({ch for ch in rest if ord(ch) < 32 and ch not in "\r\n"})
    check(not stray, f"{name}: control bytes {[hex(ord(ch)) for ch in stray]}")


def show(name):
    """The file on a terminal taller than the door's window, after the door's
    hint line, so that anything past row 23 stays visible instead of scrolling."""
    screen = pyte.Screen(80, 40)
    stream = pyte.Stream(screen)
    stream.feed(HINT + "\r\n")
    stream.feed(read(name).decode("cp437"))
    return screen


def drawn(screen, row, col):
    cell = screen.buffer[row - 1][col - 1]
    return cell.data != " " or cell.bg != "default" or cell.reverse


def check_fits_window(name, screen):
    text = "\n".join(screen.display)
    check(HINT not in text, f"{name}: the door's hint line is not cleared")
    beyond = [(r, c) for r in range(1, 41) for c in range(1, 81)
              if drawn(screen, r, c) and (r > 23 or c == 80)]
    check(not beyond, f"{name}: drawn outside rows 1-23, columns 1-79: {beyond[:5]}")
    check(screen.cursor.y < 23, f"{name}: ends with the cursor on row {screen.cursor.y + 1}, "
                                "so the window would scroll")


def test_full_screens_fit_the_window_and_use_only_bbs_codes():
    for name in ("ZENINTRO.ANS", "Zendmenu.ans", "ZENDRAL.ANS"):
        data = read(name)
        check(data.startswith(b"\x1b[0m\x1b[2J"), f"{name} does not start with reset and clear")
        check_codes(name, data, "mHfABCDsuJK")
        check_fits_window(name, show(name))


def test_intro_leaves_row_23_to_the_door_and_names_the_game():
    screen = show("ZENINTRO.ANS")
    check(not any(drawn(screen, 23, c) for c in range(1, 81)), "row 23 is not empty")
    text = "\n".join(screen.display)
    for words in ("A colour puzzle", "Written by the Zendral team"):
        check(words in text, f"intro lacks {words!r}")


def test_menu_offers_the_four_keys_and_leaves_the_cursor_spot_free():
    screen = show("Zendmenu.ans")
    rows = screen.display
    for key, words in (("P", "Play"), ("I", "Instructions"), ("H", "best times"),
                       ("Q", "Quit")):
        check(any(f"[{key}]" in row and words in row for row in rows),
              f"menu has no [{key}] {words}")
    check(rows[16][:46].rstrip().endswith(":"), f"no prompt before column 47: {rows[16]!r}")
    taken = [c for c in range(47, 81) if drawn(screen, 17, c)]
    check(not taken, f"row 17 is drawn at columns {taken}, where the door reads the key")


def test_help_is_plain_coloured_lines_for_the_pager():
    data = read("ZENDHELP.ANS")
    check_codes("ZENDHELP.ANS", data, "m")
    lines = data.decode("cp437").split("\r\n")
    check(lines[-1] == "", "the last line has no CR LF")
    lines = lines[:-1]
    check(30 <= len(lines) <= 60, f"{len(lines)} lines")
    check(not any("\n" in line or "\r" in line for line in lines), "a line end other than CR LF")
    wide = [(n + 1, len(CSI.sub("", line))) for n, line in enumerate(lines)
            if len(CSI.sub("", line)) > 79]
    check(not wide, f"lines wider than 79 columns (line, width): {wide}")
    check("arrow keys" in CSI.sub("", data.decode("cp437")), "the help does not name the arrow keys")


# What the door writes over the game screen's backdrop, as game/board.cc and
# game/gamescreen.cc place it: (row, column, text, SGR). Squares take the
# colour of their quadrant, every mark is lit, the clocks read 20:14:07,
# 20:31:52 and 0:17:45.
SQUARE_SGR = ["0;31", "0;32", "0;1;33", "0;1;35"]
CLOCKS = [((17, 20, 23), "20:14:07"), ((45, 48, 51), "20:31:52"), ((70, 73, 76), " 0:17:45")]


def game_screen_writes():
    writes = []
    for row in (2, 6, 11, 15):
        for col in (2, 12, 23, 33):
            quadrant = 2 * (row > 9) + (col > 21)
            writes += [(row + i, col, "█" * 9, SQUARE_SGR[quadrant]) for i in range(3)]
    marks = ([(10, col, "█") for col in (47, 49, 51, 53)] +
             [(row, 57, "██") for row in (10, 12, 14, 16)] +
             [(13, 49, "██"), (13, 52, "██"), (15, 49, "██"), (15, 52, "██")])
    writes += [(row, col, text, "0;5;1;31") for row, col, text in marks]
    for columns, time in CLOCKS:
        writes += [(20, col, time[3 * n:3 * n + 2], "0;1;36") for n, col in enumerate(columns)]
    return writes


def test_the_door_draws_the_game_screen_on_blank_cells_only():
    screen = show("ZENDRAL.ANS")
    stream = pyte.Stream(screen)
    taken = [c for c in range(1, 81) if drawn(screen, 23, c)]
    check(not taken, f"row 23, the door's question line, is drawn at columns {taken}")
    covered = []
    for row, col, text, sgr in game_screen_writes():
        covered += [(row, c) for c in range(col, col + len(text)) if drawn(screen, row, c)]
        stream.feed(f"\x1b[{sgr}m\x1b[{row};{col}H{text}")
    check(not covered, f"the door's squares, marks or clocks cover the backdrop at {covered[:8]}")
    clocks = screen.display[19]
    for columns, time in CLOCKS:
        shown = clocks[columns[0] - 1:columns[0] + 7]
        check(shown == time, f"the clock at column {columns[0]} reads {shown!r}, not {time!r}")


def test_backdrop_labels_the_clocks_the_map_and_the_keys():
    screen = show("ZENDRAL.ANS")
    clocks = screen.display[19]
    for start, end in ((1, 16), (25, 44), (53, 69)):
        check(re.search("[A-Za-z]{4}", clocks[start - 1:end]),
              f"no label in row 20, columns {start}-{end}: {clocks!r}")
    selection_map = "\n".join(row[43:79] for row in screen.display[6:18])
    for label in ("cols", "rows", "quads"):
        check(label in selection_map, f"the selection map has no {label!r}")
    legend = " ".join(screen.display[20:22])
    for key in ("2 4 6 8", r"\+ -", "I", "S", "R", "Q"):
        check(re.search(rf"(^|\s){key} +[a-z]", legend), f"the legend does not explain {key}")
    check("arrow keys" in legend, "the legend does not name the arrow keys")
    # The squares are red, green, yellow and light magenta: no line in those.
    lines = [(r + 1, c + 1) for r in range(23) for c in range(80)
             if "\u2500" <= screen.buffer[r][c].data <= "\u257f"
             and screen.buffer[r][c].fg in ("red", "green", "brown", "magenta")]
    check(not lines, f"lines in the squares' colours at {lines[:5]}")


def test_art_is_what_the_generator_makes():
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "make-art.py"), scratch],
                       check=True)
        made = sorted(os.listdir(scratch))
        check(made == sorted(["ZENINTRO.ANS", "Zendmenu.ans", "ZENDHELP.ANS", "ZENDRAL.ANS"]),
              f"made {made}")
        for name in made:
            with open(os.path.join(scratch, name), "rb") as f:
                check(f.read() == read(name), f"art/{name} differs from tools/make-art.py's; "
                                              "run the tool again")


if __name__ == "__main__":
    run_tests([test_full_screens_fit_the_window_and_use_only_bbs_codes,
               test_intro_leaves_row_23_to_the_door_and_names_the_game,
               test_menu_offers_the_four_keys_and_leaves_the_cursor_spot_free,
               test_help_is_plain_coloured_lines_for_the_pager,
               test_the_door_draws_the_game_screen_on_blank_cells_only,
               test_backdrop_labels_the_clocks_the_map_and_the_keys,
               test_art_is_what_the_generator_makes])
