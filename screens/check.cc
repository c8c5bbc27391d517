/*
 * Tells a sysop whether a door directory is ready for callers, and what to do where it is not.
 * CheckDoor hands one report and one list of problems through the checks in turn: what is well is
 * written to the report at once, what is wrong goes into the list, so one fault does not hide the
 * next. The list is printed last and decides the result. The drop file's check reads its values
 * from the shared SessionInfo, and the spool's depends on the refusal its last reading left
 * behind. The write tests also serve ReportUnwritableDoorDirectory, which says only the first
 * problem.
 */
#include "screens/check.h"

#include "door/calllog.h"
#include "door/doordir.h"
#include "door/dropfile.h"
#include "door/numbers.h"
#include "platform/descriptors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/savefile.h"
#include "scores/besttimes.h"
#include "scores/winspool.h"
#include "screens/config.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Local mode is answered before the lookup, and a kind the lookup does not find is "unknown"
// rather than a null pointer added to the report.
const char* FormatName(int kind) {
  if (kind == kDropLocal) return "none (local mode)";
  const DropFileFormat* format = FindDropFileFormat(kind);
  return format ? format->name : "unknown";
}

// Compares as text, not as numbers: "3" sorts after "2" and gives AVATAR, an empty text sorts
// before it and gives plain text. The remark about asking the caller belongs to "0" exactly.
const char* GraphicsWords(const std::string& graphicsText) {
  if (graphicsText == "0") return "plain text (the door asks the caller whether to go on in ANSI)";
  if (graphicsText == "1") return "ANSI";
  return graphicsText >= "2" ? "AVATAR" : "plain text";
}

// The error is an argument because it reaches the callers in two ways: returned by AccessError, or
// left in errno by ReadFileBytes.
std::string CannotRead(const std::string& name, int error) {
  return name + " cannot be read (" + std::strerror(error) + "): make it readable by this user";
}

// The fix for a drop file the door would not read.
const char* DropFileFix(DropFault fault) {
  // kNone shares the general advice with kBroken: CheckDropFile starts from it, so a failed read
  // that names no fault still gets a fix.
  switch (fault) {
    case DropFault::kNotFound:
      return "give the path the BBS writes the drop file to (its placeholder for it in the door's command line)";
    case DropFault::kNotRecognised:
      return "set the door's drop-file type in the BBS to one of these and pass that file";
    case DropFault::kUnreadable: return "make it readable by this user";
    case DropFault::kBroken:
    case DropFault::kNone: break;
  }
  return "check the drop-file type the BBS writes for this door";
}

// What the drop file gives and which line it would serve.
void CheckDropFile(const CheckRequest& request, std::string* report, std::vector<std::string>* problems) {
  std::string error;
  DropFault fault = DropFault::kNone;
  // What follows reports SessionInfo, so after a failed read the section ends with this one
  // problem.
  if (!ReadDropFile(request.dropFile, &error, request.name, &fault)) {
    problems->push_back(error + ": " + DropFileFix(fault));
    return;
  }
  const SessionInfoRecord& s = SessionInfo;
  const LinePlan plan = PlanCallerLine(request.line, request.socketFd);
  // As the door shows it: start-up puts the name in proper case.
  std::string caller = s.UserName;
  // Works on a copy, so SessionInfo keeps the name as the drop file gave it.
  ProperName(caller);
  *report += "Drop file " + request.dropFile + "\n";
  *report += "  format:   " + std::string(FormatName(s.DropFileKind)) + "\n";
  if (request.askName)
    *report += "  caller:   asked for a name at the start (the drop file's " + VisibleText(caller) +
               " until then)\n";
  else
    *report += "  caller:   " + VisibleText(caller) + "\n";
  *report += "  graphics: " + std::string(GraphicsWords(s.GraphicsText)) + "\n";
  *report += "  minutes:  " + std::to_string(LeadingNumber(s.MinutesText)) + "\n";
  *report += "  line:     " + DescribeLine(plan, request.lineTarget) + "\n";
  if (LeadingNumber(s.MinutesText) <= 0)
    problems->push_back("the drop file gives the caller no minutes: the door would end the call at once");
  // A negative descriptor counts only where the line is a socket or device to be reached through
  // it; a line named by path needs none beforehand.
  if ((plan.kind == LineChoice::kSocket || plan.kind == LineChoice::kDevice) && !plan.byPath && plan.fd < 0) {
    problems->push_back("the line's descriptor " + std::to_string(plan.fd) +
                        " is not one: the BBS must pass the caller's handle (or name the line with --stdio)");
  }
}

