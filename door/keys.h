#pragma once
// Key input and the session's supervision while the door waits: the sysop's
// Alt keys, the carrier, the idle limit and the time check.

#include <cstdint>
#include <string>

/// The next key, never empty: a byte from the caller as a one-character
/// text, a local key as one character or as 0 and a scan code.
std::string DoorGetKey();
/// 1 when a key is waiting locally, else the line's answer.
int KeyWaiting();
/// Returns when a key is waiting; ends the session on the idle time-out.
void WaitForKey();
/// One key without waiting, or the empty text. A local key wins.
std::string PollKey();
/// The sysop's Alt keys, the carrier and the end signals, once.
void SysopKeyPoll();
/// Status message, DTR low for a while, DTR high again.
void HangUp();
[[noreturn]] void EndOnCarrierLoss();
/// Throws away what the caller sent and the sysop typed, not yet read.
void PurgeInput();
/// Throws away what still waits to go to the caller.
void PurgeOutput();

/// Ticks since midnight, 18.2 a second.
uint32_t TickCount();
/// Returns once the tick count has moved on by `ticks` (sign ignored).
void WaitTicks(int ticks);
/// Sends what waits for the caller and repaints the console; returns the
/// time then, in TheClock().Milliseconds().
int64_t ShowOutput();
/// Sleeps until `deadline` (in TheClock().Milliseconds()) without reading a
/// key: keys typed meanwhile stay queued. Signals, a lost carrier and the
/// time limit still end the door, when they come.
void SleepUntil(int64_t deadline);
/// True when the next local key is an Alt key.
bool AltHeld();
bool LocalKeyWaiting();
/// 0 when no key waits, else its character code, or minus its scan code.
int ReadLocalKey();
/// A wait with no deadline of its own.
constexpr int64_t kNoDeadline = INT64_MAX;
/// Flushes output, repaints the console and sleeps until input, a signal or
/// the next moment anything can change: `tickSeconds` tick-seconds from now
/// (the caller's own deadline, counted to the start of that tick-second),
/// the time check's next change, midnight, the wait hook's deadline. Output
/// waiting for a slow line and a half-typed key look again within a tick, a
/// carrier that shows only when asked within a tick-second.
void ReleaseTimeSlice(int64_t tickSeconds = kNoDeadline);
/// Run by WaitForKey on each pass while set: it does what must go on while
/// the caller thinks and returns the time (TheClock().Milliseconds()) by
/// which it wants to run again. Null for none.
void SetWaitHook(int64_t (*hook)());

/// The chat and the shell, started by Alt-C and Alt-J; null for none.
void SetSysopChatHook(void (*chat)());
void SetSysopShellHook(void (*shell)());
/// The shell runs: no sysop keys are taken meanwhile.
void SetShellRunning(bool running);
/// A chat or shell has ended: the wait in progress measures idle time from now.
void RestartIdleMeasurement();
/// The watch kept while a send waits for a slow line: signals, carrier, time.
void WatchWhileStalled();
/// Back to the state of a fresh session (tests, start-up).
void KeysReset();
