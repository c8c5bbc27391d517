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

// The first two lines of the file: the empty text, or why they cannot be
// had (it is missing, cannot be read, or ends before the second line).
std::string ReadTwoLines(const std::string& file, std::string* first, std::string* second) {
  std::string found, bytes;
  if (!FindOneFile(file, &found)) {
    if (const std::string what = NotAFileKind(file); !what.empty()) return file + " is " + what + ", not a file";
    return file + " is missing";
  }
  if (!ReadFileBytes(found, kConfigurationReadLimit, &bytes)) {
    const int why = AccessError(found, false);
    return found + " cannot be read" + (why != 0 ? std::string(" (") + std::strerror(why) + ")" : std::string());
  }
  if (!ParseConfiguration(bytes, first, second)) return found + " does not hold the two names";
  return "";
}

// The file's two lines. A line break or any other control byte in a name
// goes in as a blank, as it would be read back. An existing file of another
// spelling is replaced rather than joined by a second one. 0, or the errno.
int WriteConfiguration(const std::string& file, const std::string& bbs, const std::string& sysop) {
  return SaveDoorFile(file, PlainName(bbs) + "\r\n" + PlainName(sysop) + "\r\n");
}

// A name given on the command line: a UTF-8 terminal's characters in CP437
// (text that is not UTF-8 is taken as CP437 already), control bytes as
// blanks, at most the dialog's length. The case stays as the sysop typed it:
// "The ACME BBS of Dr. McCoy" is not to be made "The Acme Bbs Of Dr. Mccoy".
std::string ConfiguredName(const char* what, std::string* name) {
  std::string cp437;
  char32_t lacking = 0;
  if (Utf8ToCp437(*name, &cp437, &lacking)) *name = cp437;
  else if (lacking != 0) return std::string(what) + " holds a character the door's character set (CP437) has not";
  *name = PlainName(*name);
  if (name->size() > kLongestConfiguredName)
    return std::string(what) + " is " + std::to_string(name->size()) + " characters long; at most " +
           std::to_string(kLongestConfiguredName);
  return "";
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

  if (const int why = WriteConfiguration(file, BbsName, SysopName); why != 0) {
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
    if (ReadTwoLines(file, &BbsName, &SysopName).empty()) {
      ConfigurationMissing = false;
      return;
    }
    if (!CreationDialog(file)) {
      ConfigurationMissing = true;
      return;
    }
  }
}

std::string ConfigureDoor(const std::string& file, std::string* bbs, std::string* sysop) {
  if (std::string why = ConfiguredName("the BBS's name", bbs); !why.empty()) return why;
  if (std::string why = ConfiguredName("the sysop's name", sysop); !why.empty()) return why;
  if (const int why = WriteConfiguration(file, *bbs, *sysop); why != 0)
    return "cannot write " + file + ": " + std::strerror(why);
  return "";
}

std::string ConfigurationProblem(const std::string& file) {
  std::string bbs, sysop;
  return ReadTwoLines(file, &bbs, &sysop);
}