// Looks at whether each screen is there and readable, not at what it holds. Messages use the name
// as it was found.
void CheckScreens(std::string* report, std::vector<std::string>* problems) {
  for (const char* name : kDoorScreenFiles) {
    std::string found;
    if (!FindOneFile(name, &found)) {
      problems->push_back(std::string(name) + " missing: run zendral-setup on this directory (it keeps what is there)");
    } else if (const int error = AccessError(found, false); error != 0) {
      problems->push_back(CannotRead(found, error));
    } else {
      *report += "  " + found + " present\n";
    }
  }
}

void CheckConfiguration(std::string* report, std::vector<std::string>* problems) {
  std::string found, bytes, bbs, sysop;
  if (!FindOneFile(kConfigurationFile, &found)) {
    // Something other than a file under this name also ends up here, and needs removing before a
    // configuration can be written, so it is told apart from a missing one.
    if (const std::string what = NotAFileKind(kConfigurationFile); !what.empty())
      problems->push_back(std::string("ZENDRAL.CFG is ") + what + ", not a file: remove it and run zendral --configure");
    else
      problems->push_back("ZENDRAL.CFG missing: run zendral once at a terminal in this directory");
  } else if (!ReadFileBytes(found, kConfigurationReadLimit, &bytes)) {
    // errno is passed on directly after the failed read, before another call can change it.
    problems->push_back(CannotRead(found, errno));
  } else if (!ParseConfiguration(bytes, &bbs, &sysop)) {
    problems->push_back(found +
                        " is not two lines (the BBS's name, the sysop's): remove it and run zendral once at a "
                        "terminal in this directory");
  } else {
    *report += "  " + found + ": " + VisibleText(bbs) + ", sysop " + VisibleText(sysop) + "\n";
  }
}

