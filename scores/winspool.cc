/*
 * Keeps won games as small files in a folder until they are filed into the list. DeliverWin builds
 * a win's bytes with SpoolFileBytes and saves them. ReadWinSpool goes through the folder in name
 * order, has ParseSpoolFile read each spool file, and sorts the results into wins, unreadable
 * files and files set aside earlier. It changes nothing itself: RemoveSpoolFiles and SetWinAside
 * do that afterwards. Writer and parser must agree on the layout of three CRLF-ended lines: magic,
 * name, time.
 */
#include "scores/winspool.h"

#include "platform/files.h"
#include "platform/savefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

constexpr const char* kMagic = "ZENDRAL WIN";
constexpr const char* kSuffix = ".WIN";
// A name line at its longest, as the list takes it.
constexpr size_t kLongestName = 4096;
constexpr size_t kLongestTime = 64;
// More than a spool file can hold: whatever is longer is not one.
constexpr size_t kReadLimit = 16 + kLongestName + 2 + kLongestTime + 2;

// Cuts first, then swaps each break for one blank, so the result keeps within `longest` and holds
// nothing ParseSpoolFile would refuse as a break.
std::string AsListLine(const std::string& text, size_t longest) {
  std::string line = text.substr(0, longest);
  for (char& c : line) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return line;
}

bool IsSpoolFileName(const std::string& name) {
  // The length test comes first: it refuses a bare ".WIN" and keeps size() - 4 from wrapping below
  // zero.
  return name.size() > 4 && name[0] != '.' && name.compare(name.size() - 4, 4, kSuffix) == 0;
}

}  // namespace

std::string SpoolFileBytes(const std::string& name, const std::string& time) {
  return std::string(kMagic) + "\r\n" + AsListLine(name, kLongestName) + "\r\n" + AsListLine(time, kLongestTime) +
         "\r\n";
}

bool ParseSpoolFile(const std::string& bytes, std::string* name, std::string* time) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) return false;  // cut short
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  if (lines.size() != 3 || lines[0] != kMagic) return false;
  const std::string& n = lines[1];
  const std::string& t = lines[2];
  // The length 3 is needed: without it the string would end before the NUL. This search also
  // catches a lone CR or LF, which the split at CRLF lets through.
  const std::string breaks("\r\n\0", 3);
  if (n.size() > kLongestName || t.size() > kLongestTime) return false;
  if (n.find_first_of(breaks) != std::string::npos || t.find_first_of(breaks) != std::string::npos) return false;
  if (t.find_first_of("0123456789") == std::string::npos) return false;
  *name = n;
  *time = t;
  return true;
}

std::string NewSpoolFileName() { return OrderedUniqueName(kSuffix); }

std::string SpoolPath(const std::string& file) { return std::string(kWinSpoolDir) + "/" + file; }

int DeliverWin(const SpooledWin& win) {
  if (const int error = MakeDirectory(kWinSpoolDir); error != 0) return error;
  return SaveFileAt(SpoolPath(win.file), SpoolFileBytes(win.name, win.time));
}

WinSpool ReadWinSpool() {
  WinSpool spool;
  std::vector<std::string> names;
  if (ListDirectory(kWinSpoolDir, &names) != 0) return spool;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Tested before IsSpoolFileName, which would pass over "1.WIN.bad" because it does not end in
    // ".WIN".
    if (name.size() > 4 && name.ends_with(kBadWinSuffix)) {
      spool.setAside.push_back(name);
      continue;
    }
    if (!IsSpoolFileName(name)) continue;  // temporary files and anything else
    std::string bytes;
    SpooledWin win{name, "", ""};
    const std::string path = SpoolPath(name);
    // One byte beyond the limit is asked for, so that a file that is too long can be told from one
    // that just fits.
    if (!ReadFileBytes(path, kReadLimit + 1, &bytes)) {
      if (errno == ENOENT) continue;  // filed by another door meanwhile
      spool.bad.push_back(name);
    } else if (bytes.size() > kReadLimit || !ParseSpoolFile(bytes, &win.name, &win.time)) {
      spool.bad.push_back(name);
    } else {
      spool.wins.push_back(win);
    }
  }
  return spool;
}

int SetWinAside(const std::string& file) {
  const std::string path = SpoolPath(file);
  return std::rename(path.c_str(), (path + kBadWinSuffix).c_str()) == 0 ? 0 : errno;
}

void RemoveSpoolFiles(const std::vector<std::string>& files) {
  for (const std::string& file : files) std::remove(SpoolPath(file).c_str());
}
