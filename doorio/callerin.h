#pragma once
// Bytes from the caller, made into keys: UTF-8 back to CP437 for a caller
// whose terminal speaks it, the cursor keys' escape sequences into the PC's
// extended keys, and every other sequence a terminal sends for a key or a
// report (function keys, mouse, focus, paste markers, cursor reports) taken
// whole and ignored.

#include <cstddef>
#include <cstdint>
#include <string>

/// Forgets every byte held; `utf8` says how the caller's characters arrive.
void CallerInputReset(bool utf8);
/// True when a whole key from the caller is ready; takes in what the line
/// holds, up to the key (at most a type-ahead's worth of bytes per call).
bool CallerKeyWaiting();
/// The next key, or the empty text when none is ready: one CP437 byte, or
/// 0 and a scan code for a cursor key (Up 72, Down 80, Left 75, Right 77).
std::string CallerReadKey();
/// Milliseconds until bytes held for the rest of a sequence (a lone ESC, a
/// character half received) are given up waiting for; -1 when none are held.
int CallerInputHeldFor();
/// Throws away everything not yet read.
void CallerInputPurge();

/// The decoder on its own, for tests and fuzzing: bytes in one at a time,
/// keys out. It holds at most one unfinished sequence or character and the
/// keys the last byte made, never the bytes behind them.
struct KeyDecoderState {
  bool utf8 = false;  // multi-byte characters are UTF-8

  // The decoder's own. What is held: the start of a sequence or character
  // waiting for its rest.
  uint8_t held = 0;        // what kind of sequence (0: nothing)
  int64_t heldSince = -1;  // when it began to wait, in ms
  uint8_t length = 0;      // its bytes so far, counted up to one past the longest taken
  bool arrowForm = true;   // only digits and ';' between introducer and final byte
  uint8_t mouseLeft = 0;   // a mouse report's coordinate bytes still to come
  bool mouseLead = false;  // the last of them may begin a two-byte UTF-8 character
  char partial[4] = {};    // a UTF-8 character's bytes so far
  uint8_t partialSize = 0;
  // Keys made and not yet taken, oldest first.
  struct Key {
    char bytes[2];
    uint8_t size;
  };
  Key ready[2] = {};
  uint8_t readyCount = 0;
};
/// Takes in a byte the caller sent, at `nowMs`; a held sequence whose wait
/// is over is given up first. Returns false, taking nothing, while a key
/// made earlier is still to be taken.
bool FeedCallerByte(KeyDecoderState& state, uint8_t byte, int64_t nowMs);
/// The next key made, or the empty text. At `nowMs` a held sequence whose
/// wait is over is given up first: a lone ESC is then the ESC key, anything
/// else is dropped.
std::string NextCallerKey(KeyDecoderState& state, int64_t nowMs);
/// Milliseconds from `nowMs` until what `state` holds is given up; -1 when
/// it holds nothing.
int CallerBytesHeldFor(const KeyDecoderState& state, int64_t nowMs);
/// How long the decoder waits for the rest of a sequence.
constexpr int kSequenceWaitMs = 250;
/// The longest sequence taken as a key: one longer, whatever it ends with,
/// is no terminal's and is dropped up to its final byte.
constexpr size_t kLongestKeySequence = 32;
