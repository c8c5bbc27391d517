#pragma once
// The door's configuration file: the BBS's name and its sysop's.

#include <string>

extern std::string BbsName;
extern std::string SysopName;
/// Set when the file could not be had: the door then tells the caller and closes.
extern bool ConfigurationMissing;

/// Reads `file` (two lines: the BBS name, the sysop's name). When it cannot
/// be read, the sysop at the local console is offered to create it on the
/// spot; a remote caller, or a sysop who declines, leaves
/// ConfigurationMissing set.
void ReadConfiguration(const std::string& file);
