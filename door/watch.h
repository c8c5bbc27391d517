#pragma once
// Watching a door from another terminal: a door serving a caller listens on a
// Unix socket in the owner-only directory `.zendral` of the door directory.
// `zendral --watch` asks each door there for a one-line status, or attaches
// as a console: it gets the caller's screen with the status line and sends
// the sysop's keys, which count as the local console's.
//
// Records from a watcher are four bytes: kind, character, scan code, Alt.
// Messages to it are a kind byte, a 32-bit length and that many bytes.

#include "platform/console.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The directory, inside the door directory, that holds the doors' sockets.
constexpr const char* kWatchDir = ".zendral";

/// Record kinds from a watcher.
constexpr uint8_t kWatchAsk = 'Q';     // status wanted: one line comes back, then EOF
constexpr uint8_t kWatchAttach = 'A';  // frames wanted: the watcher is a console now
constexpr uint8_t kWatchKey = 'K';     // a key: character, scan code, Alt
constexpr uint8_t kWatchShellDone = 'D';  // the watcher's shell has ended
/// Message kinds to a watcher.
constexpr uint8_t kWatchFrame = 'F';  // a whole ScreenBuffer
constexpr uint8_t kWatchShell = 'S';  // run the shell; the text says how to come back

/// Opens `dir`/.zendral as the door's rendezvous, making it (mode 0700) when
/// `create`. Refuses (-1, `why`) a directory that is a link, is not the
/// effective user's (root may open anyone's) or that others may enter.
int OpenWatchDir(const std::string& dir, bool create, std::string* why);
/// The name of the socket of the door with process id `pid` (as text), and
/// the process id a socket's name gives.
std::string WatchSocketName(const std::string& pid);
std::string WatchSocketPid(const std::string& name);
/// The doors' sockets in `dirFd`, in the order of their process ids.
std::vector<std::string> WatchSocketNames(int dirFd);
/// Removes the sockets in `dirFd` that nobody listens on any more (left by a
/// killed door: its process is gone and the socket refuses); returns how many.
int RemoveStaleSockets(int dirFd);
/// Connects to socket `name` in `dirFd`; -1 with errno when that fails.
int ConnectWatchSocket(int dirFd, const std::string& name);
/// True when the process at the other end of `fd` runs as the effective user
/// of this one, or as root.
bool PeerMayWatch(int fd);
/// The watcher's side: true when the door at the other end of `fd` runs as
/// this user or, for root, as the user who owns the rendezvous `dirFd`
/// (root may watch the BBS user's doors, and only doors that user runs).
bool DoorMayBeWatched(int fd, int dirFd);

/// With a caller: cleans and opens the rendezvous in the current directory
/// and listens there, unlinked again at exit. False when the door cannot be
/// watched, having said why once on standard error; with `quiet` (the sysop
/// has been told the directory cannot be written) a directory that cannot
/// be written goes unsaid. The caller plays on.
bool OpenWatchPoint(bool quiet = false);
/// Async-signal-safe: unlinks the door's socket (a fatal signal's way out).
void WatchEmergencyCleanup();
/// The console that serves the watchers beside `inner` (null: headless).
/// Needs OpenWatchPoint first.
std::unique_ptr<Console> WatchedConsole(std::unique_ptr<Console> inner);

/// Listens on `name` in `dirFd` (tests; OpenWatchPoint does it for the door).
bool ListenForWatchers(int dirFd, const std::string& name, std::string* why);
/// Stops listening, closes every watcher and unlinks the socket.
void CloseWatchPoint();
/// The one-line status a watcher is told.
std::string WatchStatusLine();
