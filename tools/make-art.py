#!/usr/bin/python3
"""Writes the door's four screen files: the intro (ZENINTRO.ANS), the main
menu (Zendmenu.ans), the help text (ZENDHELP.ANS) and the backdrop of the
game screen (ZENDRAL.ANS).

This script is their source: change the art here and run it again. The files
are CP437 with ANSI-BBS codes, only the ones every BBS terminal and the door's
own console know (SGR 0, 1, 30-37, 40-47; H, C, J). The same bytes come out
on every run.

    tools/make-art.py [DIRECTORY]     (default: art/ beside tools/)
"""

import os
import sys

ESC = "\x1b"

# Colours in ANSI order; +8 is the bright form (SGR 1), foreground only.
BLACK, RED, GREEN, BROWN, BLUE, MAGENTA, CYAN, GREY = range(8)
DARK_GREY, LIGHT_RED, LIGHT_GREEN, YELLOW, LIGHT_BLUE, LIGHT_MAGENTA, LIGHT_CYAN, WHITE = range(8, 16)

COLUMNS = 79   # column 80 is never written: the cursor would wrap at once
ROWS = 23      # the door's window; rows 24-25 are the sysop's status line

# A cell is (character, foreground, background); a blank is a space on black.
BLANK = (" ", GREY, BLACK)


def new_canvas():
    return [[BLANK] * COLUMNS for _ in range(ROWS)]


def put(canvas, row, col, text, fg, bg=BLACK):
    """Writes `text` at 1-based row and column; refuses to leave the window."""
    if not (1 <= row <= ROWS and 1 <= col and col + len(text) - 1 <= COLUMNS):
        raise ValueError(f"{text!r} at {row},{col} leaves the {ROWS} x {COLUMNS} window")
    for i, ch in enumerate(text):
        canvas[row - 1][col - 1 + i] = (ch, fg, bg)


