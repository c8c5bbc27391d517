#pragma once
// Bytes from the caller, made into keys: UTF-8 back to CP437 for a caller
// whose terminal speaks it, the cursor keys' escape sequences into the PC's
// extended keys, and the terminal's own cursor reports taken out.

#include <cstdint>
#include <string>
#include <string_view>

/// Forgets every byte held; `utf8` says how the caller's characters arrive.
void CallerInputReset(bool utf8);
/// Puts `bytes` in front of what is still to be read (keys that arrived
/// while the door waited for the terminal's answer).
void CallerInputUnread(std::string_view bytes);
/// True when a whole key from the caller is ready; takes in what the line holds.
bool CallerKeyWaiting();
/// The next key, or the empty text when none is ready: one CP437 byte, or
/// 0 and a scan code for a cursor key (Up 72, Down 80, Left 75, Right 77).
std::string CallerReadKey();
/// Milliseconds until bytes held for the rest of a sequence (a lone ESC, a
/// character half received) are given up waiting for; -1 when none are held.
int CallerInputHeldFor();
/// Throws away everything not yet read.
void CallerInputPurge();

/// The decoder on its own, for tests and fuzzing: bytes in, keys out.
struct KeyDecoderState {
  std::string bytes;      // received and not yet made into keys
  bool utf8 = false;      // multi-byte characters are UTF-8
  int64_t heldSince = -1; // when the front bytes began to wait for more, in ms
};
/// The next key from `state` at time `nowMs`, or the empty text when none is
/// complete yet (or the front bytes were dropped).
std::string DecodeCallerKey(KeyDecoderState& state, int64_t nowMs);
/// How long the decoder waits for the rest of a sequence.
constexpr int kSequenceWaitMs = 250;
