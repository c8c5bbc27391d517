#pragma once
// Which line serves the caller: the line option on the command line, or
// what the drop file names. Worked out before anything is opened, so that
// `--check` can say what a real start would do.

#include <string>

enum class LineChoice { kFromDropFile, kStdio, kSocket, kInetd, kRlogin, kDevice, kConnect };

struct LinePlan {
  LineChoice kind = LineChoice::kFromDropFile;  // kFromDropFile here: local mode, no line
  int fd = -1;          // the descriptor a socket or a device handle is on
  bool byPath = false;  // a device opened by the path given with --device
};

/// The plan for the line option `option` (with the descriptor of --socket)
/// and the drop file read into SessionInfo. A line named on the command line
/// serves a caller even where the drop file says local (some BBS packages
/// write comm type 0 for a caller on standard input/output): SessionInfo's
/// port is then set to 1.
LinePlan PlanCallerLine(LineChoice option, int socketFd);
/// One word for the log: local, stdio, socket, inetd, rlogin, device or connect.
const char* LineKindName(const LinePlan& plan);
/// The line in words, for the sysop; `target` is the path given with
/// --device or the [HOST:]PORT given with --connect.
std::string DescribeLine(const LinePlan& plan, const std::string& target);
