"""A caller with Debian's telnet client through a whole call, intro to
goodbye, with the door started by the README's own recipes for a door
without a BBS, read out of README.md and run as written (only the port, the
door directory, the user and the installed program's place replaced): the
directory laid out by the set-up lines, then socat's line, and inetd's line
under Debian's openbsd-inetd (as root: it names the user the door runs as)."""

import contextlib
import os
import shutil
import sys

from pty_door import PRESS_KEY, TelnetCaller, check, run_tests, say_name, whole_call
from readme_recipes import (CALLER, Tool, can_switch_users, check_the_call_was_logged, configured_names, free_port,
                            inetd_line, install, removed_afterwards, scratch_dir, set_up, socat_doors, substitute,
                            test_user_name)

PROGRAM = os.path.abspath(sys.argv[1])


@contextlib.contextmanager
def by_socat(scratch, bindir, directory, user):
    set_up(directory, bindir)
    with socat_doors(bindir, directory) as (socat, port, _):
        yield socat, port


@contextlib.contextmanager
def by_inetd(scratch, bindir, directory, user):
    """The README's inetd.conf line in a configuration of the test's own, run
    by `inetd -d` in the foreground. inetd passes its services no PATH, so
    the line names the installed program itself."""
    set_up(directory, bindir, user)
    inetd = shutil.which("inetd", path=os.environ.get("PATH", "") + ":/usr/sbin")
    check(inetd, "no inetd: tools/install-deps --dev installs openbsd-inetd")
    port = free_port()
    line = inetd_line()
    conf = os.path.join(scratch, "inetd.conf")
    with open(conf, "w") as f:
        f.write(substitute(line, directory, port=port, user=user, user_in_text=line.split()[4], bindir=bindir) + "\n")
    server = Tool([inetd, "-d", conf])
    try:
        server.wait_listening(port)
        yield server, port
    finally:
        server.stop()


def test_a_whole_call_through_each_recipe():
    """Character mode was negotiated: single keys, no Enter, are answered;
    the door ran in its directory and read the README's drop file there."""
    for how, recipe, as_user in [("socat", by_socat, False), ("inetd", by_inetd, True)]:
        if as_user and not can_switch_users():
            print(f"  skipped {how}: its recipe runs the door as another user, which only root can")
            continue
        with scratch_dir() as scratch, removed_afterwards(test_user_name()) as user:
            user = user if as_user else None
            bindir = install(os.path.join(scratch, "usr"), PROGRAM)
            directory = os.path.join(scratch, "door")
            with recipe(scratch, bindir, directory, user) as (server, port):
                telnet = TelnetCaller(port)
                client = telnet.client
                try:
                    client.expect("Escape character is")
                    say_name(telnet, CALLER)
                    check(telnet.wait_for("[Press a Key]", park=PRESS_KEY), "telnet showed:\n" + telnet.text())
                    prompt = telnet.screen.buffer[22][0]
                    check(prompt.fg == "magenta" and prompt.bold, f"prompt colour {prompt}")
                    bbs, sysop = configured_names(directory)
                    whole_call(telnet, keys=b"x q x", bbs=bbs, sysop=sysop)
                    client.expect("Connection closed by foreign host", timeout=5)
                    check_the_call_was_logged(directory, user)
                except Exception as e:  # noqa: BLE001 - the tool's own words go with any failure
                    raise AssertionError(f"{how}: {e}\n{server.said()}") from e
                finally:
                    client.close(force=True)


run_tests([test_a_whole_call_through_each_recipe])
