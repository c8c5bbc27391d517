"""The release archives as a sysop unpacks them, one architecture at a time:
one top folder holding the program (static, stripped, of its machine), the
set-up script, the screens, the manual page, the systemd units, the README
and a FILE_ID.DIZ within its limits; the program's --version; zendral-setup
run from the unpacked folder laying out a door directory whose caller gets to
the menu; and end-to-end scripts run through the program. A program of
another machine runs under qemu-user, named explicitly (binfmt may not be
registered in a container): a small script that execs qemu on it stands in
for the program wherever one is started.

    test_dist.py DIST_DIR [ARCH...]

DIST_E2E names the end-to-end scripts run through the amd64 archive's
program, DIST_E2E_QEMU those run under qemu-user ("all": every
tests/e2e/test_*.py, the default for both)."""

import glob
import os
import shlex
import subprocess
import sys
import tarfile
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from play_helpers import leave, to_menu  # noqa: E402
from pty_door import VERSION, Caller, check, run_tests, socket_door, write_door_sys  # noqa: E402

DIST_DIR = os.path.abspath(sys.argv[1])

# What `file` names each machine, and the qemu-user that runs it (none: the
# host's own).
ARCHES = {
    "amd64": ("x86-64", None),
    "i386": ("Intel 80386", "qemu-i386-static"),
    "arm64": ("ARM aarch64", "qemu-aarch64-static"),
    "armhf": ("ARM, EABI5", "qemu-arm-static"),
}
SCREENS = sorted(os.listdir(os.path.join(ROOT, "art")))


def scripts(variable):
    names = os.environ.get(variable, "all").split()
    if names == ["all"]:
        names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(ROOT, "tests", "e2e", "test_*.py")))
    return names


E2E = scripts("DIST_E2E")
E2E_QEMU = scripts("DIST_E2E_QEMU")

scratch = tempfile.TemporaryDirectory()
# Some scripts start the program as another user (a test user, inetd's).
os.chmod(scratch.name, 0o755)


def unpacked(arch):
    """The archive of `arch` unpacked once into the scratch directory; its
    top folder and the member list."""
    top = f"zendral-{VERSION}-linux-{arch}"
    where = os.path.join(scratch.name, arch)
    if not os.path.isdir(where):
        os.mkdir(where)
        with tarfile.open(os.path.join(DIST_DIR, top + ".tar.gz")) as tar:
            # Python's own checks for an archive's members where it has them.
            if hasattr(tarfile, "tar_filter"):
                tar.extractall(where, filter="tar")
            else:
                tar.extractall(where)
    with tarfile.open(os.path.join(DIST_DIR, top + ".tar.gz")) as tar:
        members = tar.getmembers()
    return os.path.join(where, top), members


def program_command(arch):
    """What stands for the archive's program: the program itself, or a
    script that runs it under qemu-user."""
    top, _ = unpacked(arch)
    program = os.path.join(top, "bin", "zendral")
    qemu = ARCHES[arch][1]
    if qemu is None:
        return program
    wrapper = os.path.join(scratch.name, f"zendral-{arch}")
    if not os.path.exists(wrapper):
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\nexec {qemu} {shlex.quote(program)} \"$@\"\n")
        os.chmod(wrapper, 0o755)
    return wrapper


def read(top, path):
    with open(os.path.join(top, path), "rb") as f:
        return f.read()


