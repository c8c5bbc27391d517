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
/// temporary file that is synced and renamed: 0, or the errno that stopped it.
int DeliverWin(const SpooledWin& win);

/// What the folder holds.
struct WinSpool {
  std::vector<SpooledWin> wins;  // the wins that read, oldest first
  std::vector<std::string> bad;  // spool files that did not read (their names in the folder)
  std::vector<std::string> setAside;  // names of files already kept aside as bad
};
/// Reads the folder (none there: nothing waits).
WinSpool ReadWinSpool();
/// Renames a spool file that did not read to end in kBadWinSuffix: 0 or errno.
int SetWinAside(const std::string& file);
/// Removes the spool files `files` (filed into the list).
void RemoveSpoolFiles(const std::vector<std::string>& files);
/// The path of `file` in the folder.
std::string SpoolPath(const std::string& file);
