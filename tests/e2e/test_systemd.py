"""The systemd units for a door without a BBS: they install with the
program's path, systemd-analyze finds nothing wrong in them, and the
service's command serves a telnet caller on an accepted socket, as systemd
hands it over (StandardInput=StandardOutput=socket)."""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile

from pty_door import TelnetCaller, check, copy_art, run_tests

PROGRAM = os.path.abspath(sys.argv[1])
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def install_units(prefix):
    """`make install-units` into `prefix`, the program copied where the
    service expects it; returns the directory of the units."""
    subprocess.run(["make", "-s", "-C", SOURCE, "install-units", f"PREFIX={prefix}", "DESTDIR="], check=True,
                   capture_output=True, timeout=30)
    os.makedirs(os.path.join(prefix, "bin"))
    shutil.copy(PROGRAM, os.path.join(prefix, "bin", "zendral"))
    return os.path.join(prefix, "lib", "systemd", "system")


def unit_settings(path):
    settings = {}
    with open(path) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.strip().split("=", 1)
                settings[key] = value
    return settings


def test_the_units_install_and_verify():
    with tempfile.TemporaryDirectory() as prefix:
        units = install_units(prefix)
        check(sorted(os.listdir(units)) == ["zendral.socket", "zendral@.service"], f"installed {os.listdir(units)}")
        service = unit_settings(os.path.join(units, "zendral@.service"))
        check(service["ExecStart"].startswith(os.path.join(prefix, "bin", "zendral") + " --inetd "),
              f"ExecStart={service['ExecStart']}")
        check(service["WorkingDirectory"] == service["ReadWritePaths"], "the door directory is not writable")
        check(unit_settings(os.path.join(units, "zendral.socket"))["Accept"] == "yes", "not one door per caller")
        result = subprocess.run(["systemd-analyze", "verify", "--man=no", os.path.join(units, "zendral.socket"),
                                 os.path.join(units, "zendral@.service")], capture_output=True, timeout=60)
        check(result.returncode == 0 and not result.stdout.strip() and not result.stderr.strip(),
              f"systemd-analyze: exit {result.returncode}\n{result.stdout.decode()}{result.stderr.decode()}")


def test_the_services_command_serves_a_telnet_caller_on_the_accepted_socket():
    with tempfile.TemporaryDirectory() as prefix, tempfile.TemporaryDirectory() as door_dir:
        service = unit_settings(os.path.join(install_units(prefix), "zendral@.service"))
        command = shlex.split(service["ExecStart"])
        with open(os.path.join(door_dir, command[-1]), "w") as f:
            f.write("0\n0\n38400\nTelnet\n1\nAlan Turing\nAlan\n10\n20\n1\n1\n")
        copy_art(door_dir)
        telnet = TelnetCaller()
        # WorkingDirectory= stands for the door directory, here a scratch one.
        door = subprocess.Popen(command, stdin=telnet.conn, stdout=telnet.conn, stderr=subprocess.PIPE, cwd=door_dir,
                                start_new_session=True)
        telnet.conn.close()
        try:
            check(telnet.read_until("[Press a Key]"), "telnet showed:\n" + telnet.text())
            telnet.client.send("x")  # character mode: one key, no Enter
            check(telnet.read_until("Brought to you courtesy of"), "no credits:\n" + telnet.text())
            telnet.client.close(force=True)
            door.wait(timeout=5)
            check(door.returncode == 0, f"exit {door.returncode}")
            check(door.stderr.read() == b"", "the door complained")
        finally:
            if door.poll() is None:
                door.kill()
                door.wait()


run_tests([
    test_the_units_install_and_verify,
    test_the_services_command_serves_a_telnet_caller_on_the_accepted_socket,
])
