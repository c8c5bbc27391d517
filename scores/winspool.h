#pragma once
// Won games delivered to the door directory like mail: each a small file of
// its own in ZENDRAL.WIN/, written whole without any lock, before the caller
// is asked to play again. Whichever door next holds the list's lock files
// them into ZENDRAL.DAT in the order they were won and removes them.

#include <string>
#include <vector>

/// The folder the wins wait in, in the door directory.
constexpr const char* kWinSpoolDir = "ZENDRAL.WIN";
/// What a spool file that does not read is renamed to end with.
constexpr const char* kBadWinSuffix = ".bad";

/// A win waiting to be filed: its file's name in the folder (the names sort
/// in the order of the wins) and the entry the list takes from it.
struct SpooledWin {
  std::string file;
  std::string name;
  std::string time;
};

/// The bytes of the spool file for `win`; the name is kept as a line of the
/// list keeps it (line breaks and NULs as blanks, at most one line long).
std::string SpoolFileBytes(const std::string& name, const std::string& time);
/// The entry in a spool file's bytes; false when they are not one.
bool ParseSpoolFile(const std::string& bytes, std::string* name, std::string* time);
/// A name for a new spool file, after every one this process made before.
std::string NewSpoolFileName();
/// Writes `win` into the folder (made when missing) as its file, through a
/// temporary file that is synced and renamed: 0, or the errno that stopped it
/// (ELOOP or EPERM where the folder is refused, see WinSpoolRefusal).
int DeliverWin(const SpooledWin& win);

/// What the folder holds.
struct WinSpool {
  std::vector<SpooledWin> wins;  // the wins that read, oldest first
  std::vector<std::string> bad;  // spool files that did not read (their names in the folder)
  std::vector<std::string> setAside;  // names of files already kept aside as bad
};
/// Reads the folder (none there, or one refused: nothing waits).
WinSpool ReadWinSpool();
/// Renames a spool file that did not read to end in kBadWinSuffix: 0 or errno.
int SetWinAside(const std::string& file);
/// Removes the spool files `files` (filed into the list).
void RemoveSpoolFiles(const std::vector<std::string>& files);

// Other files the filing keeps in the folder, reached only through these:
// a folder refused holds nothing to read and takes nothing.

/// True when the file `file` is in the folder (itself, not a link).
bool SpoolFileIsThere(const std::string& file);
/// Reads the file `file` in the folder, at most `limit` bytes; false (errno
/// says why) when it cannot be read.
bool ReadSpoolFile(const std::string& file, size_t limit, std::string* bytes);
/// Saves `bytes` whole as the file `file` in the folder (made when missing
/// only with `makeFolder`): 0 or the errno that stopped it.
int SaveSpoolFile(const std::string& file, const std::string& bytes, bool makeFolder = false);
/// RemoveAbandonedTemporaries in the folder.
void RemoveAbandonedSpoolTemporaries(const std::vector<std::string>& names);
/// 0 when a new file can be made in the folder, or when there is no folder
/// to make one in (none, or one refused); else the errno that says why not.
int TryWritingWinSpool();

// The folder is found by its name in the door directory, where other users
// may be able to put something else: it is never used through a link, and a
// door run as root does not use one that another user owns or could put
// another in the place of (their folder would get root's renames and
// removals, and whatever they link or plant there).

/// Why the folder was refused when it was last looked at, with the fix, or
/// "" when it was used (or not there).
const std::string& WinSpoolRefusal();
/// Says on standard error why the folder is refused (looked at now when it
/// has not been yet), once for each reason.
void SayWinSpoolRefusal();
/// Forgets the refusal and what was said, for tests.
void WinSpoolReset();
