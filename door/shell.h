#pragma once
// The sysop's shell, started by Alt-J while the door waits for a key: the
// sysop's terminal goes to the command interpreter while the caller waits, on
// the caller's own time.

#include <string>

/// Shows `notice` on `terminal`, then runs COMSPEC (else SHELL, else /bin/sh)
/// with `terminal` (-1: /dev/null) as its standard descriptors and waits for
/// it: "" or why it could not start.
std::string RunSysopShellOn(int terminal, const std::string& notice);
/// Runs COMSPEC (else SHELL, else /bin/sh) on the sysop's terminal until it ends.
void SysopShell();
