#pragma once
// The door's configuration file: the BBS's name and its sysop's.

#include <cstddef>
#include <string>

/// The configuration file, in the door directory.
constexpr const char* kConfigurationFile = "ZENDRAL.CFG";
/// The most of it anyone reads: its two lines at their longest.
constexpr size_t kConfigurationReadLimit = 2 * (4096 + 2);

extern std::string BbsName;
extern std::string SysopName;
/// Set when the file could not be had: the door then tells the caller and closes.
extern bool ConfigurationMissing;

/// Takes the first two lines of a configuration file's `bytes` (CR LF and LF
/// both end a line), each control byte in them made a blank; false when the
/// bytes end before the second line or a line is too long to be a name.
bool ParseConfiguration(const std::string& bytes, std::string* bbs, std::string* sysop);
/// Reads `file` (two lines: the BBS name, the sysop's name). When it cannot
/// be read, the sysop at the local console is offered to create it on the
/// spot; a remote caller, or a sysop who declines, leaves
/// ConfigurationMissing set.
void ReadConfiguration(const std::string& file);

/// The longest name the dialog takes, and so `ConfigureDoor`.
constexpr size_t kLongestConfiguredName = 60;
/// Writes `file` with the names a sysop gave on the command line: from UTF-8
/// where they are UTF-8, in the case given, each control byte a blank, each
/// at most kLongestConfiguredName long.
/// The empty text when written; else what is wrong, and nothing is written.
/// `bbs` and `sysop` come back as written.
std::string ConfigureDoor(const std::string& file, std::string* bbs, std::string* sysop);
/// Why `file` cannot be read as the door's configuration (missing, not
/// readable, cut short), or the empty text when it can.
std::string ConfigurationProblem(const std::string& file);
