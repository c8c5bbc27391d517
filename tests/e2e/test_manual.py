"""zendral(6) against the README: every recipe line the README gives for a
door without a BBS (socat's, inetd's, the set-up block) is a line of the
manual page once troff's escapes are undone; and the page renders without
a troff warning."""

import os
import re
import subprocess

from pty_door import check, run_tests
from readme_recipes import SOURCE, recipe_lines

MANUAL = os.path.join(SOURCE, "doc", "zendral.6")

# troff escapes the page uses, and what they print.
ESCAPES = [(r"\\f[BIRP]", ""), (r"\\[&%]", ""), (r"\\\(12", "\u00bd"), (r"\\-", "-"), (r"\\e", "\\\\")]


def plain(line):
    for pattern, replacement in ESCAPES:
        line = re.sub(pattern, replacement, line)
    return " ".join(line.split())


def test_every_readme_recipe_line_is_in_the_manual():
    with open(MANUAL) as f:
        lines = {plain(line) for line in f.read().splitlines()}
    recipes = recipe_lines()
    missing = [line for line in recipes if " ".join(line.split()) not in lines]
    check(not missing, "not in zendral(6):\n" + "\n".join(missing))


def test_the_manual_renders_without_warnings():
    result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", MANUAL], capture_output=True, timeout=30)
    check(result.returncode == 0 and not result.stderr, f"groff: exit {result.returncode}\n{result.stderr.decode()}")


run_tests([test_every_readme_recipe_line_is_in_the_manual, test_the_manual_renders_without_warnings])
