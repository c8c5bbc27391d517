"""The Debian package (`make deb-files` packaging the program given, as `make
deb` does the one it builds): what it holds, lintian finding nothing wrong in
it, the packaged program serving a caller to the intro from a door directory
the packaged zendral-setup laid out, and, as root, a real install and purge
that leave the machine as it was, with or without a zendral user of the
sysop's own."""

import contextlib
import fcntl
import glob
import gzip
import os
import pwd
import grp
import subprocess
import sys
import tempfile

from pty_door import PRESS_KEY, VERSION, Caller, check, run_tests, socket_door, write_door_sys
from readme_recipes import SOURCE, unit_settings

PROGRAM = os.path.abspath(sys.argv[1])

USER = "zendral"
# The comment the package's postinst gives the user it makes.
PACKAGE_USER_COMMENT = "The Zendral door (zendral package)"


def run(args, timeout=120, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kwargs)
    check(result.returncode == 0, f"{' '.join(args)}: exit {result.returncode}\n{result.stdout}{result.stderr}")
    return result.stdout


def is_static(program):
    return "There is no dynamic section" in run(["readelf", "--dynamic", program])


def takes_archives(program):
    """Whether `program` has ncursesw linked in from its archive (the
    project's builds other than `make deb`'s)."""
    return "libncursesw" not in run(["readelf", "--dynamic", program])


@contextlib.contextmanager
def package():
    """The .deb of PROGRAM, made once for every test in a scratch directory
    of its own (the optimised and the sanitized runs may package at once)."""
    with tempfile.TemporaryDirectory(prefix="zendral-deb-") as scratch:
        run(["make", "-s", "-C", SOURCE, "deb-files", f"PROGRAM={PROGRAM}", f"DEB_BUILD={scratch}",
             f"DIST_DIR={scratch}/dist"])
        debs = glob.glob(os.path.join(scratch, "dist", "*.deb"))
        arch = run(["dpkg", "--print-architecture"]).strip()
        check([os.path.basename(d) for d in debs] == [f"zendral_{VERSION}_{arch}.deb"], f"made {debs}")
        yield debs[0]


def unpacked(deb, root):
    run(["dpkg-deb", "-x", deb, root])
    return root


def contents(deb):
    """(kind, path) of each entry `dpkg-deb -c` lists: "d" a directory, "l"
    a link, "-" a file; the paths as installed."""
    entries = []
    for line in run(["dpkg-deb", "-c", deb]).splitlines():
        check(" root/root " in line, f"not root's: {line}")
        path = line.split(" -> ")[0].split(None, 5)[5].lstrip(".").rstrip("/")
        entries.append((line[0], path or "/"))
    return entries


def field(deb, name):
    return run(["dpkg-deb", "-f", deb, name]).strip()


def test_the_package_holds_the_door_and_lintian_finds_nothing_wrong():
    art = sorted(name for name in os.listdir(os.path.join(SOURCE, "art")) if name.lower().endswith(".ans"))
    deb = DEB
    with tempfile.TemporaryDirectory() as root:
        files = sorted(path for kind, path in contents(deb) if kind != "d")
        units = next((os.path.dirname(f) for f in files if f.endswith("/zendral.socket")), "")
        check(units in ("/lib/systemd/system", "/usr/lib/systemd/system"), f"units in {units!r}")
        expected = sorted(["/usr/bin/zendral", "/usr/bin/zendral-setup", "/usr/share/man/man6/zendral.6.gz",
                           "/usr/share/man/man6/zendral-setup.6.gz", "/usr/share/doc/zendral/README.md.gz",
                           "/usr/share/doc/zendral/copyright", "/usr/share/doc/zendral/changelog.gz",
                           f"{units}/zendral.socket", f"{units}/zendral@.service",
                           f"{units}/zendral-rlogin.socket", f"{units}/zendral-rlogin@.service",
                           *(f"/usr/share/zendral/{name}" for name in art)])
        check(files == expected, f"the package holds {files}")

        check(field(deb, "Version") == VERSION, f"version {field(deb, 'Version')}, VERSION says {VERSION}")
        depends = field(deb, "Depends")
        check(is_static(PROGRAM) or "libc6" in depends, f"Depends: {depends} (none of the program's libraries)")

        unpacked(deb, root)
        service = unit_settings(os.path.join(root, units.lstrip("/"), "zendral@.service"))
        check(service["ExecStart"] == "/usr/bin/zendral --inetd --ask-name DOOR32.SYS", f"ExecStart={service['ExecStart']}")
        rlogin = unit_settings(os.path.join(root, units.lstrip("/"), "zendral-rlogin@.service"))
        check(rlogin["ExecStart"] == "/usr/bin/zendral --rlogin", f"ExecStart={rlogin['ExecStart']}")
        with gzip.open(os.path.join(root, "usr/share/man/man6/zendral.6.gz"), "rt") as f:
            check(f'"zendral {VERSION}"' in f.readline(), "the manual page names another version")
        with gzip.open(os.path.join(root, "usr/share/doc/zendral/changelog.gz"), "rt") as f:
            check(f.readline().startswith(f"zendral ({VERSION})"), "the changelog names another version")

        # A program with the libraries' archives linked in (as `make build`
        # and the tests' build make it) holds copies of ncurses and zlib, and
        # the static one is itself an error to lintian: `make deb` links with
        # the shared libraries instead. Any other tag, down to the pedantic
        # ones, is a fault.
        result = subprocess.run(["lintian", "--pedantic", deb], capture_output=True, text=True, timeout=100)
        tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:", "I:", "P:")]
        linkage = ("E: zendral: statically-linked-binary [usr/bin/zendral]", "E: zendral: embedded-library ")
        allowed = [t for t in tags
                   if takes_archives(PROGRAM) and t.startswith(linkage) and t.endswith("[usr/bin/zendral]")]
        for tag in allowed:
            print(f"  lintian on a program with the archives linked in: {tag}")
        check([t for t in tags if t not in allowed] == [], "lintian:\n" + result.stdout + result.stderr)


