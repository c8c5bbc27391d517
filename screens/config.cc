#include "screens/config.h"

#include "door/lineinput.h"
#include "door/numbers.h"
#include "door/session.h"
#include "doorio/output.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/savefile.h"
#include "screens/prompts.h"

#include <cstring>

std::string BbsName;
std::string SysopName;
bool ConfigurationMissing = false;

namespace {

// Longer lines than this are not names; the file is then read as broken.
constexpr size_t kLongestLine = 4096;
static_assert(kConfigurationReadLimit == 2 * (kLongestLine + 2));

// A name with every byte a terminal could act on (a lone CR and tabs among
// them) made a blank. The names go out to every caller.
std::string PlainName(std::string name) {
  for (char& ch : name) {
    if (IsTerminalControl(static_cast<uint8_t>(ch))) ch = ' ';
  }
  return name;
}

// The first two lines of the file; false when it cannot be read or ends
// before the second line.
bool ReadTwoLines(const std::string& file, std::string* first, std::string* second) {
  std::string found, bytes;
  if (!FindOneFile(file, &found) || !ReadFileBytes(found, kConfigurationReadLimit, &bytes)) return false;
  return ParseConfiguration(bytes, first, second);
}

// Asks the sysop for the two names and writes the file. Returns false when
// the file is not to be created or cannot be written.
bool CreationDialog(const std::string& file) {
  DoorClearScreen();
  DoorPrint(AnsiCodes.reset + AnsiCodes.foreground[6]);
  DoorNewLines(2);
  DoorPrintLine("This door requires the file '" + file + "' to be present in the");
  DoorPrintLine("Directory in which it is running.");
  DoorPrintLine(GameTitle + " did not find this file.");
  // Whoever answers names the BBS and its sysop for every later caller:
  // only the sysop at the local console may.
  if (!DoorLocalMode()) return false;
  std::string answer = "Y";
  AskYesNo("Do you want to create '" + file + "' now?", answer);
  if (answer == "N") return false;

  do {
    DoorNewLines(1);
    DoorInputLine("What is the Name of your BBS?\r\n", BbsName, 15, 1, 60);
    ProperName(BbsName);
    DoorNewLines(1);
    answer = "Y";
    AskYesNo("Is " + BbsName + " the name of your BBS?", answer);
  } while (answer != "Y");
  DoorNewLines(1);
  do {
    DoorInputLine("What is the Name of the Sysop of " + BbsName + " ?\r\n", SysopName, 15, 1, 60);
    ProperName(SysopName);
    answer = "Y";
    AskYesNo("Is " + SysopName + " the Sysop of " + BbsName + " ?", answer);
  } while (answer != "Y");

  // A line break or any other control key typed into a name goes in as a
  // blank, as it would be read back. An existing file of another spelling is
  // replaced rather than joined by a second one.
  auto asLine = [](const std::string& name) { return PlainName(name) + "\r\n"; };
  if (const int why = SaveDoorFile(file, asLine(BbsName) + asLine(SysopName)); why != 0) {
    DoorNewLines(1);
    DoorPrintLine("Could not write '" + file + "': " + std::strerror(why));
    return false;
  }
  PressAKey();
  return true;
}

}  // namespace

bool ParseConfiguration(const std::string& bytes, std::string* bbs, std::string* sysop) {
  std::string* lines[2] = {bbs, sysop};
  size_t at = 0;
  for (std::string* line : lines) {
    if (at >= bytes.size()) return false;
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(at, end - at);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.size() > kLongestLine) return false;
    *line = PlainName(text);
    at = end + 1;
  }
  return true;
}

void ReadConfiguration(const std::string& file) {
  for (;;) {
    if (ReadTwoLines(file, &BbsName, &SysopName)) {
      ConfigurationMissing = false;
      return;
    }
    if (!CreationDialog(file)) {
      ConfigurationMissing = true;
      return;
    }
  }
}
