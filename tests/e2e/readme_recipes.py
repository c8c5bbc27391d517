"""The README's recipes for a door without a BBS, read out of README.md
itself, and what running them as written takes: the program installed in a
scratch PREFIX where PATH finds it as `zendral`, the recipe's port, door
directory, user and installed program replaced by the test's own (nothing
else), a test user made and removed, and each tool's output kept for the
failure message."""

import contextlib
import os
import pwd
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from pty_door import check

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
README = os.path.join(SOURCE, "README.md")

# What the recipes name that a test replaces with its own.
DOOR_DIR = "/srv/bbs/doors/zendral"
PORT = "2323"
INSTALLED = "/usr/local/bin/zendral"


def code_blocks(section=None):
    """The README's indented code blocks (in `section`, a "### " heading's
    text, when given), each as a list of lines without the indent."""
    with open(README) as f:
        text = f.read()
    if section is not None:
        start = text.index(f"\n### {section}\n")
        end = text.find("\n#", start + 1)
        text = text[start:end if end >= 0 else len(text)]
    blocks = []
    for paragraph in re.split(r"\n\s*\n", text):
        lines = paragraph.strip("\n").split("\n")
        if all(line.startswith("    ") for line in lines):
            indent = min(len(line) - len(line.lstrip()) for line in lines)
            blocks.append([line[indent:] for line in lines])
    return blocks


def block_starting(words):
    """The one code block whose first line starts with `words`."""
    found = [block for block in code_blocks() if block[0].startswith(words)]
    check(len(found) == 1, f"the README has {len(found)} code blocks starting {words!r}, not one")
    return found[0]


def line_containing(text):
    """The one line of the README's code blocks that holds `text`."""
    found = [line for block in code_blocks() for line in block if text in line]
    check(len(found) == 1, f"the README has {len(found)} code lines holding {text!r}, not one")
    return found[0]


def socat_line(option="--inetd"):
    """The one-line socat recipe whose door runs with `option`."""
    found = [block for block in code_blocks() if block[0].startswith("socat ") and f" {option}" in block[0]]
    check(len(found) == 1 and len(found[0]) == 1, f"the README's socat recipes for {option}: {found}")
    return found[0][0]


def rlogin_lines():
    """Every code line of the rlogin section: socat's, systemd's and the BBSes'."""
    return [line for block in code_blocks("rlogin callers (a door server)") for line in block]


def inetd_lines():
    """The inetd.conf lines: one for the program in /usr/local/bin (an archive,
    make install), one for the Debian package's /usr/bin, alike but for it."""
    found = [line for block in code_blocks() for line in block if " stream tcp nowait " in line]
    check(len(found) == 2, f"the README has {len(found)} inetd lines, not one for each place the program goes")
    local = [line for line in found if f" {INSTALLED} " in line]
    package = [line for line in found if " /usr/bin/zendral " in line]
    check(len(local) == 1 and len(package) == 1 and
          package[0].replace(" /usr/bin/zendral ", f" {INSTALLED} ") == local[0],
          f"the inetd lines differ in more than where the program is: {found}")
    return found


def inetd_line():
    """The inetd line for the program in /usr/local/bin, which a test installs
    where it likes."""
    return next(line for line in inetd_lines() if f" {INSTALLED} " in line)


def setup_block():
    """The systemd set-up: the user, the door directory, its owner, the socket."""
    found = [block for block in code_blocks() if "useradd " in block[0]]
    check(len(found) == 1, f"the README has {len(found)} code blocks that start by adding a user, not one")
    return found[0]


def guest_drop_file():
    """The fixed DOOR32.SYS the README shows: the first block of "Without a BBS"."""
    return "\n".join(code_blocks("Without a BBS")[0]) + "\n"


def recipe_lines():
    """Every recipe line: socat, inetd, the set-up block and the rlogin section's."""
    return [socat_line(), *inetd_lines(), *setup_block(), *rlogin_lines()]


