#pragma once
// The process's standard descriptors, and the few things the door does with
// a descriptor it already holds: read a piece, write it all, close it.

#include <cstddef>
#include <string>
#include <sys/types.h>

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

/// True when `fd` is a terminal.
bool IsTerminal(int fd);
/// Reads up to `size` bytes, again after a signal: the count, 0 at the end,
/// or -1 with errno.
ssize_t ReadSome(int fd, void* buffer, size_t size);
/// One write of the whole of `bytes`, again after a signal but never
/// continued: the count written, or -1 with errno. Async-signal-safe.
ssize_t WriteOnce(int fd, const void* bytes, size_t size);
/// Writes all of `text`, as many writes as it takes; stops at an error.
void WriteAll(int fd, const std::string& text);
/// Closes `fd`; nothing for -1. Async-signal-safe.
void CloseDescriptor(int fd);
/// `text` to standard error, as far as it goes: start-up errors go to the
/// sysop, never to standard output, which may be the caller's line. Nothing
/// once standard error turned out to be the caller's line itself.
void WriteToStandardError(const std::string& text);
/// Notes that the caller is served on `fd`: where standard error is the same
/// open file (inetd hands one socket over as all three), what the door says
/// for the sysop's log would reach the caller instead, and is kept back.
void KeepStandardErrorFromLine(int fd);
