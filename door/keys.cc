#include "door/keys.h"

#include "door/calllog.h"
#include "door/session.h"
#include "door/statusline.h"
#include "door/tables.h"
#include "door/timecheck.h"
#include "doorio/callerin.h"
#include "doorio/output.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "serial/serial.h"

#include <algorithm>

namespace {

constexpr int kAltR = 19, kAltX = 45, kAltH = 35, kAltJ = 36, kAltC = 46;
constexpr int kAltMinus = 130, kAltEquals = 131;

struct {
  void (*chat)();        // the sysop's chat, Alt-C
  void (*shell)();       // the sysop's shell, Alt-J
  bool shellRunning;     // no sysop keys while the shell has the console
  bool restartIdle;      // a chat or shell ended: the current wait starts over
} keys;

std::string KeyText(const LocalKey& key) {
  if (key.ch != 0) return std::string(1, static_cast<char>(key.ch));
  return std::string{'\0', static_cast<char>(key.scan)};
}

// SIGTERM and SIGINT end the door the ordinary way; SIGHUP is the caller
// hanging up, which the line reports as a lost carrier, except in local
// mode, where it means the sysop's terminal has gone.
void WatchSignals() {
  int sig = PendingSignal();
  if (IsEndRequest(sig) || (IsHangupSignal(sig) && !SerialPortOpen())) {
    NoteCallEnd(CallEnd::kSignal, sig);
    DoorClose();
  }
}

// The idle warning, naming the seconds the caller really has left: 30 for
// the usual limits, fewer when the limit itself is shorter.
std::string IdleWarning(int secondsLeft) {
  std::string text = DoorMessages[kMsgIdleWarning];
  size_t at = text.find("30 seconds");
  if (secondsLeft == 30 || at == std::string::npos) return text;
  std::string left = std::to_string(secondsLeft) + (secondsLeft == 1 ? " second" : " seconds");
  return text.replace(at, 10, left);
}

// Runs the chat or shell with the caller's activity saying so meanwhile.
void Activity(const char* what, void (*run)()) {
  const char* before = DoorActivity();
  SetDoorActivity(what);
  run();
  SetDoorActivity(before);
}

}  // namespace

void WatchWhileStalled() {
  WatchSignals();
  if (DoorSettings[kWatchCarrier] == 1 && SerialCarrierLost()) EndOnCarrierLoss();
  TimeCheck(0);
}

void KeysReset() {
  keys = {};
  SetWaitHook(nullptr);
}

void SetSysopChatHook(void (*chat)()) { keys.chat = chat; }
void SetSysopShellHook(void (*shell)()) { keys.shell = shell; }
void SetShellRunning(bool running) { keys.shellRunning = running; }
void RestartIdleMeasurement() { keys.restartIdle = true; }

uint32_t TickCount() { return TheClock().TickCount(); }

// Wakes each tick to keep output moving, and measures the ticks gone from
// the clock rather than counting its own wakes: a door stopped meanwhile
// does not go on to wait them all again.
void WaitTicks(int ticks) {
  if (ticks < 0) ticks = -ticks;
  const uint32_t start = TickCount();
  while ((TickCount() + kTicksPerDay - start) % kTicksPerDay < static_cast<uint32_t>(ticks)) {
    ShowOutput();
    TheClock().WaitForInputOrTick(nullptr, 0);
  }
}

int64_t ShowOutput() {
  SerialFlush();
  TheConsole().Paint(VideoMemory());
  return TheClock().Milliseconds();
}

void SleepUntil(int64_t deadline) {
  Clock& clock = TheClock();
  for (int64_t left = deadline - clock.Milliseconds(); left > 0; left = deadline - clock.Milliseconds()) {
    SerialFlush();
    // The line is waited on for a caller gone, not for keys: each look at
    // the carrier reads what came into the line's queue, where it stays for
    // later, so the descriptor wakes the sleep only for what comes next.
    // Without that look (the carrier not watched) nothing would read it,
    // and a key waiting there would end every wait at once.
    const int fd = DoorSettings[kWatchCarrier] == 1 ? SerialInputFd() : -1;
    clock.WaitForInput(&fd, 1, static_cast<int>(left));
    WatchWhileStalled();
  }
}

