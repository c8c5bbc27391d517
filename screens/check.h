#pragma once
// `zendral --check [DROPFILE]`: what the door would make of a drop file and
// whether its directory is ready for callers, said before any caller meets
// it. Nothing is opened but files in the door's directory.

#include "door/dropfile.h"
#include "door/linechoice.h"
#include "platform/files.h"

#include <string>
#include <vector>

struct CheckRequest {
  std::string dropFile;  // empty: the directory only
  LineChoice line = LineChoice::kFromDropFile;
  int socketFd = -1;
  std::string lineTarget;  // the path of --device or the [HOST:]PORT of --connect
  DropName name = DropName::kAsRead;  // --name: the caller's name or alias
  bool askName = false;  // --ask-name: each caller is asked for a name
};

/// Checks the current directory and, when one is named, the drop file.
/// `report` gets what was found and each problem on a line of its own with
/// its fix. Returns the exit code: 0 when ready, 1 otherwise.
int CheckDoor(const CheckRequest& request, std::string* report);
/// What --check warns of a file system with `room` holding the door
/// directory `where`: little room left (under 10 MB or 2 % of it free, or
/// under a thousand or 2 % of its files), in which a win can be lost. Empty
/// when there is room, or when it is read-only (a problem of its own).
std::string RoomWarning(const FileSystemRoom& room, const std::string& where);
/// The problems with writing the door's files in the current directory
/// (best times, their screens and temporary files, the lock, the call log),
/// one line each with its fix; empty when all can be written.
std::vector<std::string> DoorDirectoryWriteProblems();
/// At start-up with a caller: a directory the door cannot write to is said
/// once on standard error, and the call goes on. True when it was said.
bool ReportUnwritableDoorDirectory();