def setup_names():
    """The BBS and sysop names the set-up block's zendral-setup line gives."""
    words = shlex.split(next(line for line in setup_block() if line.startswith("zendral-setup ")))
    check("--bbs" in words and "--sysop" in words, f"zendral-setup gets no --bbs and --sysop: {words}")
    return words[words.index("--bbs") + 1], words[words.index("--sysop") + 1]


def configured_names(directory):
    """The BBS and sysop names as the set-up wrote them in `directory`'s
    ZENDRAL.CFG (as given, as the door shows them): the set-up block's."""
    with open(os.path.join(directory, "ZENDRAL.CFG"), encoding="latin-1") as f:
        names = tuple(f.read().splitlines()[:2])
    check(names == tuple(setup_names()),
          f"ZENDRAL.CFG holds {names}, the set-up block gives {setup_names()}")
    return names


def substitute(text, directory, port=None, user=None, user_in_text=None, bindir=None):
    """`text` with the recipe's door directory, and where given its port, its
    user (`user_in_text`) and the installed program's directory, replaced by
    the test's; each must be there to be replaced."""
    mark = "\0"  # the directory stays out of the user's replacement
    replacements = [(re.escape(DOOR_DIR) + r"(?![\w.-])", mark, "the door directory")]
    if port is not None:
        replacements.append((rf"\b{PORT}\b", str(port), "the port"))
    if user is not None:
        replacements.append((rf"(?<![\w./-]){re.escape(user_in_text)}(?![\w./-])", user, "the user"))
    if bindir is not None:
        replacements.append((re.escape(INSTALLED) + r"\b", os.path.join(bindir, "zendral"), "the program's path"))
    for pattern, replacement, what in replacements:
        text, count = re.subn(pattern, lambda _: replacement, text)
        check(count > 0, f"the recipe no longer names {what}: {text!r}")
    return text.replace(mark, directory)


@contextlib.contextmanager
def scratch_dir():
    """A scratch directory that other users may pass through (tempfile's are
    0700), removed afterwards."""
    path = tempfile.mkdtemp(prefix="zendral-recipe-")
    try:
        os.chmod(path, 0o755)
        yield path
    finally:
        shutil.rmtree(path, ignore_errors=True)


def install(prefix, program):
    """Lays out `prefix` as `make install` does for what the recipes run:
    bin/zendral (a copy of `program`), bin/zendral-setup and the screen files
    in share/zendral. Returns the bin directory."""
    bindir = os.path.join(prefix, "bin")
    share = os.path.join(prefix, "share", "zendral")
    os.makedirs(bindir)
    os.makedirs(share)
    shutil.copy(program, os.path.join(bindir, "zendral"))
    shutil.copy(os.path.join(SOURCE, "tools", "zendral-setup"), bindir)
    art = os.path.join(SOURCE, "art")
    for name in os.listdir(art):
        if name.lower().endswith(".ans"):
            shutil.copy(os.path.join(art, name), share)
    for root, dirs, _ in os.walk(prefix):
        for d in dirs:
            os.chmod(os.path.join(root, d), 0o755)
    return bindir


def path_with(bindir):
    """PATH with `bindir` first, as for a sysop who installed there."""
    return bindir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")


def free_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class Tool:
    """A program started in a session of its own (a group to stop at once),
    all it writes on standard output and error kept for the failure message."""

    def __init__(self, args, **kwargs):
        self.args = args
        self.output = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT,
                                     start_new_session=True, **kwargs)

    def said(self):
        self.output.seek(0)
        return f"{self.args[0]} wrote:\n" + self.output.read().decode(errors="replace")

    def wait_listening(self, port, timeout=10.0):
        """Waits until something listens on `port` (read from /proc/net)."""
        end = time.monotonic() + timeout
        while not listening(port):
            check(self.proc.poll() is None, f"{self.args[0]} ended, exit {self.proc.returncode}; {self.said()}")
            check(time.monotonic() < end, f"nothing listens on {port}; {self.said()}")
            time.sleep(0.02)

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 15)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, 9)
                self.proc.wait()
        self.output.close()