bool AltHeld() {
  LocalKey key;
  return TheConsole().PeekKey(&key) && key.alt;
}

bool LocalKeyWaiting() {
  LocalKey key;
  return TheConsole().PeekKey(&key);
}

int ReadLocalKey() {
  LocalKey key;
  if (!TheConsole().TakeKey(&key)) return 0;
  return key.ch != 0 ? key.ch : -key.scan;
}

namespace {

struct {
  int64_t (*hook)();  // what goes on while a key is awaited
  int64_t wakeBy;     // when the hook wants to run again, in clock milliseconds
} waitHook;

}  // namespace

void SetWaitHook(int64_t (*hook)()) { waitHook = {hook, 0}; }

// Everything a wait does with time is counted in tick-seconds, so between two
// of them a wait with no input has nothing to do. It sleeps to the start of
// the tick-second in which the soonest thing falls due: the caller's own
// deadline, the time check's, midnight (where the tick count wraps). Output
// queued for a slow line or a key sequence half received want another look at
// the next tick, a carrier seen only when asked one each tick-second, and the
// wait hook and a caller's lone ESC may want to run sooner still. A caller
// found gone is acted on without sleeping at all.
void ReleaseTimeSlice(int64_t tickSeconds) {
  ShowOutput();
  if (DoorSettings[kWatchCarrier] == 1 && SerialCarrierLost()) return;
  // Looking at the carrier reads what the line has into its queue, where the
  // descriptor's wait would never see it: a key that came in just before is
  // answered now, not at the next byte or deadline.
  if (SerialCharWaiting()) return;
  Console& console = TheConsole();
  Clock& clock = TheClock();
  // Console output that a stalled terminal has not taken yet goes on as
  // soon as there is room, with the next paint.
  int fds[3] = {SerialInputFd(), console.InputFd(), RoomToWrite(console.OutputFd())};
  int64_t due = std::min(tickSeconds, TickSecondsUntilTimeCheckDue());
  if (DoorSettings[kWatchCarrier] == 1 && SerialCarrierPolled()) due = 1;
  const int64_t now = TickCount();
  const int64_t wakeTick = std::min<int64_t>((now / kTicksPerTickSecond + std::max<int64_t>(due, 1)) * kTicksPerTickSecond,
                                             kTicksPerDay);
  int ticks = static_cast<int>(wakeTick - now);
  if (SerialOutputPending() || console.KeyPending()) ticks = 1;
  // Deadlines between ticks: a caller's lone ESC waiting a moment for the
  // rest of a cursor key, and the wait hook. A hook deadline already past
  // (the hook has not run in this wait) is no reason to wake.
  const int64_t tickWait = static_cast<int64_t>(ticks * 1000 / kTicksPerSecond);
  int64_t soonest = tickWait;
  if (int held = CallerInputHeldFor(); held >= 0) soonest = std::min<int64_t>(soonest, held + 1);
  int64_t untilHook = waitHook.hook ? waitHook.wakeBy - clock.Milliseconds() : 0;
  if (untilHook > 0) soonest = std::min(soonest, untilHook);
  if (soonest < tickWait)
    clock.WaitForInput(fds, 3, static_cast<int>(soonest));
  else
    clock.WaitForInputOrTick(fds, 3, ticks);
}

