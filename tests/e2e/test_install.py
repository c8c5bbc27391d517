"""`make install-files` (what `make install` does once the program is
built) into a DESTDIR puts the stripped program, the set-up script, the
screen files, the manual page and the systemd units in place, and `make
uninstall` takes exactly those away again."""

import os
import subprocess
import sys
import tempfile

from pty_door import VERSION, check, run_tests
from readme_recipes import SOURCE

PROGRAM = os.path.abspath(sys.argv[1])
PREFIX = "/usr/local"


def make(target, destdir):
    result = subprocess.run(["make", "-s", "-C", SOURCE, target, f"DESTDIR={destdir}", f"PREFIX={PREFIX}",
                             f"PROGRAM={PROGRAM}"], capture_output=True, timeout=60)
    check(result.returncode == 0, f"make {target}: exit {result.returncode}\n{result.stdout.decode()}"
                                  f"{result.stderr.decode()}")


def files_under(root):
    return sorted(os.path.relpath(os.path.join(d, name), root) for d, _, names in os.walk(root) for name in names)


def test_install_then_uninstall_leaves_nothing():
    art = sorted(name for name in os.listdir(os.path.join(SOURCE, "art")) if name.lower().endswith(".ans"))
    expected = sorted(["usr/local/bin/zendral", "usr/local/bin/zendral-setup", "usr/local/share/man/man6/zendral.6",
                       "usr/local/share/man/man6/zendral-setup.6",
                       "usr/local/lib/systemd/system/zendral.socket", "usr/local/lib/systemd/system/zendral@.service",
                       "usr/local/lib/systemd/system/zendral-rlogin.socket",
                       "usr/local/lib/systemd/system/zendral-rlogin@.service",
                       *(f"usr/local/share/zendral/{name}" for name in art)])
    with tempfile.TemporaryDirectory() as destdir:
        make("install-files", destdir)
        check(files_under(destdir) == expected, f"installed {files_under(destdir)}")
        program = os.path.join(destdir, "usr/local/bin/zendral")
        sections = subprocess.run(["readelf", "--section-headers", "--wide", program], capture_output=True,
                                  text=True, timeout=30, check=True).stdout
        check(".symtab" not in sections and ".debug_" not in sections, "the installed program is not stripped")
        check(os.path.getsize(program) < os.path.getsize(PROGRAM), "the installed program is no smaller")
        result = subprocess.run([program, "--version"], capture_output=True, timeout=10)
        check(result.returncode == 0 and result.stdout == f"zendral {VERSION}\n".encode(),
              f"the stripped program: exit {result.returncode}, {result.stdout!r} (VERSION says {VERSION})")
        with open(os.path.join(destdir, "usr/local/share/man/man6/zendral.6")) as f:
            check(f'"zendral {VERSION}"' in f.readline(), "the manual page names another version")
        # zendral-setup's page is the one that describes both, as the package has it.
        check(os.path.realpath(os.path.join(destdir, "usr/local/share/man/man6/zendral-setup.6")) ==
              os.path.realpath(os.path.join(destdir, "usr/local/share/man/man6/zendral.6")), "no zendral-setup(6)")

        make("uninstall", destdir)
        check(files_under(destdir) == [], f"left behind: {files_under(destdir)}")
        check(not os.path.exists(os.path.join(destdir, "usr/local/share/zendral")), "share/zendral is left")


def test_make_run_lays_out_its_directory_as_the_setup_does():
    # Even with no terminal to play on, run/ holds an empty list and its
    # screens, so the best times show before the first win.
    with tempfile.TemporaryDirectory() as scratch:
        run_dir = os.path.join(scratch, "run")
        # The program under test stands in for the build's (-o build: nothing
        # is built, so other tests' programs are never relinked under them).
        build_run = os.path.relpath(os.path.dirname(PROGRAM), SOURCE)
        result = subprocess.run(["make", "-s", "-C", SOURCE, "-o", "build", "run", f"RUN_DIR={run_dir}",
                                 f"BUILD_RUN={build_run}"], capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
        check(result.returncode == 0, f"make run: exit {result.returncode}\n{result.stderr.decode()}")
        names = sorted(os.listdir(run_dir))
        for name in ("ZENDRAL.DAT", "ZENDSCRS.ANS", "ZENDSCRS.ASC", "ZENINTRO.ANS", "Zendmenu.ans"):
            check(name in names, f"make run left {names}")
        with open(os.path.join(run_dir, "ZENDRAL.DAT"), "rb") as f:
            check(f.read() == b"Mr. NoBody\r\n99:59:59\r\n" * 10, "run/ has no empty list")


run_tests([test_install_then_uninstall_leaves_nothing, test_make_run_lays_out_its_directory_as_the_setup_does])
