#pragma once
// The call log, ZENDRAL.LOG in the door's directory: a line when a call
// starts, one for each game won and one when the call ends, with why. Every
// node of a BBS appends to the one file; a line goes out in one write, so
// lines from different nodes never mix. Past kCallLogLimit bytes the log is
// renamed to ZENDRAL.OLD and a new one begun (ZENDLOG.LCK keeps two nodes
// from rotating at once). A log that cannot be written
// is passed over: it never stops a call.

#include <string>
#include <string_view>

struct tm;

/// Why a call ended, as the end line says it.
enum class CallEnd {
  kLeft,            // the caller left the door
  kReturned,        // the sysop sent the caller back to the BBS (Alt-R, Alt-X)
  kHangUp,          // the sysop hung up (Alt-H)
  kCarrierLost,     // the caller's line went
  kIdle,            // the idle time-out
  kTimeLimit,       // the caller's time ran out
  kSignal,          // SIGTERM, SIGINT, or SIGHUP in local mode
  kNotConfigured,   // no ZENDRAL.CFG: the caller was sent back
  kNoName,          // the caller, asked for a name, gave none the door takes
};

constexpr const char* kCallLogFile = "ZENDRAL.LOG";
constexpr const char* kOldCallLogFile = "ZENDRAL.OLD";
/// What the nodes lock while one of them rotates the log.
constexpr const char* kCallLogLockFile = "ZENDLOG.LCK";
constexpr long kCallLogLimit = 1024 * 1024;

/// Starts the call's log for the caller in SessionInfo, served on a line of
/// kind `lineKind` (local, stdio, socket...): the start line, stamped now,
/// goes out with the caller's character set once that is settled (at once
/// when it is already). A call that has something else to log first, or
/// crashes, logs it before that with the character set as not settled.
/// Until this is called nothing is logged. With `nameToCome` the start line
/// waits as well for CallLogNameGiven, to name the caller by the name asked.
void CallLogStart(const std::string& lineKind, bool nameToCome = false);
/// A call the door would not serve (an untrusted peer, a broken handshake, a
/// refused name): one line saying why, with no start or end line.
void CallLogRefused(const std::string& why);
/// The caller's character set is settled (DoorOpen): the start line goes out,
/// unless it waits for the caller's name.
void CallLogCharsetSettled();
/// The caller has given the name now in SessionInfo: the start line goes
/// out naming it.
void CallLogNameGiven();
/// A game won in `time` ("hh:mm:ss" as the best-times list writes it), at
/// `rank` on the list, or 0 when it made no rank.
void CallLogWin(const std::string& time, int rank);
/// A game won in `time` that could not be saved anywhere (`why`) and is lost.
void CallLogWinLost(const std::string& time, const std::string& why);
/// A game won in `time` by the door with process id `pid`, which ended
/// before it logged the win: filed at `rank` (0: no rank) by this process.
/// Logged under `pid`, whether or not this process serves a call.
void CallLogWinOfEndedDoor(long pid, const std::string& time, int rank);
/// `event` as a line of its own, once the call's start line is out.
void CallLogNote(const std::string& event);
/// Notes why the call is about to end; the first reason noted is the one
/// logged. `signal` names the signal for CallEnd::kSignal.
void NoteCallEnd(CallEnd why, int signal = 0);
/// Writes the end line, once per call (DoorClose): the reason noted, or
/// "left" when none was.
void CallLogEnd();
/// Writes the end line for a door killed by a fatal signal; safe to call in
/// a signal handler. Nothing when the end line is already out.
void CallLogCrash();

/// `text` with what a terminal or an editor would act on made visible:
/// control bytes as ^A, DEL as ^?, bytes above 127 as \xNN.
std::string VisibleText(std::string_view text);
/// One whole line of the log: `when`, the process id and `event`, with LF.
std::string CallLogLine(const struct tm& when, long pid, const std::string& event);
/// Appends `line` to the log in the current directory, rotating it first
/// when it has grown past `limit`. False when it could not be written.
bool AppendCallLog(const std::string& line, long limit = kCallLogLimit);
/// Back to no call logged (tests).
void CallLogReset();
