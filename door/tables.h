#pragma once
// The door's numbered tables: the texts the session machinery shows
// (DoorMessages) and its tuning numbers (DoorSettings), a name for every
// entry, their built-in values; the ANSI codes the screens use; and the
// start-up hand-over that builds them all from SessionInfo.

#include <cstdint>
#include <string>

/// DoorMessages entries. The numbering is the door's own; entry 0 is unused.
enum DoorMessageEntry : int {
  kMsgChatEntered = 1,       // FF, "Sysop Chat Mode Entered...": a chat begins
  kMsgChatEscHint = 2,       // "ESC to End Chat Mode", on the local screen only
  kMsgChatHello = 3,         // "Hello <name>, this is the Sysop."
  kMsgSysopChatColour = 4,   // switches to the sysop's colour in a chat
  kMsgCallerChatColour = 5,  // switches to the caller's colour in a chat
  kMsgChatEnded = 6,         // "Sysop Chat Mode Ended."
  kMsgIdleWarning = 7,       // "Warning - User inactivity timeout in 30 seconds."
  kMsgIdleTimeout = 8,       // "User inactivity timeout, Hanging Up..."
  kMsgError = 9,             // "ERROR: " (not used)
  kMsgStopPauseHint = 10,    // FF, "Press S to Stop or P to Pause": before a file that may be stopped
  kMsgPauseHint = 11,        // FF, "Press P to Pause": before a file that may only be paused
  kMsgPauseKey = 12,         // "P": pauses a screen file
  kMsgStopKey = 13,          // "S": stops a screen file
  kMsgHangingUp = 14,        // " Hanging Up...": status message of a hang-up
  kMsgNoCarrier = 15,        // "No Carrier, Communication Lost.": status message
  kMsgFileNotFound = 16,     // "Data file not found.": a screen file is missing
  kMsgReturningToBbs = 17,   // "  Returning to BBS...": DoorClose's status message
  kMsgTimeExceeded = 18,     // "Exceeded  ": the time-limit mark on the status line
  kMsgTimeLimit = 19,        // "Time Limit Exceeded. Call Back Tomorrow"
  kMsgMorePrompt = 20,       // "More Y/N ? "
  kMsgMoreYes = 21,          // "Y": the More prompt's go-on key
  kMsgMoreNo = 22,           // "N": the More prompt's stop key
  kMsgMoreErase = 23,        // twelve backspaces: erase the More prompt
  kMsgStatusTitle = 24,      // the status line's title, 80 characters with its tags
  kMsgPaused = 25,           // " Paused   ": the time field while the clock stands
  kMsgShellCaller = 26,      // "The Sysop has shelled to DOS...": the caller is told
  kMsgShellLocal = 27,       // "Sysop DOS Shell Function: Type EXIT...": the sysop is told
  kMsgShellReturned = 28,    // "The Sysop has Returned from DOS"
  kMsgLowTimeWarning = 29,   // "Warning: Less than 2 minutes remaining this call."
  kMsgUserName = 30,         // the caller's name, proper-cased
  kMsgUnused = 31,           // empty (not used)
  kMsgBaud = 32,             // the speed text, with the line's tag
  kMsgPort = 33,             // the port number as text
  kMsgGraphics = 34,         // the terminal's capability as text
  kMsgMinutes = 35,          // the caller's minutes as text
  kMsgLocalMode = 36,        // "Local Mode": the status line's speed field without a port
  kMsgMinutesSuffix = 37,    // " min. ": after the minutes left on the status line
};
/// Slots in the texts' table: entries 1-37 and the unused 0.
inline constexpr int kDoorMessageSlots = 38;

/// DoorSettings entries. The numbering is the door's own; entry 0 is unused.
/// Ticks are BIOS clock ticks, seconds tick-seconds.
enum DoorSettingEntry : int {
  kHangUpDtrTicks = 1,      // ticks DTR stays low when hanging up
  kPauseSeconds = 2,        // longest pause during a screen file
  kIdleTimeout = 3,         // idle time-out in seconds
  kNoCarrierTicks = 4,      // ticks the carrier-loss message stays before the door closes
  kFileNotFoundTicks = 5,   // ticks the "Data file not found." text stays
  kWindowLastRow = 6,       // last row of the door's window; the status line lies below
  kWatchCarrier = 7,        // 1: the carrier is checked on every key poll
  kStatusAttribute = 8,     // the status line's attribute
  kClockRunning = 9,        // 1: the clock runs; 0: paused (chat)
  kUnusedSetting10 = 10,    // not used
  kShellPromptRow = 11,     // local row where the shell's notice ends and its prompt starts
  kExitKeysOn = 12,         // 1: the sysop's Alt-R and Alt-X end the session
  kLowTimeSeconds = 13,     // low-time warning threshold in seconds
  kMinuteKeysOn = 14,       // 1: the sysop may take and give minutes
  kUnusedSetting15 = 15,    // not used
  kChatRunning = 16,        // 1 while a chat runs (a second Alt-C does nothing)
  kStatusLineShown = 17,    // 1: the status line is drawn
  kSpeedColumn = 18,        // status-line column of the speed text or "Local Mode"
  kLocalAvatar = 19,        // 1: the local terminal honours AVATAR codes
  kReleaseTimeSlices = 20,  // 1: a key wait sleeps between its passes
};
/// Slots in the settings' table: entries 1-20 and the unused 0.
inline constexpr int kDoorSettingSlots = 21;

/// The door's texts, as copied by DoorOpen.
extern std::string DoorMessages[kDoorMessageSlots];
/// The door's tuning numbers, as copied by DoorOpen.
extern int16_t DoorSettings[kDoorSettingSlots];

/// ANSI sequences for the screens that build their own; all empty for a
/// plain-ASCII caller. Colours are in ANSI order.
struct AnsiCodeTable {
  std::string reset, blink, reverse, bold;
  std::string cursorDown, cursorUp, saveCursor, restoreCursor, clearToEndOfLine;
  std::string foreground[8];  // black, red, green, yellow, blue, magenta, cyan, white
  std::string background[8];
};
extern AnsiCodeTable AnsiCodes;

/// What the start-up code hands to DoorOpen.
struct DoorTables {
  std::string messages[kDoorMessageSlots];
  int16_t settings[kDoorSettingSlots];
};

/// Host kinds DetectMultitasker reports.
enum HostKinds { kHostDos = 0, kHostWindows = 1, kHostDesqview = 2, kHostOs2 = 5, kHostLinux = 6 };

/// Builds the tables from SessionInfo (after ProperName of the name): the
/// texts, the settings, the title with its tags, and fills AnsiCodes.
DoorTables StartupHandOver();
/// The open door's messages that name the caller, made again for the name
/// now in SessionInfo.
void RenameCallerInMessages();
/// The status-line title with the graphics tag for `graphicsText` and the
/// host tag for `host` written over it.
std::string StatusTitle(const std::string& graphicsText, int host);
/// Reports the host the door runs on.
int DetectMultitasker();
/// The door's own tables as before DoorOpen: texts empty, settings at their
/// built-in values, no ANSI codes.
void DoorTablesReset();
