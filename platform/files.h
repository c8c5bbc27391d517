#pragma once
// File look-ups as DOS made them: names match regardless of case, and the
// last part of a path may hold the wildcards * and ?.

#include "platform/userid.h"

#include <cstdint>
#include <string>
#include <vector>

/// Finds the one regular file `path` names (exact spelling first, then the
/// last component case-insensitively, with wildcards). True with its real
/// path in `found` when exactly one file matches.
bool FindOneFile(const std::string& path, std::string* found);
/// The name to write `name` under: the one existing file it names in any
/// spelling, so that it is replaced rather than joined by a second, else
/// `name` as given.
std::string FileToWrite(const std::string& name);
/// What `path` names when it is there but no regular file (through a link):
/// "a FIFO", "a directory", "a device", "a socket"; "" otherwise, missing
/// or a file.
std::string NotAFileKind(const std::string& path);
/// True when `path` is itself a regular file, not a link to one.
bool IsRegularFileItself(const std::string& path);
/// True when `name` matches the DOS wildcard `pattern`, ignoring case:
/// * matches any run of characters, ? exactly one.
bool WildcardMatch(const std::string& pattern, const std::string& name);
/// Opens `path` with `flags` (open's; reading when 0) and, for O_CREAT,
/// `mode`, when it is a regular file (a link to one will do, unless `flags`
/// hold O_NOFOLLOW): never waits in open for a FIFO's other end or on a
/// device. -1 with errno otherwise (EINVAL for something that is not a
/// regular file). Async-signal-safe.
int OpenRegularFile(const char* path, int flags = 0, unsigned mode = 0);
/// The current directory's path, or "." when it cannot be told.
std::string CurrentDirectory();
/// Reads a whole regular file, at most `limit` bytes; false (errno says why)
/// when it cannot be read.
bool ReadFileBytes(const std::string& path, size_t limit, std::string* bytes);
/// Opens `path` for appending, made (`mode` less the umask) when missing: a
/// regular file only, never through a link, never waiting on a FIFO. -1 with
/// errno otherwise. Async-signal-safe.
int OpenForAppend(const char* path, unsigned mode = 0666);
/// The size of the open file `fd`, or -1 when it cannot be told.
long long FileSizeOf(int fd);
/// True when the open file `fd` is the file `path` names now.
bool IsSameFile(int fd, const std::string& path);
/// 0 when this process (by its effective ids) may read `path`, or write it
/// when `write` is set; else the errno that says why not.
int AccessError(const std::string& path, bool write);
/// 0 when `path` is a directory (or a link to one) whose names this process
/// may read; else the errno that says why not (ENOTDIR for anything else).
int DirectoryError(const std::string& path);
/// Makes `path` as a new file and removes it again, to learn whether new
/// files can be made there: 0, or the errno that stopped it.
int TryMakingFile(const std::string& path);
/// Makes the directory `path` (mode 0777 less the umask) unless a directory
/// is already there: 0, or the errno that stopped it.
int MakeDirectory(const std::string& path);
/// The names in the directory `path` (not "." and ".."), in no order: 0, or
/// the errno that stopped it (ENOENT for a directory that is not there).
int ListDirectory(const std::string& path, std::vector<std::string>* names);
/// The last modification of `path` in nanoseconds since the epoch, or -1
/// when it cannot be told.
int64_t ModifiedAt(const std::string& path);

/// The room this process has on the file system that holds `path`.
struct FileSystemRoom {
  unsigned long long bytesFree = 0, bytesTotal = 0;
  unsigned long long filesFree = 0, filesTotal = 0;  // 0 in all: it does not count files
  bool readOnly = false;
};
/// 0 with `room` filled, or the errno that stopped it.
int RoomOnFileSystem(const std::string& path, FileSystemRoom* room);

// A directory used through its descriptor: the names read, made, renamed and
// removed there are in the directory that was opened and looked at, whatever
// its name in the directory above comes to stand for meanwhile.

/// Opens the directory `path` itself, never through a link (-1, errno ELOOP),
/// made first (mode 0777 less the umask) when `create` and nothing is there:
/// its descriptor, or -1 with errno (ENOTDIR for anything else).
int OpenDirectoryItself(const std::string& path, bool create);
/// Who besides root may change what an opened directory is, as the
/// permission bits tell (access control lists are not read).
struct DirectoryHolders {
  UserId owner;        // the directory's owner
  UserId parentOwner;  // the owner of the directory it is in, who may always put another in its place
  bool parentOpen;    // that directory's group or everyone may do so too: they may write it, and
                      // it has no sticky bit to keep each user to their own names
};
/// The holders of the directory `dirFd` (its place is the one it has now): 0 or errno.
int DirectoryHoldersOf(int dirFd, DirectoryHolders* holders);
/// The names in the directory `dirFd` (not "." and ".."), in no order, read
/// from its start: 0, or the errno that stopped it.
int ListDirectoryIn(int dirFd, std::vector<std::string>* names);
/// True when `name` in `dirFd` is itself a regular file, not a link to one.
bool IsRegularFileIn(int dirFd, const std::string& name);
/// ReadFileBytes for the file `name` in `dirFd`, never through a link (false,
/// errno ELOOP).
bool ReadFileBytesIn(int dirFd, const std::string& name, size_t limit, std::string* bytes);
/// Renames `from` to `to` in `dirFd`, replacing what had that name: 0 or errno.
int RenameIn(int dirFd, const std::string& from, const std::string& to);
/// Removes the name `name` (a file, or a link and never what it points at)
/// from `dirFd`: 0 or errno.
int RemoveIn(int dirFd, const std::string& name);
/// TryMakingFile for `name` in `dirFd`.
int TryMakingFileIn(int dirFd, const std::string& name);
