#pragma once
// The caller and connection data the BBS hands over in its drop file.

#include <string>

struct SessionInfoRecord {
  std::string UserName;      // the caller's name
  std::string BaudText;      // connection speed, display only
  std::string PortText;      // serial port number; "0" = local mode
  std::string GraphicsText;  // "0" plain ASCII, "1" ANSI, "2" AVATAR
  std::string MinutesText;   // minutes left in this call
  int DropFileKind = -1;     // -1 none, 0 local, 1-7 the classic formats, 8 DOOR32.SYS
  int CommType = 0;          // DOOR32.SYS only: 0 local, 1 serial, 2 telnet
  int CommHandle = -1;       // DOOR32.SYS only: the inherited descriptor
};

/// Filled once at start-up by ReadDropFile.
extern SessionInfoRecord SessionInfo;

/// DropFileKind values.
enum DropFileKinds {
  kDropNone = -1,
  kDropLocal = 0,
  kDropDorinfo = 1,
  kDropDoorSys = 2,
  kDropInfoBbs = 3,
  kDropCallinfo = 4,
  kDropSfdoors = 5,
  kDropChainTxt = 6,
  kDropPcboard = 7,
  kDropDoor32 = 8,
};

/// Which format the upper-cased `path` names, by the recognition tests in
/// their order (a later success replaces an earlier one); kDropNone if none.
int RecogniseDropFile(const std::string& upperPath);

/// Reads the drop file named by `argument` (the command-line text; empty means
/// local mode) into SessionInfo. Returns true on success; otherwise `error`
/// holds the one line to show the sysop and nothing has been opened.
bool ReadDropFile(const std::string& argument, std::string* error);

/// Parses the bytes of a drop file of `kind` into `info`. False with `error`
/// (naming what is wrong, not the file) when the file ends before the last
/// line the door reads, has an overlong line up to there, or gives a caller's
/// name holding a control byte. Lines the door does not read may hold anything.
bool ParseDropFile(int kind, const std::string& bytes, SessionInfoRecord* info, std::string* error);
