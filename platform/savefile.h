#pragma once
// Writing a whole file so that nobody ever sees half of it: the new contents
// go to a temporary file beside it, onto the disk, and are renamed over it.
// The door directory may be shared with other local users, so a temporary
// file is always one the door has just made itself, never whatever stood
// under its name.

#include <string>
#include <string_view>
#include <vector>

/// The temporary file written before it is renamed to `target`; the process
/// id keeps two doors apart.
std::string TemporaryNameFor(const std::string& target);

/// The whole of `bytes` as the door's file `name`, the one writer of the
/// files in the door directory: an existing file of that name in any case
/// spelling is the one replaced, not joined by a second. 0, or the errno
/// that stopped it, with the old file whole.
int SaveDoorFile(const std::string& name, std::string_view bytes);

/// The whole of `bytes` as the file at `path` exactly (no look-up of
/// another spelling), the same way: 0, or the errno that stopped it.
int SaveFileAt(const std::string& path, std::string_view bytes);

/// The same for the file `name` in the directory `dirFd`: the temporary file
/// beside it, the rename and the sync all there.
int SaveFileIn(int dirFd, const std::string& name, std::string_view bytes);

/// A new file name, unique among processes sharing a directory and later in
/// sorting order than any this process made before: the wall clock's time
/// in nanoseconds, the process id and a counter, all at fixed widths, then
/// `suffix`.
std::string OrderedUniqueName(const std::string& suffix);

/// Makes `target` a second name of the file `existing` (a hard link through
/// the temporary name, renamed into place): no data is copied. 0, or the
/// errno that stopped it, with `target` as it was.
int LinkFileInPlace(const std::string& existing, const std::string& target);

/// Removes from `dir` the temporary files (TemporaryNameFor) of the files
/// `names`, in any case spelling, that were left by processes no longer
/// running; those of a live process stay. Returns how many were removed.
int RemoveAbandonedTemporaries(const std::string& dir, const std::vector<std::string>& names);
/// The same in the directory `dirFd`.
int RemoveAbandonedTemporariesIn(int dirFd, const std::vector<std::string>& names);
