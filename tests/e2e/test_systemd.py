"""The systemd units for a door without a BBS: they install with the
program's path, systemd-analyze finds nothing wrong in them and rates the
service's sandbox, and the README's set-up block (run as written, the user
and the door directory replaced) with the shipped service's ExecStart=,
WorkingDirectory= and User= serves a telnet caller, systemd-socket-activate
standing in for systemd's Accept=yes socket."""

import os
import pwd
import re
import shlex
import shutil
import subprocess
import sys

from pty_door import TelnetCaller, check, run_tests, say_name, whole_call
from readme_recipes import (CALLER, SOURCE, Tool, can_switch_users, check_the_call_was_logged, configured_names, free_port,
                            guest_drop_file, install, removed_afterwards, scratch_dir, set_up, substitute,
                            test_user_name, unit_settings)

PROGRAM = os.path.abspath(sys.argv[1])

# The most `systemd-analyze security` may rate the service's exposure, in
# tenths: 0.4 on systemd 252 (8.5 without the sandbox), with room for a later
# systemd that weighs a setting of its own.
EXPOSURE_LIMIT = 10


def install_units(prefix):
    """`make install-units` into `prefix`; returns the directory of the units."""
    subprocess.run(["make", "-s", "-C", SOURCE, "install-units", f"PREFIX={prefix}", "DESTDIR="], check=True,
                   capture_output=True, timeout=30)
    return os.path.join(prefix, "lib", "systemd", "system")


def test_the_units_install_verify_and_keep_the_door_in_a_sandbox():
    with scratch_dir() as prefix:
        install(prefix, PROGRAM)
        units = install_units(prefix)
        check(sorted(os.listdir(units)) == ["zendral-rlogin.socket", "zendral-rlogin@.service", "zendral.socket",
                                            "zendral@.service"], f"installed {os.listdir(units)}")
        service_path = os.path.join(units, "zendral@.service")
        # The rlogin service is the telnet one but for what it runs.
        telnet_lines, rlogin_lines = (
            [line for line in open(os.path.join(units, name)).read().split("[Unit]", 1)[1].splitlines()
             if not line.startswith(("Description=", "ExecStart="))]
            for name in ("zendral@.service", "zendral-rlogin@.service"))
        check(telnet_lines == rlogin_lines, "the rlogin service's settings differ from the telnet one's")
        rlogin_start = unit_settings(os.path.join(units, "zendral-rlogin@.service"))["ExecStart"]
        check(rlogin_start == os.path.join(prefix, "bin", "zendral") + " --rlogin", f"ExecStart={rlogin_start}")
        check(unit_settings(os.path.join(units, "zendral-rlogin.socket"))["Accept"] == "yes", "rlogin: not one door per caller")
        service = unit_settings(service_path)
        check(service["ExecStart"].startswith(os.path.join(prefix, "bin", "zendral") + " --inetd "),
              f"ExecStart={service['ExecStart']}")
        check(service["WorkingDirectory"] == service["ReadWritePaths"], "the door directory is not writable")
        check(unit_settings(os.path.join(units, "zendral.socket"))["Accept"] == "yes", "not one door per caller")
        result = subprocess.run(["systemd-analyze", "verify", "--man=no", os.path.join(units, "zendral.socket"),
                                 service_path, os.path.join(units, "zendral-rlogin.socket"),
                                 os.path.join(units, "zendral-rlogin@.service")], capture_output=True, timeout=60)
        check(result.returncode == 0 and not result.stdout.strip() and not result.stderr.strip(),
              f"systemd-analyze: exit {result.returncode}\n{result.stdout.decode()}{result.stderr.decode()}")

        instance = os.path.join(units, "zendral@1.service")
        shutil.copy(service_path, instance)
        result = subprocess.run(["systemd-analyze", "security", "--offline=yes", f"--threshold={EXPOSURE_LIMIT}",
                                 "--no-pager", instance], capture_output=True, timeout=60)
        output = result.stdout.decode() + result.stderr.decode()
        figure = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", output)
        check(figure, f"systemd-analyze security: exit {result.returncode}\n{output}")
        print(f"  exposure {figure.group(1)}")
        check(result.returncode == 0, f"exposure {figure.group(1)} is above {EXPOSURE_LIMIT / 10}:\n{output}")


def test_the_readme_set_up_and_the_service_serve_a_telnet_caller():
    """The set-up block's useradd, zendral-setup and chown run for real (the
    user named as the service's User=) and write the README's DOOR32.SYS; the
    caller goes past the configured door's intro and credits to its menu and
    leaves."""
    if not can_switch_users():
        print("  skipped: the set-up block adds a user and runs the door as it, which only root can")
        return
    with scratch_dir() as scratch, removed_afterwards(test_user_name()) as user:
        prefix = os.path.join(scratch, "usr")
        bindir = install(prefix, PROGRAM)
        service = unit_settings(os.path.join(install_units(prefix), "zendral@.service"))
        directory = os.path.join(scratch, "door")
        set_up(directory, bindir, user)
        with open(os.path.join(directory, "DOOR32.SYS")) as f:
            written = f.read().splitlines()
        check(written == guest_drop_file().splitlines(), f"the set-up's DOOR32.SYS is not the README's: {written}")
        account = pwd.getpwnam(user)
        port = free_port()
        # As systemd runs the service: its user, its working directory, the
        # accepted connection on standard input/output, PATH systemd's own.
        activate = Tool(["systemd-socket-activate", "-l", f"127.0.0.1:{port}", "--accept", "--inetd",
                         shutil.which("setpriv"), f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}",
                         "--init-groups", "--", *shlex.split(service["ExecStart"])],
                        cwd=substitute(service["WorkingDirectory"], directory),
                        env={"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"})
        try:
            activate.wait_listening(port)
            telnet = TelnetCaller(port)
            try:
                bbs, sysop = configured_names(directory)
                say_name(telnet, CALLER)
                whole_call(telnet, keys=b"x q x", bbs=bbs, sysop=sysop)
                telnet.client.expect("Connection closed by foreign host", timeout=5)
                check_the_call_was_logged(directory, user)
            finally:
                telnet.client.close(force=True)
        except Exception as e:  # noqa: BLE001 - the tool's own words go with any failure
            raise AssertionError(f"{e}\n{activate.said()}") from e
        finally:
            activate.stop()


run_tests([
    test_the_units_install_verify_and_keep_the_door_in_a_sandbox,
    test_the_readme_set_up_and_the_service_serve_a_telnet_caller,
])