def contents_test(arch):
    def test():
        top, members = unpacked(arch)
        name = os.path.basename(top)
        for m in members:
            check(m.name == name or m.name.startswith(name + "/"), f"{m.name} is outside {name}/")
            check((m.uid, m.gid) == (0, 0), f"{m.name} belongs to {m.uid}:{m.gid}")
        for path, mode in [("bin/zendral", 0o755), ("bin/zendral-setup", 0o755),
                           ("share/man/man6/zendral.6", 0o644), ("README.md", 0o644), ("FILE_ID.DIZ", 0o644),
                           ("lib/systemd/system/zendral.socket", 0o644),
                           ("lib/systemd/system/zendral@.service", 0o644)]:
            check(os.path.isfile(os.path.join(top, path)), f"no {path}")
            check(os.stat(os.path.join(top, path)).st_mode & 0o777 == mode, f"{path} not mode {mode:o}")
        for screen in SCREENS:
            check(read(top, f"share/zendral/{screen}") == read(ROOT, f"art/{screen}"), f"screen {screen} differs")
        check(os.readlink(os.path.join(top, "share/man/man6/zendral-setup.6")) == "zendral.6",
              "zendral-setup(6) is not the one page")
        manual = read(top, "share/man/man6/zendral.6").decode()
        check(VERSION in manual and "@VERSION@" not in manual, "the manual page's version is not filled in")
        service = read(top, "lib/systemd/system/zendral@.service").decode()
        check("\nExecStart=/usr/local/bin/zendral --inetd --ask-name DOOR32.SYS\n" in service, "ExecStart:\n" + service)
        diz = read(top, "FILE_ID.DIZ").decode("ascii")
        lines = diz.split("\r\n")
        check(lines[-1] == "", "FILE_ID.DIZ does not end in CR LF")
        lines = lines[:-1]
        check(len(lines) <= 10, f"FILE_ID.DIZ has {len(lines)} lines")
        for line in lines:
            check(len(line) <= 45, f"FILE_ID.DIZ line of {len(line)} characters: {line!r}")
        check(VERSION in lines[0] and f"Linux {arch}" in diz, "FILE_ID.DIZ names no version or architecture:\n" + diz)
    test.__name__ = f"test_archive_contents_{arch}"
    return test


def program_test(arch):
    def test():
        top, _ = unpacked(arch)
        machine, qemu = ARCHES[arch]
        kind = subprocess.run(["file", "-b", os.path.join(top, "bin", "zendral")], capture_output=True,
                              text=True, check=True).stdout
        check("statically linked" in kind and machine in kind and ", stripped" in kind, f"file says: {kind}")

        program = program_command(arch)
        version = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=30)
        check(version.stdout.strip() == f"zendral {VERSION}", f"--version says {version.stdout!r}")

        # The set-up script finds the screens in the unpacked folder and the
        # program beside itself; for another machine ZENDRAL names the
        # qemu script instead.
        door = os.path.join(scratch.name, f"door-{arch}")
        env = dict(os.environ)
        env.pop("ZENDRAL", None)
        if qemu:
            env["ZENDRAL"] = program
        setup = subprocess.run([os.path.join(top, "bin", "zendral-setup"), "--bbs", "Test Board BBS", "--sysop",
                                "Tess Sysop", door], capture_output=True, text=True, env=env, timeout=60)
        check(setup.returncode == 0, f"zendral-setup: {setup.stdout}{setup.stderr}")
        for name in SCREENS + ["ZENDRAL.DAT", "ZENDRAL.CFG"]:
            check(os.path.isfile(os.path.join(door, name)), f"the door directory has no {name}")

        write_door_sys(os.path.join(door, "DOOR.SYS"))
        started = time.monotonic()
        door_process, caller_sock = socket_door(program, door)
        caller = Caller(caller_sock.fileno())
        try:
            to_menu(caller)
            leave(door_process, caller)
        finally:
            caller_sock.close()
            door_process.close()
        print(f"  {arch}: a call from the set-up's door directory, {time.monotonic() - started:.1f} s")

        # test_install.py checks that make install strips the program, which
        # the archive's is already; under qemu test_line_flood.py cannot find
        # the door's processes by their program, which is then qemu.
        failed = []
        for script in E2E_QEMU if qemu else E2E:
            if script == "test_install.py" or (qemu and script == "test_line_flood.py"):
                continue
            started = time.monotonic()
            run = subprocess.run([sys.executable, os.path.join(ROOT, "tests", "e2e", script), program],
                                 capture_output=True, text=True, timeout=900)
            print(f"  {arch}: {script} {time.monotonic() - started:.1f} s")
            if run.returncode != 0:
                failed.append(f"{script}:\n{run.stdout}{run.stderr}")
        check(not failed, "\n".join(failed))
    test.__name__ = f"test_program_{arch}"
    return test


arches = sys.argv[2:] or list(ARCHES)
run_tests([t(a) for a in arches for t in (contents_test, program_test)])