// Checks three things that do not depend on each other: the list, the wins waiting in the spool
// and the screen made from the list. `haveList` is kept for the last, whose fix differs when there
// are scores to lose.
void CheckBestTimes(std::string* report, std::vector<std::string>* problems) {
  std::string data, bytes;
  const bool haveList = FindOneFile(kBestTimesFile, &data);
  if (!haveList) {
    *report += "  ZENDRAL.DAT not there yet: the first caller starts the list\n";
  } else if (!ReadFileBytes(data, kBestTimesReadLimit, &bytes)) {
    problems->push_back(CannotRead(data, errno));
  } else {
    // The entries themselves are not used, just whether they parse and, if not, where the damage
    // is.
    BestTime table[kBestTimesCount];
    BestTimesDamage damage;
    if (ParseBestTimes(bytes, table, &damage)) {
      *report += "  " + data + ": the best-times list\n";
    } else {
      // Left alone, the door drops what does not read and keeps the file as
      // ZENDRAL.BAD at the next win; the sysop had better mend it first.
      const std::string line = "line " + std::to_string(damage.line);
      problems->push_back(data + " is damaged: " + line + " " + damage.fault + ": edit " + line +
                          ", or run zendral --reset-scores to start an empty list (the old one is kept as "
                          "ZENDRAL.BAK)");
    }
  }
  // Must come before WinSpoolRefusal, which gives the reason found when the folder was last
  // opened. A refused folder comes back with nothing in it, so the refusal is then the spool's
  // only problem here.
  const WinSpool spool = ReadWinSpool();
  if (!WinSpoolRefusal().empty()) problems->push_back(WinSpoolRefusal());
  if (!spool.wins.empty()) {
    *report += "  " + std::string(kWinSpoolDir) + ": " + std::to_string(spool.wins.size()) +
               (spool.wins.size() == 1 ? " win waits" : " wins wait") +
               " to be filed into the list (the next door to get ZENDRAL.LCK files them; they are shown already)\n";
  }
  // The check renames nothing itself. A "2.WIN" that does not read is announced as the coming
  // "2.WIN.bad".
  for (const std::string& bad : spool.bad) {
    problems->push_back(std::string(kWinSpoolDir) + "/" + VisibleText(bad) +
                        " is not a win the door can read: the next door keeps it aside as " + VisibleText(bad) +
                        kBadWinSuffix + "; look at it, then remove it");
  }
  // ReadWinSpool lists names ending in kBadWinSuffix apart from the unread ones, so a file gets
  // one of the two messages, not both.
  for (const std::string& bad : spool.setAside) {
    problems->push_back(std::string(kWinSpoolDir) + "/" + VisibleText(bad) +
                        " was kept aside: it did not read as a win; look at it, then remove it");
  }
  std::string screen;
  if (!FindOneFile(kBestTimesAnsiFile, &screen)) {
    problems->push_back(std::string("ZENDSCRS.ANS missing: callers who ask for the best times are told \"Data file "
                                    "not found.\" until a game is won; ") +
                        (haveList ? "it is written at the next win (zendral --reset-scores writes it now, and "
                                    "empties the list)"
                                  : "run zendral --reset-scores in this directory"));
  } else {
    *report += "  " + screen + " present\n";
  }
}

// "3.2 MB" and the like.
std::string Size(unsigned long long bytes) {
  // Must stay in step with the loop's bound of 4, the index of "TB"; larger values stay in TB.
  const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  // 3355443 bytes become 3276.8 KB, then 3.2 MB, where the loop stops.
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  // Whole bytes get no decimal. The largest 64-bit count gives "16777216.0 TB", well inside the
  // buffer.
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
  return text;
}

// A win takes a few small files; below this a disk that others write to
// too is soon full.
constexpr unsigned long long kLeastRoomBytes = 10ull * 1024 * 1024;
// The same floor counted in files, for a disk that has bytes left but no room for new names.
constexpr unsigned long long kLeastRoomFiles = 1000;
constexpr unsigned long long kLeastRoomShare = 50;  // 2 %

// Short by either measure: under the fixed floor, or under a fiftieth of the whole. For bytes the
// floor decides below 500 MB in total; of 100 GB, 1.5 GB left is already short, the share being 2
// GB. Dividing the total, rather than multiplying what is left, cannot overflow.
bool Short(unsigned long long left, unsigned long long total, unsigned long long least) {
  return left < least || left < total / kLeastRoomShare;
}

}  // namespace

std::string RoomWarning(const FileSystemRoom& room, const std::string& where) {
  // On a read-only file system making room would not help; the write tests are what report it.
  if (room.readOnly) return "";
  const bool bytes = Short(room.bytesFree, room.bytesTotal, kLeastRoomBytes);
  // A total of 0 means the file system gives no count of files, as some do, and must not read as
  // full.
  const bool files = room.filesTotal > 0 && Short(room.filesFree, room.filesTotal, kLeastRoomFiles);
  if (!bytes && !files) return "";
  std::string left;
  if (bytes) left = Size(room.bytesFree) + " free of " + Size(room.bytesTotal);
  if (files) {
    left += std::string(bytes ? ", " : "") + "room for " + std::to_string(room.filesFree) + " more files of " +
            std::to_string(room.filesTotal);
  }
  return "the file system of " + where + " is nearly full (" + left +
         "): a win the disk cannot take is lost when its door ends; make room there";
}

