#pragma once
// `zendral --watch`: the doors serving callers in a door directory, listed,
// or one of them watched and steered from this terminal as its console.

#include <string>

/// Lists the doors in `dir` (one line each: process id, caller, minutes
/// left, what the caller is doing) when `id` is empty; else attaches this
/// terminal to door `id` until Ctrl-] or the door ends. Stale sockets are
/// removed on the way. Returns the program's exit code.
int WatchMain(const std::string& dir, const std::string& id);
