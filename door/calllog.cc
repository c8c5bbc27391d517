#include "door/calllog.h"

#include "door/charset.h"
#include "door/dropfile.h"
#include "door/numbers.h"
#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/filelock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "serial/serial.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

struct {
  bool started;         // a start line has gone out for this call
  bool ended;           // the end line has gone out
  CallEnd why;          // the reason noted for the end
  int signal;           // the signal, for CallEnd::kSignal
  bool noted;           // a reason has been noted
  long utcOffset;       // seconds east of UTC at the start, for the crash line
  char crashTail[64];   // " pid N: end; crash (fatal signal)\n", made at the start
  char path[512];       // the log's name as found at the start
  bool heldElsewhere;   // the log was once held past a rotation's moment: no more waits for it
  bool startHeld;       // the start line waits for the caller's character set
  bool nameHeld;        // ... and for the name the caller is asked for
} calllog;

// The start line while it waits: stamped when the call started, written
// with the character set once that is settled, or, when the call has
// something else to log first (a crash included), as it stands. Made before
// the wait, so that the crash handler only has to write it.
struct {
  std::tm when;           // the call's start
  std::string lineKind;   // the line's kind, as CallLogStart named it
  std::string head;       // "start; caller ...; line ...; GRAPHICS"
  std::string tail;       // "; N minutes"
  bool local;             // local mode: no caller's line, no character set
  std::string unsettled;  // the whole line with the character set not settled
} startLine;

const char* GraphicsName(const std::string& graphicsText) {
  if (graphicsText == "0") return "plain";
  if (graphicsText == "1") return "ANSI";
  return graphicsText >= "2" ? "AVATAR" : "plain";
}

std::string EndText(CallEnd why, int sig) {
  switch (why) {
    case CallEnd::kLeft: return "left";
    case CallEnd::kReturned: return "returned to the BBS by the sysop";
    case CallEnd::kHangUp: return "hang-up (sysop Alt-H)";
    case CallEnd::kCarrierLost: return "carrier lost";
    case CallEnd::kIdle: return "idle time-out";
    case CallEnd::kTimeLimit: return "time limit";
    case CallEnd::kSignal: return "signal " + SignalName(sig);
      case CallEnd::kNotConfigured: return "not configured (no ZENDRAL.CFG)";
    case CallEnd::kNoName: return "no name given";
  }
  return "left";
}

void Log(const std::string& event) {
  AppendCallLog(CallLogLine(LocalDateTimeNow(), ProcessId(), event));
}

std::string MinutesText(long minutes) { return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes"); }

// The start line, once, before anything else the call logs.
void WriteStartLine() {
  if (!calllog.startHeld) return;
  calllog.startHeld = false;
  if (!CallerCharsetSettled()) {
    AppendCallLog(startLine.unsettled);
    return;
  }
  const std::string charset = startLine.local ? "" : CallerCharsetUtf8() ? ", UTF-8" : ", CP437";
  AppendCallLog(CallLogLine(startLine.when, ProcessId(), startLine.head + charset + startLine.tail));
}

void LogAfterStart(const std::string& event) {
  WriteStartLine();
  Log(event);
}

// Waiting for another node's rotation of the log: at most a second.
constexpr int kRotationPatienceMs = 1000;
constexpr int kRotationPauseMs = 10;

// The log opened for appending, made when missing, for the door's user and
// group alone (a log already there keeps its permissions). Only a regular
// file in the door directory itself: the log is never written through a link
// to a file elsewhere, nor does the door wait on a FIFO planted under its
// name. Async-signal-safe, for the crash line.
int OpenLog(const char* path) { return OpenForAppend(path, 0660); }

// The log, or its successor when another node has rotated it meanwhile: a
// node rotates only the log it has open and still finds under the name, so
// two nodes racing to rotate never rename a newer log over the older one.
// The nodes take turns on a lock file of their own, which only the door's
// user and group can open: a lock on the log itself could be held by anyone
// who may read the log.
int RotateLog(int fd, const std::string& path) {
  // Another node's rotation takes a moment, and is waited for. A lock held
  // longer than that is held by something else: the line goes into the log
  // as it is, a little past its limit, and this door waits no more for it.
  // What the caller has been sent goes out before a wait for the lock.
  SerialFlush();
  const FileLock lock = LockFile(FileToWrite(kCallLogLockFile).c_str(), calllog.heldElsewhere ? 0 : kRotationPatienceMs,
                                 kRotationPauseMs, SleepMilliseconds);
  if (lock.state != FileLockState::kHeld) {
    calllog.heldElsewhere = calllog.heldElsewhere || lock.state == FileLockState::kBusy;
    return fd;
  }
  if (IsSameFile(fd, path)) std::rename(path.c_str(), FileToWrite(kOldCallLogFile).c_str());
  CloseDescriptor(fd);
  fd = OpenLog(path.c_str());
  UnlockFile(lock);  // once the new log is there
  return fd;
}

// A write from a dying door, which can do nothing more when it fails.
void WriteDying(int fd, const char* bytes, size_t length) {
  if (WriteOnce(fd, bytes, length) < 0) return;
}

// Digits of `n` into `out` from the right, zero-filled to `width`.
void PutNumber(char* out, long n, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
}

}  // namespace

std::string VisibleText(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32) {
      out += '^';
      out += static_cast<char>('@' + c);
    } else if (c == 127) {
      out += "^?";
    } else if (c > 127) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string CallLogLine(const struct tm& when, long pid, const std::string& event) {
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
  return std::string(stamp) + " pid " + std::to_string(pid) + ": " + event + "\n";
}