// The order matters: ReportUnwritableDoorDirectory says only the first entry, so the directory
// itself, on which the most depends, is tried first.
std::vector<std::string> DoorDirectoryWriteProblems() {
  std::vector<std::string> problems;
  // The door writes every file through a temporary one beside it and a
  // rename: the directory must take new files. The very name the door uses
  // is tried.
  const std::string probe = TemporaryNameFor(kBestTimesFile);
  if (const int error = TryMakingFile(probe); error != 0) {
    const std::string here = CurrentDirectory();
    problems.push_back("cannot write in " + here + " (" + std::strerror(error) +
                       "): best times and the call log would be lost and the door cannot be watched; let the door's user "
                       "write there: chown -R " +
                       CurrentUserName() + " " + here);
  }
  // Wins are delivered into their folder before anything else is written.
  if (const int error = TryWritingWinSpool(); error != 0) {
    problems.push_back(std::string("cannot write in ") + kWinSpoolDir + " (" + std::strerror(error) +
                       "): callers' wins could not be delivered; chown -R " + CurrentUserName() + " " +
                       kWinSpoolDir);
  }
  // `write` picks the access tested: reading is enough for the lock file, while the call log must
  // take new lines.
  const struct {
    const char* name;
    bool write;
    const char* loses;
  } files[] = {
      {kBestTimesLockFile, false, "wins would wait in ZENDRAL.WIN, never filed into the list"},
      {kCallLogFile, true, "the call log would not be written"},
  };
  for (const auto& f : files) {
    std::string found;
    // A file not there yet is no problem: whether it can be made was settled by the probe above.
    if (!FindOneFile(f.name, &found)) continue;
    if (const int error = AccessError(found, f.write); error != 0) {
      problems.push_back(found + " cannot be " + (f.write ? "written" : "read") + " (" + std::strerror(error) +
                         "): " + f.loses + "; chown " + CurrentUserName() + " " + found);
    }
  }
  return problems;
}

// Gives 0 when ready and 1 when there is any problem, with the report rebuilt from empty on each
// call.
int CheckDoor(const CheckRequest& request, std::string* report) {
  std::vector<std::string> problems;
  report->clear();
  // A drop file goes before the rlogin line when both are given; with neither, the report starts
  // at the door directory.
  if (!request.dropFile.empty()) {
    CheckDropFile(request, report, &problems);
  } else if (request.line == LineChoice::kRlogin) {
    // Nothing to read: the handshake names each caller.
    *report += "Caller's line: " + DescribeLine(LinePlan{LineChoice::kRlogin}, "") + "\n";
  }
  *report += "Door directory " + CurrentDirectory() + "\n";
  CheckScreens(report, &problems);
  CheckConfiguration(report, &problems);
  CheckBestTimes(report, &problems);
  for (const std::string& p : DoorDirectoryWriteProblems()) problems.push_back(p);
  // Not a reason to turn callers away, but a reason to make room.
  FileSystemRoom room;
  // Room that cannot be measured is passed over in silence, and a warning leaves the result at 0.
  if (RoomOnFileSystem(".", &room) == 0) {
    if (const std::string warning = RoomWarning(room, CurrentDirectory()); !warning.empty())
      *report += "WARNING: " + warning + "\n";
  }
  if (problems.empty()) {
    *report += "Ready for callers.\n";
    return 0;
  }
  for (const std::string& p : problems) *report += "PROBLEM: " + p + "\n";
  *report += std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems") +
             ": not ready for callers.\n";
  return 1;
}

// True when something cannot be written, after saying so.
bool ReportUnwritableDoorDirectory() {
  const std::vector<std::string> problems = DoorDirectoryWriteProblems();
  if (problems.empty()) return false;
  std::string text = "zendral: " + problems.front() + " (zendral --check says more)\n";
  WriteToStandardError(text);
  return true;
}