def centre(canvas, row, text, fg, bg=BLACK):
    put(canvas, row, (80 - len(text)) // 2 + 1, text, fg, bg)


def spans(canvas, row, col, parts):
    """Writes (text, fg) parts one after another from `col`; returns the next column."""
    for text, fg in parts:
        put(canvas, row, col, text, fg)
        col += len(text)
    return col


def box(canvas, top, left, bottom, right, fg, double=True):
    h, v, corners = ("═", "║", "╔╗╚╝") if double else ("─", "│", "┌┐└┘")
    put(canvas, top, left, corners[0] + h * (right - left - 1) + corners[1], fg)
    put(canvas, bottom, left, corners[2] + h * (right - left - 1) + corners[3], fg)
    for row in range(top + 1, bottom):
        put(canvas, row, left, v, fg)
        put(canvas, row, right, v, fg)


# The logo's letters, ten pixels high; two pixels make one character cell
# through the half blocks, which gives the diagonals their smooth steps.
LETTERS = {
    "Z": ["#########", "#########", "     ####", "    #### ", "   ####  ",
          "  ####   ", " ####    ", "####     ", "#########", "#########"],
    "E": ["########", "########", "###     ", "###     ", "######  ",
          "######  ", "###     ", "###     ", "########", "########"],
    "N": ["####   ###", "#####  ###", "#####  ###", "###### ###", "###### ###",
          "### ######", "### ######", "###  #####", "###  #####", "###   ####"],
    "D": ["#######  ", "######## ", "###  ####", "###   ###", "###   ###",
          "###   ###", "###   ###", "###  ####", "######## ", "#######  "],
    "R": ["#######  ", "######## ", "###  ####", "###   ###", "###  ####",
          "######## ", "#######  ", "###  ### ", "###   ###", "###   ###"],
    "A": ["  #####  ", " ####### ", "###   ###", "###   ###", "###   ###",
          "#########", "#########", "###   ###", "###   ###", "###   ###"],
    "L": ["###     ", "###     ", "###     ", "###     ", "###     ",
          "###     ", "###     ", "###     ", "########", "########"],
}
LOGO_GAP = 2
# Top to bottom, one colour per pixel row: white light falling into deep blue.
LOGO_SHADES = [WHITE, WHITE, LIGHT_CYAN, LIGHT_CYAN, LIGHT_CYAN,
               CYAN, CYAN, CYAN, LIGHT_BLUE, LIGHT_BLUE]
LOGO_SHADOW = BLUE


def logo_pixels(word, font=LETTERS, shades=LOGO_SHADES, gap=LOGO_GAP):
    """The word as rows of pixels: a colour, or None where nothing is lit."""
    rows = []
    for y, shade in enumerate(shades):
        row = []
        for i, letter in enumerate(word):
            if i:
                row += [None] * gap
            row += [shade if bit == "#" else None for bit in font[letter][y]]
        rows.append(row)
    return rows


def half_block(top, bottom):
    """One cell showing two stacked pixels. Backgrounds have no bright form,
    so a bright pixel is always the foreground; two bright ones share the top's."""
    if top is None and bottom is None:
        return None
    if top is None:
        return ("▄", bottom, BLACK)
    if bottom is None:
        return ("▀", top, BLACK)
    if top == bottom:
        return ("█", top, BLACK)
    if bottom < 8:
        return ("▀", top, bottom)
    if top < 8:
        return ("▄", bottom, top)
    return ("█", top, BLACK)


def draw_pixels(canvas, top, left, layer):
    """Draws rows of pixels (colours, or None for unlit) from `top`, `left`,
    two pixel rows to a character row."""
    if len(layer) % 2:
        layer = layer + [[None] * len(layer[0])]
    bottom, right = top + len(layer) // 2 - 1, left + len(layer[0]) - 1
    if top < 1 or left < 1 or bottom > ROWS or right > COLUMNS:
        raise ValueError(f"pixels at {top},{left} to {bottom},{right} leave the window")
    for y in range(0, len(layer), 2):
        for x in range(len(layer[0])):
            cell = half_block(layer[y][x], layer[y + 1][x])
            if cell:
                canvas[top - 1 + y // 2][left - 1 + x] = cell


def draw_logo(canvas, top, word="ZENDRAL"):
    """Draws the logo centred from `top` with its shadow, which falls one
    column right and one pixel down; returns the first column."""
    pixels = logo_pixels(word)
    width, height = len(pixels[0]) + 1, len(pixels) + 2
    layer = [[None] * width for _ in range(height)]
    for y, line in enumerate(pixels):
        for x, colour in enumerate(line):
            if colour is not None:
                layer[y + 1][x + 1] = LOGO_SHADOW
    for y, line in enumerate(pixels):
        for x, colour in enumerate(line):
            if colour is not None:
                layer[y][x] = colour
    left = (80 - width) // 2 + 1
    draw_pixels(canvas, top, left, layer)
    return left


# The four colours of the board as the pictures show it.
SQUARE_COLOURS = [LIGHT_RED, LIGHT_GREEN, YELLOW, LIGHT_MAGENTA]
SOLVED = ["0011", "0011", "2233", "2233"]
# A board part-way through a scramble, for the pictures.
SCRAMBLED = ["0312", "2103", "1320", "3201"]


def draw_board(canvas, top, left, pattern, frame=BLUE, divider=CYAN):
    """A 15 x 7 picture of the board. A square is two cells side by side, as
    tall as it is wide; squares touch, so a solved quadrant is one block."""
    put(canvas, top, left, "╔══════╤══════╗", frame)
    put(canvas, top + 3, left, "╟", frame)
    put(canvas, top + 3, left + 1, "──────┼──────", divider)
    put(canvas, top + 3, left + 14, "╢", frame)
    put(canvas, top + 6, left, "╚══════╧══════╝", frame)
    for r, line in enumerate(pattern):
        row = top + 1 + r + (1 if r >= 2 else 0)
        put(canvas, row, left, "║", frame)
        put(canvas, row, left + 7, "│", divider)
        put(canvas, row, left + 14, "║", frame)
        for c, colour in enumerate(line):
            col = left + 2 + c * 2 + (3 if c >= 2 else 0)
            put(canvas, row, col, "██", SQUARE_COLOURS[int(colour)])


def sgr(state, fg, bg):
    """The shortest ESC [ ... m that turns `state` (fg, bg) into (fg, bg)."""
    cur_fg, cur_bg = state
    params = []
    if cur_fg >= 8 and fg < 8:
        # Only a reset ends bright; it also resets the colours to grey on black.
        params.append("0")
        cur_fg, cur_bg = GREY, BLACK
    if fg >= 8 and cur_fg < 8:
        params.append("1")
    if fg % 8 != cur_fg % 8:
        params.append(str(30 + fg % 8))
    if bg != cur_bg:
        params.append(str(40 + bg))
    return f"{ESC}[{';'.join(params)}m" if params else ""


def encode_cells(cells, state, moves=True):
    """ANSI for one row of cells, from the current column; returns (text, state).
    With `moves`, long runs of blanks are skipped with cursor moves, which
    paint nothing; without, blanks are spaces on black."""
    # A space shows only its background: on black it is a blank like any other.
    cells = [BLANK if ch == " " and bg == BLACK else (ch, fg, bg) for ch, fg, bg in cells]
    end = len(cells)
    while end and cells[end - 1] == BLANK:
        end -= 1
    out = []
    i = 0
    while i < end:
        if cells[i] == BLANK:
            run = 1
            while cells[i + run] == BLANK:
                run += 1
            if not moves or (state[1] == BLACK and run < 4):
                if state[1] != BLACK:
                    out.append(sgr(state, state[0], BLACK))
                    state = (state[0], BLACK)
                out.append(" " * run)
            else:
                out.append(f"{ESC}[{run}C")
            i += run
            continue
        ch, fg, bg = cells[i]
        # A space shows only its background, a full block only its foreground.
        if ch == " ":
            fg = state[0]
        elif ch == "█":
            bg = state[1]
        out.append(sgr(state, fg, bg))
        state = (fg, bg)
        out.append(ch)
        i += 1
    return "".join(out), state


def encode_screen(canvas):
    """A full screen: reset, clear, home (BBS terminals home on a clear, others
    do not), the rows down to the last one drawn, with no line end after that
    row so the window never scrolls."""
    last = max(r for r in range(ROWS) if any(cell != BLANK for cell in canvas[r]))
    state = (GREY, BLACK)
    lines = []
    for row in canvas[:last + 1]:
        text, state = encode_cells(row, state)
        lines.append(text)
    return f"{ESC}[0m{ESC}[2J{ESC}[H" + "\r\n".join(lines) + f"{ESC}[0m"


def intro():
    canvas = new_canvas()
    box(canvas, 1, 1, 22, COLUMNS, BLUE)
    put(canvas, 1, 4, "╡", BLUE)
    put(canvas, 1, 5, " t h e ", YELLOW)
    put(canvas, 1, 12, "╞", BLUE)
    draw_logo(canvas, 3)
    centre(canvas, 10, "─────══════╡  A colour puzzle  ╞══════─────", BLUE)
    centre(canvas, 10, "  A colour puzzle  ", YELLOW)

    draw_board(canvas, 12, 7, SCRAMBLED)
    draw_board(canvas, 12, 59, SOLVED)
    for row, text in ((13, "Slide the rows and columns,"), (14, "turn the four quadrants,"),
                      (16, "and make every quadrant"), (17, "one colour again.")):
        centre(canvas, row, text, GREY)
    put(canvas, 15, 25, "─" * 30 + "»", CYAN)
    put(canvas, 19, 9, "scrambled", DARK_GREY)
    put(canvas, 19, 63, "solved", DARK_GREY)

    spans(canvas, 20, 27, [("Written by the ", GREY), ("Zendral", LIGHT_CYAN),
                           (" team", GREY)])
    return encode_screen(canvas)


# Where the door parks the cursor after the menu, to read the caller's key.
MENU_CURSOR = (17, 47)


def menu():
    canvas = new_canvas()
    draw_logo(canvas, 1)

    box(canvas, 8, 22, 15, 58, BLUE)
    centre(canvas, 8, "╡ Main Menu ╞", BLUE)
    centre(canvas, 8, " Main Menu ", WHITE)
    items = [("P", "Play a game"), ("I", "Instructions"),
             ("H", "High scores (best times)"), ("Q", "Quit back to the BBS")]
    for n, (key, label) in enumerate(items):
        spans(canvas, 10 + n, 27, [("[", LIGHT_BLUE), (key, YELLOW), ("]", LIGHT_BLUE),
                                   ("  ", GREY), (label, LIGHT_CYAN)])

    draw_board(canvas, 8, 4, SCRAMBLED)
    draw_board(canvas, 8, 62, SOLVED)
    put(canvas, 15, 7, "scrambled", DARK_GREY)
    put(canvas, 15, 66, "solved", DARK_GREY)

    # The door parks the cursor right after this prompt to read the caller's key.
    prompt = [("» ", CYAN), ("Your choice", WHITE), (": ", LIGHT_CYAN)]
    spans(canvas, 17, MENU_CURSOR[1] - sum(len(text) for text, _ in prompt), prompt)

    put(canvas, 19, 4, "─" * 73, BLUE)
    centre(canvas, 19, "  A colour puzzle  ", CYAN)
    return encode_screen(canvas)


# The help is paged by the door, line by line: no cursor moves, no clearing,
# and each line sets its own colours, since the pager's prompt sits between.
HEADING, TEXT, KEY, NOTE = YELLOW, GREY, YELLOW, LIGHT_CYAN
HELP_WIDTH = 77


def heading(title):
    return [(" ── ", BLUE), (title, HEADING), (" " + "─" * (HELP_WIDTH - 4 - len(title)), BLUE)]


def board_picture(pattern):
    """The board picture of the screens, as seven help lines."""
    canvas = new_canvas()
    draw_board(canvas, 1, 1, pattern)
    return [canvas[r][:15] for r in range(7)]


def keypad_picture():
    lines = ["     ┌───┐     ", "     │ 8 │     ", " ┌───┼───┼───┐ ", " │ 4 │   │ 6 │ ",
             " └───┼───┼───┘ ", "     │ 2 │     ", "     └───┘     "]
    cells = []
    for line in lines:
        cells.append([(ch, KEY if ch.isdigit() else CYAN, BLACK) for ch in line])
    return cells


def beside(picture, texts, indent=3, gap=4):
    """Help lines with text at the left and a picture of cells at the right."""
    width = max(len(text) for text in texts)
    lines = []
    for n, cells in enumerate(picture):
        text = texts[n] if n < len(texts) else ""
        segments = [(" " * indent + text.ljust(width + gap), TEXT)]
        lines.append(segments + [(ch, fg) for ch, fg, _ in cells])
    return lines


def help_lines():
    bar = "═" * (HELP_WIDTH - 2)
    title = [(" ║  ", BLUE), ("The Zendral", WHITE), ("  ·  ", CYAN), ("How to play", LIGHT_CYAN)]
    room = HELP_WIDTH + 1 - sum(len(text) for text, _ in title)
    lines = [
        [(" ╔" + bar + "╗", BLUE)],
        title + [(" " * (room - 1) + "║", BLUE)],
        [(" ╚" + bar + "╝", BLUE)],
        [],
        heading("The board"),
    ]
    lines += beside(board_picture(SOLVED), [
        "Sixteen coloured squares lie in four rows of four,",
        "in four quadrants of two by two. The puzzle is",
        "solved when each quadrant is a single colour.",
        "",
        "A game starts from the solved board. The door then",
        "scrambles it with random moves while you watch,",
        "and the clock starts as soon as the scramble ends.",
    ], gap=7)
    lines += [
        [],
        heading("Moves"),
        [("   ■ ", CYAN), ("Shift a column up or down: the square that leaves one end", TEXT)],
        [("     comes back in at the other.", TEXT)],
        [("   ■ ", CYAN), ("Shift a row left or right, the same way round.", TEXT)],
        [("   ■ ", CYAN), ("Turn a quadrant clockwise or anticlockwise: its four squares", TEXT)],
        [("     each move one place round.", TEXT)],
        [],
        heading("Keys"),
        [("   The selection map has a mark for each column, each row and each", TEXT)],
        [("   quadrant. Walk the selection mark to the one you want to move, then", TEXT)],
        [("   move it:", TEXT)],
    ]
    # As many lines as the keypad has rows: the help has no line to spare.
    keys = [
        [("2 4 6 8", KEY), ("  move the selection mark", TEXT)],
        [("       ", KEY), ("  down, left, right, up;", TEXT)],
        [("       ", KEY), ("  the ", TEXT), ("arrow keys", KEY), (" do the same", TEXT)],
        [("+      ", KEY), ("  column up, row right,", TEXT)],
        [("       ", KEY), ("  quadrant clockwise", TEXT)],
        [("-      ", KEY), ("  column down, row left,", TEXT)],
        [("       ", KEY), ("  quadrant anticlockwise", TEXT)],
    ]
    for pad, text in zip(keypad_picture(), keys, strict=True):
        lines.append([("   ", TEXT)] + [(ch, fg) for ch, fg, _ in pad] + [("      ", TEXT)] + text)
    lines += [
        [],
        [("   I", KEY), ("  this help      ", TEXT), ("S", KEY), ("  the best times      ", TEXT),
         ("R", KEY), ("  redraw the screen", TEXT)],
        [("   Q", KEY), ("  quit the game (the door asks you first)", TEXT)],
        [],
        heading("The clock"),
        [("   The clock runs from the end of the scramble until the board is solved,", TEXT)],
        [("   in ", TEXT), ("hh:mm:ss", NOTE),
         ("; the ten best times and their callers make the best-times list.", TEXT)],
        [],
        [("   Any colour will do: ", NOTE),
         ("no colour has to go back to the quadrant it began in.", TEXT)],
    ]
    # The pager's last page scrolls up to the bottom of the caller's screen,
    # and the door then asks for a key on row 23. Two empty lines at the end
    # keep the help's last words above that row on a terminal of 25 rows and
    # of 24 alike (and clear of the console's status line).
    return lines + [[], []]


def encode_help(lines):
    out = []
    for segments in lines:
        cells = [(ch, fg, BLACK) for part, fg in segments for ch in part]
        if len(cells) > COLUMNS:
            raise ValueError(f"help line is {len(cells)} columns wide: {segments}")
        body, _ = encode_cells(cells, (GREY, BLACK), moves=False)
        out.append(f"{ESC}[0m{body}\r\n")
    return "".join(out)


# The game screen's backdrop. The door draws the board, the selection mark
# and the clocks over it at fixed places, so these cells stay blank here.
SQUARE_ROWS = (2, 6, 11, 15)
SQUARE_COLUMNS = (2, 12, 23, 33)
SQUARE_WIDTH = 9
COLUMN_MARKS = [(10, col) for col in (47, 49, 51, 53)]       # one cell each
ROW_MARKS = [(row, 57) for row in (10, 12, 14, 16)]           # two cells each
QUADRANT_MARKS = [(13, 49), (13, 52), (15, 49), (15, 52)]     # two cells each
CLOCK_ROW = 20
# Each clock's label and the first columns of its hours, minutes and seconds.
CLOCKS = [("Started", (17, 20, 23)), ("Time now", (45, 48, 51)), ("Elapsed", (70, 73, 76))]

FRAME, GRID, LABEL, HINT = BLUE, CYAN, CYAN, DARK_GREY

# A narrow face of the logo for the corner of the game screen, six pixels
# (three rows) high and without a shadow, which would blur letters this small.
SMALL_LETTERS = {
    "Z": ["####", "   #", "  ##", " ## ", "##  ", "####"],
    "E": ["####", "##  ", "### ", "##  ", "##  ", "####"],
    "N": ["##  #", "### #", "## ##", "##  #", "##  #", "##  #"],
    "D": ["### ", "## #", "## #", "## #", "## #", "### "],
    "R": ["### ", "## #", "## #", "### ", "## #", "## #"],
    "A": [" ## ", "## #", "## #", "####", "## #", "## #"],
    "L": ["##  ", "##  ", "##  ", "##  ", "##  ", "####"],
}
SMALL_SHADES = [WHITE, WHITE, LIGHT_CYAN, LIGHT_CYAN, CYAN, CYAN]


def draw_board_frame(canvas):
    """One window round each quadrant, the outer edge double: the two-cell
    gaps between quadrants hold two single lines, the one-cell gaps inside a
    quadrant stay open. Column numbers stand in the bottom edge, row
    numbers in the right one."""
    half = SQUARE_COLUMNS[1] + SQUARE_WIDTH - SQUARE_COLUMNS[0]    # a quadrant's width
    put(canvas, 1, 1, "╔" + "═" * half + "╤╤" + "═" * half + "╗", FRAME)
    put(canvas, 9, 1, "╟" + "─" * half + "┘└" + "─" * half + "╢", FRAME)
    put(canvas, 10, 1, "╟" + "─" * half + "┐┌" + "─" * half + "╢", FRAME)
    put(canvas, 18, 1, "╚" + "═" * half + "╧╧" + "═" * half + "╝", FRAME)
    for row in (*range(2, 9), *range(11, 18)):
        put(canvas, row, 1, "║", FRAME)
        put(canvas, row, 21, "││", FRAME)
        put(canvas, row, 42, "║", FRAME)
    for n, col in enumerate(SQUARE_COLUMNS):
        put(canvas, 18, col + SQUARE_WIDTH // 2 - 1, "╡", FRAME)
        put(canvas, 18, col + SQUARE_WIDTH // 2, str(n + 1), LABEL)
        put(canvas, 18, col + SQUARE_WIDTH // 2 + 1, "╞", FRAME)
    for n, row in enumerate(SQUARE_ROWS):
        put(canvas, row + 1, 42, str(n + 1), LABEL)


def draw_selection_map(canvas, top, left, bottom, right):
    """The map's frame, and labels round the places of the marks: the
    columns in a line with their numbers under them, the quadrants below
    them as a small board, the rows in a column at the right."""
    box(canvas, top, left, bottom, right, FRAME, double=False)
    put(canvas, top, left + 2, " Selection ", WHITE)
    put(canvas, COLUMN_MARKS[0][0] - 1, COLUMN_MARKS[0][1] + 1, "cols", LABEL)
    for n, (row, col) in enumerate(COLUMN_MARKS):
        put(canvas, row + 1, col, str(n + 1), HINT)
    put(canvas, ROW_MARKS[0][0] - 1, ROW_MARKS[0][1] - 1, "rows", LABEL)
    for n, (row, col) in enumerate(ROW_MARKS):
        put(canvas, row, col + 3, str(n + 1), HINT)
    # The quadrant marks are the four cells of a two by two board.
    (top_q, left_q), (bottom_q, right_q) = QUADRANT_MARKS[0], QUADRANT_MARKS[3]
    put(canvas, top_q - 1, left_q - 1, "┌──┬──┐", GRID)
    put(canvas, top_q + 1, left_q - 1, "├──┼──┤", GRID)
    put(canvas, bottom_q + 1, left_q - 1, "└──┴──┘", GRID)
    for row in (top_q, bottom_q):
        for col in (left_q - 1, left_q + 2, right_q + 2):
            put(canvas, row, col, "│", GRID)
    put(canvas, bottom_q + 2, left_q, "quads", LABEL)


def backdrop():
    canvas = new_canvas()
    draw_board_frame(canvas)
    draw_pixels(canvas, 1, 45, logo_pixels("ZENDRAL", SMALL_LETTERS, SMALL_SHADES, gap=1))
    put(canvas, 5, 45, "─" * 35, FRAME)
    put(canvas, 5, 53, "  A colour puzzle  ", CYAN)

    # The map at the left of a panel whose right part keeps the goal in view.
    draw_selection_map(canvas, 7, 44, 18, 79)
    put(canvas, 7, 64, "┬", FRAME)
    for row in range(8, 18):
        put(canvas, row, 64, "│", FRAME)
    put(canvas, 18, 64, "┴", FRAME)
    put(canvas, 9, 67, "The goal", YELLOW)
    for row, text in ((11, "Make each"), (12, "quadrant all"), (13, "one colour."),
                      (15, "Any colour"), (16, "will do.")):
        put(canvas, row, 66, text, GREY)

    for label, columns in CLOCKS:
        put(canvas, CLOCK_ROW, columns[0] - len(label) - 1, label, LABEL)
        for col in columns[1:]:
            put(canvas, CLOCK_ROW, col - 1, ":", LIGHT_CYAN)

    legend = [
        [("2 4 6 8", KEY), (" or ", TEXT), ("arrow keys", KEY), (" select a column, row or quadrant  ", TEXT),
         ("+ -", KEY), (" shift or turn it", TEXT)],
        [("I", KEY), (" help    ", TEXT), ("S", KEY), (" best times    ", TEXT),
         ("R", KEY), (" redraw    ", TEXT), ("Q", KEY), (" quit", TEXT)],
    ]
    for row, parts in zip((21, 22), legend):
        spans(canvas, row, (80 - sum(len(text) for text, _ in parts)) // 2 + 1, parts)
    return encode_screen(canvas)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "art")
    os.makedirs(target, exist_ok=True)
    for name, text in (("ZENINTRO.ANS", intro()), ("Zendmenu.ans", menu()),
                       ("ZENDHELP.ANS", encode_help(help_lines())), ("ZENDRAL.ANS", backdrop())):
        with open(os.path.join(target, name), "wb") as f:
            f.write(text.encode("cp437"))


if __name__ == "__main__":
    main()
