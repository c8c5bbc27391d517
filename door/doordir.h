#pragma once
// What makes a directory a door directory: the screen files the door shows,
// its configuration and its best-times list.

#include <string>

/// The screen files every door directory holds (zendral-setup lays them out).
inline constexpr const char* kDoorScreenFiles[] = {"ZENINTRO.ANS", "Zendmenu.ans", "ZENDHELP.ANS", "ZENDRAL.ANS"};

/// Whether `dir` holds, in any spelling, one of the files a door directory
/// has even before its first caller: the configuration, the best-times
/// list, a screen file.
bool LooksLikeDoorDirectory(const std::string& dir);