bool AppendCallLog(const std::string& line, long limit) {
  const std::string path = FileToWrite(kCallLogFile);
  int fd = OpenLog(path.c_str());
  if (fd < 0) return false;
  if (FileSizeOf(fd) >= limit) fd = RotateLog(fd, path);  // -1, a size not told, never is
  if (fd < 0) return false;
  // One write, never continued: a second write could land after another
  // node's line and split this one in two.
  const ssize_t n = WriteOnce(fd, line.data(), line.size());
  CloseDescriptor(fd);
  return n == static_cast<ssize_t>(line.size());
}

namespace {

// The start line's head and tail for the caller SessionInfo names now.
void MakeStartLine() {
  const SessionInfoRecord& s = SessionInfo;
  startLine.head =
      "start; caller " + VisibleText(s.UserName) + "; line " + startLine.lineKind + "; " + GraphicsName(s.GraphicsText);
  startLine.tail = "; " + MinutesText(LeadingNumber(s.MinutesText));
}

// The whole line as a crash or an early end would write it. Only while the
// crash handler would not read it (startHeld false).
void MakeUnsettledLine() {
  startLine.unsettled = CallLogLine(startLine.when, ProcessId(),
                                    startLine.head + (startLine.local ? "" : ", charset not settled") + startLine.tail);
}

}  // namespace

void CallLogStart(const std::string& lineKind, bool nameToCome) {
  calllog = {};
  calllog.started = true;
  const std::tm now = LocalDateTimeNow();
  calllog.utcOffset = now.tm_gmtoff;
  std::snprintf(calllog.crashTail, sizeof calllog.crashTail, " pid %ld: end; crash (fatal signal)\n", ProcessId());
  std::snprintf(calllog.path, sizeof calllog.path, "%s", FileToWrite(kCallLogFile).c_str());
  startLine.when = now;
  startLine.lineKind = lineKind;
  startLine.local = lineKind == "local";
  MakeStartLine();
  MakeUnsettledLine();
  calllog.startHeld = true;
  calllog.nameHeld = nameToCome;
  // A door opened already (tests) has settled the character set.
  if (CallerCharsetSettled() && !calllog.nameHeld) WriteStartLine();
}

void CallLogRefused(const std::string& why) {
  AppendCallLog(CallLogLine(LocalDateTimeNow(), ProcessId(), "refused; " + VisibleText(why)));
}

void CallLogCharsetSettled() {
  if (!calllog.nameHeld) WriteStartLine();
}

void CallLogNameGiven() {
  if (!calllog.started || !calllog.nameHeld) return;
  calllog.nameHeld = false;
  if (!calllog.startHeld) return;
  MakeStartLine();
  if (!CallerCharsetSettled()) {
    calllog.startHeld = false;
    MakeUnsettledLine();
    calllog.startHeld = true;
  }
  WriteStartLine();
}

namespace {

std::string WonText(const std::string& time, int rank) {
  return "won in " + VisibleText(time) + "; " + (rank > 0 ? "rank " + std::to_string(rank) : "no rank");
}

}  // namespace

void CallLogWin(const std::string& time, int rank) {
  if (calllog.started) LogAfterStart(WonText(time, rank));
}

void CallLogWinLost(const std::string& time, const std::string& why) {
  if (calllog.started) LogAfterStart("won in " + VisibleText(time) + "; lost, not saved: " + VisibleText(why));
}

void CallLogWinOfEndedDoor(long pid, const std::string& time, int rank) {
  AppendCallLog(CallLogLine(LocalDateTimeNow(), pid, WonText(time, rank) + "; filed after its door ended"));
}

void CallLogNote(const std::string& event) {
  if (calllog.started) LogAfterStart(event);
}

void NoteCallEnd(CallEnd why, int signal) {
  if (calllog.noted) return;
  calllog.noted = true;
  calllog.why = why;
  calllog.signal = signal;
}

void CallLogEnd() {
  if (!calllog.started || calllog.ended) return;
  calllog.ended = true;
  LogAfterStart("end; " + EndText(calllog.noted ? calllog.why : CallEnd::kLeft, calllog.signal));
}

void CallLogCrash() {
  if (!calllog.started || calllog.ended) return;
  calllog.ended = true;
  // Only what a signal handler may call: the clock, and the date worked out
  // by hand from the day count (proleptic Gregorian, days from 1970-01-01).
  const long t = static_cast<long>(WallClockSeconds()) + calllog.utcOffset;
  long days = t / 86400, secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  const long z = days + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long day = doy - (153 * mp + 2) / 5 + 1;
  const long month = mp < 10 ? mp + 3 : mp - 9;
  const long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char line[128] = "YYYY-MM-DD hh:mm:ss";
  PutNumber(line, year, 4);
  PutNumber(line + 5, month, 2);
  PutNumber(line + 8, day, 2);
  PutNumber(line + 11, secs / 3600, 2);
  PutNumber(line + 14, secs / 60 % 60, 2);
  PutNumber(line + 17, secs % 60, 2);
  size_t length = 19;
  for (const char* p = calllog.crashTail; *p != '\0' && length < sizeof line; ++p) line[length++] = *p;
  const int fd = OpenLog(calllog.path);
  if (fd < 0) return;
  if (calllog.startHeld) {
    calllog.startHeld = false;
    WriteDying(fd, startLine.unsettled.data(), startLine.unsettled.size());
  }
  WriteDying(fd, line, length);
  CloseDescriptor(fd);
}

void CallLogReset() { calllog = {}; }