def listening(port):
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port:
                return True
    return False


def run_lines(lines, env):
    """Runs each line with the shell, as a sysop types it; each must succeed."""
    for line in lines:
        result = subprocess.run(["/bin/sh", "-c", line], env=env, capture_output=True, timeout=60)
        check(result.returncode == 0, f"{line!r}: exit {result.returncode}\n{result.stdout.decode()}"
                                      f"{result.stderr.decode()}")


def test_user_name():
    return f"zendral-t{os.getpid()}"


def processes_of(uid):
    pids = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.stat(f"/proc/{entry}").st_uid == uid:
                pids.append(int(entry))
        except OSError:
            pass
    return pids


@contextlib.contextmanager
def removed_afterwards(user):
    """Removes `user` (made by a recipe) on the way out, once the doors it
    ran have ended."""
    try:
        yield user
    finally:
        try:
            uid = pwd.getpwnam(user).pw_uid
        except KeyError:
            uid = None
        if uid is not None:
            end = time.monotonic() + 5
            while processes_of(uid) and time.monotonic() < end:
                time.sleep(0.05)
            result = subprocess.run(["userdel", user], capture_output=True, timeout=30)
            if result.returncode != 0:
                message = f"userdel {user}: exit {result.returncode}: {result.stderr.decode()}"
                check(sys.exc_info()[0] is not None, message)  # a failure already on its way says more
                print("  " + message)


def set_up(directory, bindir, user=None):
    """The set-up block's lines but the last (systemctl) run as written,
    the door directory and the user replaced: useradd, zendral-setup, chown.
    Without `user` only the zendral-setup line runs."""
    lines = setup_block()
    check(lines[-1].startswith("systemctl "), f"the set-up block ends {lines[-1]!r}")
    lines = lines[:-1]
    if user is None:
        lines = [line for line in lines if line.startswith("zendral-setup ")]
        lines = [substitute(line, directory) for line in lines]
    else:
        lines = substitute("\n".join(lines), directory, user=user, user_in_text=unit_user()).split("\n")
    run_lines(lines, dict(os.environ, PATH=path_with(bindir)))


def unit_settings(path):
    settings = {}
    with open(path) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.strip().split("=", 1)
                settings.setdefault(key, value)
    return settings


def unit_user():
    """The User= of the shipped service, whom the set-up block makes."""
    return unit_settings(os.path.join(SOURCE, "dist", "systemd", "zendral@.service"))["User"]


# The name a caller of the recipes' doors (started with --ask-name) gives.
CALLER = "Grace Hopper"


def check_the_call_was_logged(directory, user=None, name=CALLER):
    """The door wrote its call log in the door directory (as `user`), for the
    caller `name`."""
    log = os.path.join(directory, "ZENDRAL.LOG")
    check(os.path.isfile(log), f"no ZENDRAL.LOG in the door directory: {sorted(os.listdir(directory))}")
    with open(log, encoding="latin-1") as f:
        text = f.read()
    check(f"caller {name};" in text, f"the log names no {name}:\n{text}")
    if user is not None:
        check(os.stat(log).st_uid == pwd.getpwnam(user).pw_uid, f"ZENDRAL.LOG is not {user}'s")


@contextlib.contextmanager
def socat_doors(bindir, directory):
    """socat started by the README's line, its port and door directory
    replaced, with `bindir` (an `install`) first on PATH. Yields socat (a
    Tool), the port and the program socat's doors run."""
    port = free_port()
    socat = Tool(shlex.split(substitute(socat_line(), directory, port=port)),
                 env=dict(os.environ, PATH=path_with(bindir)))
    try:
        socat.wait_listening(port)
        yield socat, port, os.path.join(bindir, "zendral")
    finally:
        socat.stop()


def can_switch_users():
    return os.geteuid() == 0