def test_the_packaged_program_serves_a_caller():
    """The packaged zendral-setup finds the packaged screens and program
    beside it and configures a directory, where the packaged program takes
    a caller on a socket to the intro."""
    with tempfile.TemporaryDirectory() as root:
        unpacked(DEB, root)
        program = os.path.join(root, "usr/bin/zendral")
        check(run([program, "--version"]) == f"zendral {VERSION}\n", "--version names another version")
        door_dir = os.path.join(root, "door")
        run([os.path.join(root, "usr/bin/zendral-setup"), "--bbs", "Test Board BBS", "--sysop", "Tess Sysop",
             door_dir], env={**os.environ, "PATH": "/usr/bin:/bin"})
        write_door_sys(os.path.join(door_dir, "DOOR.SYS"))
        door, caller_sock = socket_door(program, door_dir)
        try:
            caller = Caller(caller_sock.fileno())
            check(caller.wait_for("[Press a Key]", park=PRESS_KEY), "no intro:\n" + caller.text())
            caller_sock.close()
            check(door.finish(timeout=5) == 0, "the door did not end well after the caller left")
        finally:
            door.close()


def user_state():
    """The zendral user and group as the system has them (None where not)."""
    try:
        user = pwd.getpwnam(USER)
    except KeyError:
        user = None
    try:
        group = grp.getgrnam(USER)
    except KeyError:
        group = None
    return user, group


def dpkg_knows_the_package():
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", "zendral"], capture_output=True,
                            text=True, timeout=30)
    return result.returncode == 0 and result.stdout not in ("", "not-installed")


@contextlib.contextmanager
def one_installer():
    """Holds off the other run of this test (the optimised and the sanitized
    program) while this one installs and purges."""
    with open(os.path.join(tempfile.gettempdir(), "zendral-test-deb.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def dpkg(*args):
    """dpkg run as apt runs it: once dpkg's front-end lock is had, waited
    for while another front end (apt-get) holds it."""
    lock = os.open("/var/lib/dpkg/lock-frontend", os.O_RDWR | os.O_CREAT, 0o640)
    try:
        fcntl.lockf(lock, fcntl.LOCK_EX)
        run(["dpkg", *args], env={**os.environ, "DPKG_FRONTEND_LOCKED": "1", "DEBIAN_FRONTEND": "noninteractive"})
    finally:
        os.close(lock)


def test_install_and_purge_leave_the_machine_as_it_was():
    """For real, as root: installed, the package makes the zendral user
    (unless the sysop has one, which it keeps), enables no unit and makes no
    door directory; purged, its files, its user and dpkg's record of it are
    gone."""
    if os.geteuid() != 0:
        print("  skipped: installing a package takes root")
        return
    deb = DEB
    with one_installer():
        if dpkg_knows_the_package() or os.path.exists("/usr/bin/zendral"):
            print("  skipped: a zendral package is installed on this machine already")
            return
        if user_state() != (None, None):
            print(f"  skipped: this machine has a {USER} user or group of its own")
            return
        paths = [path for _, path in contents(deb)]
        before = {path for path in paths if os.path.lexists(path)}
        wants = glob.glob("/etc/systemd/system/*.wants/zendral*")
        for sysop_has_user in (False, True):
            try:
                if sysop_has_user:
                    run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", USER])
                dpkg("--install", deb)
                user, _ = user_state()
                check(user is not None, "no zendral user after install")
                made = user.pw_gecos == PACKAGE_USER_COMMENT
                check(made != sysop_has_user, f"the user's comment is {user.pw_gecos!r}")
                if made:
                    check(user.pw_uid < 1000 and user.pw_shell == "/usr/sbin/nologin"
                          and user.pw_dir == "/srv/bbs/doors/zendral", f"the user made: {user}")
                check(not os.path.exists("/srv/bbs/doors/zendral"), "the package made a door directory")
                check(glob.glob("/etc/systemd/system/*.wants/zendral*") == wants, "a unit was enabled")
                check(run(["/usr/bin/zendral", "--version"]) == f"zendral {VERSION}\n", "installed --version")
            finally:
                if dpkg_knows_the_package():
                    dpkg("--purge", "zendral")
                kept = user_state()[0] is not None
                if sysop_has_user and kept:
                    run(["userdel", USER])
            left = sorted(path for path in paths if os.path.lexists(path) and path not in before)
            check(left == [], f"left after purge: {left}")
            check(not dpkg_knows_the_package(), "dpkg still knows the package")
            check(glob.glob("/var/lib/dpkg/info/zendral.*") == [], "dpkg's files for the package are left")
            check(glob.glob("/var/lib/systemd/deb-systemd-helper-*/**/zendral*", recursive=True) == [],
                  "deb-systemd-helper's state for the socket is left")
            check(kept == sysop_has_user, "purge removed the sysop's own zendral user" if sysop_has_user
                  else "purge left the zendral user the package made")
            check(user_state() == (None, None), f"left after purge: {user_state()}")


with package() as DEB:
    run_tests([test_the_package_holds_the_door_and_lintian_finds_nothing_wrong,
               test_the_packaged_program_serves_a_caller,
               test_install_and_purge_leave_the_machine_as_it_was])
