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
    for name in ("ZENINTRO.ANS", "Zendmenu.ans"):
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


def test_art_is_what_the_generator_makes():
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "make-art.py"), scratch],
                       check=True)
        made = sorted(os.listdir(scratch))
        check(made == sorted(["ZENINTRO.ANS", "Zendmenu.ans", "ZENDHELP.ANS"]), f"made {made}")
        for name in made:
            with open(os.path.join(scratch, name), "rb") as f:
                check(f.read() == read(name), f"art/{name} differs from tools/make-art.py's; "
                                              "run the tool again")


if __name__ == "__main__":
    run_tests([test_full_screens_fit_the_window_and_use_only_bbs_codes,
               test_intro_leaves_row_23_to_the_door_and_names_the_game,
               test_menu_offers_the_four_keys_and_leaves_the_cursor_spot_free,
               test_help_is_plain_coloured_lines_for_the_pager,
               test_art_is_what_the_generator_makes])