void SysopKeyPoll() {
  bool lost = DoorSettings[kWatchCarrier] == 1 && SerialCarrierLost();
  if (AltHeld() && !keys.shellRunning) {
    int code = ReadLocalKey();
    bool clockRunning = DoorSettings[kClockRunning] != 0;
    switch (-code) {
      case kAltR:
      case kAltX:
        if (DoorSettings[kExitKeysOn] == 1) {
          NoteCallEnd(CallEnd::kReturned);
          DoorClose();
        }
        break;
      case kAltH:
        NoteCallEnd(CallEnd::kHangUp);
        HangUp();
        DoorClose();
      case kAltJ:
        if (keys.shell) Activity("shell", keys.shell);
        break;
      case kAltMinus:
        if (DoorSettings[kMinuteKeysOn] == 1 && clockRunning) TakeMinute();
        break;
      case kAltEquals:
        if (DoorSettings[kMinuteKeysOn] == 1 && clockRunning) GiveMinute();
        break;
      case kAltC:
        if (DoorSettings[kChatRunning] == 0 && keys.chat) Activity("chat", keys.chat);
        break;
    }
  }
  if (lost) EndOnCarrierLoss();
  WatchSignals();
}

namespace {

// Tick-seconds until a key wait begun at `start` warns of idleness or ends
// the call for it: the checks in WaitForKey act once the idle time passes
// the limit less 30, and the limit.
int64_t IdleDue(int64_t start, bool warned) {
  const int64_t idle = TickSecondsBetween(start, TickSecondsNow());
  const int64_t limit = DoorIdleTimeout();
  return (warned ? limit + 1 : limit - 29) - idle;
}

}  // namespace

int KeyWaiting() {
  SysopKeyPoll();
  int r = CallerKeyWaiting() ? 1 : 0;
  return LocalKeyWaiting() ? 1 : r;
}

void WaitForKey() {
  int64_t start = TickSecondsNow();
  bool warned = false;
  keys.restartIdle = false;
  for (;;) {
    if (KeyWaiting() != 0) return;
    if (waitHook.hook) waitHook.wakeBy = waitHook.hook();
    if (DoorSettings[kReleaseTimeSlices] == 1)
      ReleaseTimeSlice(IdleDue(start, warned));
    else
      SerialFlush();
    SysopKeyPoll();
    int64_t now = TickSecondsNow();
    // A chat or shell in this pass (in either poll) is not idle time.
    if (keys.restartIdle) {
      start = now;
      keys.restartIdle = false;
    }
    TimeCheck(0);
    const int64_t idle = TickSecondsBetween(start, now);
    int idleLimit = DoorIdleTimeout();
    // A door that slept through the warning's moment (stopped, say) and
    // wakes past the limit gives no warning: it could name no seconds left.
    if (idle > idleLimit - 30 && idle <= idleLimit && !warned) {
      DoorSendRemote("\a");
      DoorPrintLine(NoticeLines(IdleWarning(static_cast<int>(std::min<int64_t>(idleLimit, idleLimit + 1 - idle)))));
      warned = true;
    }
    if (idle <= idleLimit) continue;
    NoteCallEnd(CallEnd::kIdle);
    DoorPrintLine(NoticeLines(DoorMessages[kMsgIdleTimeout]));
    WaitTicks(54);
    HangUp();
    DoorClose();
  }
}

std::string PollKey() {
  TimeCheck(0);
  LocalKey key;
  if (TheConsole().TakeKey(&key)) return KeyText(key);
  if (SerialPortOpen()) return CallerReadKey();
  return "";
}

std::string DoorGetKey() {
  TimeCheck(0);
  std::string key;
  do {
    WaitForKey();
    key = PollKey();
  } while (key.empty());
  return key;
}

void HangUp() {
  StatusMessage(DoorMessages[kMsgHangingUp]);
  if (!SerialPortOpen()) return;
  SerialSetDtr(false);
  WaitTicks(DoorSettings[kHangUpDtrTicks]);
  SerialSetDtr(true);
}

[[noreturn]] void EndOnCarrierLoss() {
  NoteCallEnd(CallEnd::kCarrierLost);
  StatusMessage(DoorMessages[kMsgNoCarrier]);
  WaitTicks(DoorSettings[kNoCarrierTicks]);
  DoorClose();
}

void PurgeInput() {
  SerialPurgeInput();
  CallerInputPurge();
  LocalKey key;
  while (TheConsole().TakeKey(&key)) {
  }
}

void PurgeOutput() { SerialPurgeOutput(); }
