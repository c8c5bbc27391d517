#include "door/display.h"

#include "door/keys.h"
#include "door/tables.h"
#include "door/timecheck.h"
#include "doorio/callerout.h"
#include "doorio/output.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/descriptors.h"
#include "platform/files.h"
#include "serial/output_queue.h"
#include "serial/serial.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// A file goes out in pieces, the clock checked after each (the keys as
// ShowRaw says): 12 bytes, or, while the line can queue more than that
// without waiting, as much as it can take, up to kRawPiece. A piece that fits
// never waits for the line, so a stop or a pause takes effect as soon as
// after a 12-byte one, and a line that holds output back gets 12-byte pieces.
// The cap is for a key typed ahead of a screen: however much room the line
// has, a stop lets only the first piece out, and a pause comes after it.
constexpr size_t kPiece = 12;
constexpr size_t kRawPiece = 4096;
// The page counter starts here: the hint line and the empty line under it
// take the top two rows.
constexpr int kFirstLineCount = 2;
// A paged line goes out in pieces of at most this many bytes, keys looked at
// after each: a line as long as the file costs no more than a piece.
constexpr size_t kLinePiece = 4096;
// A screen file ends at its first ^Z, as screen files always have: art packs
// put their SAUCE record after it, which is no part of the screen.
constexpr char kEndOfFile = 26;

// A screen file is read this much at a time, as much as a caller's line can
// queue (its transmit buffer): a raw piece never runs past the block.
constexpr size_t kBlockSize = kOutputQueueCapacity;

// A screen file read a block at a time as it is shown: a help text may be
// long, and nothing needs it whole.
struct ScreenFile {
  int fd = -1;             // the open file, -1 for none
  std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kBlockSize);  // bytes read ahead
  size_t next = 0;         // first byte of the block not yet handed out
  size_t filled = 0;       // bytes in the block
  bool ended = false;      // end of file, or a read error, which ends it the same way
  bool failed = false;     // a read error was met
  ScreenFile() = default;
  ScreenFile(const ScreenFile&) = delete;
  ScreenFile& operator=(const ScreenFile&) = delete;
  ~ScreenFile() { CloseDescriptor(fd); }
};

// One call's state. It is not file-static because the More prompt is itself
// a display, run from inside the paged one.
struct Display {
  int16_t& mode;          // the form; a paged form turns into its raw one
  std::string& keys;      // the keys that end a prompt, then the one that did
  bool stop = false;      // a stop key, or one of the prompt's keys, was pressed
  bool keyCheck = false;  // keys are taken; not while a prompt's text goes out
  std::string lastKey;    // the last key read, upper case
};

// True while there is something left to hand out.
bool Refill(ScreenFile& f) {
  if (f.next < f.filled) return true;
  if (f.ended) return false;
  const ssize_t n = ReadSome(f.fd, f.block.get(), kBlockSize);
  if (n <= 0) {
    f.ended = true;
    f.failed = n < 0;
    return false;
  }
  f.next = 0;
  f.filled = static_cast<size_t>(n);
  if (const void* end = std::memchr(f.block.get(), kEndOfFile, f.filled)) {
    f.filled = static_cast<size_t>(static_cast<const char*>(end) - f.block.get());
    f.ended = true;
  }
  return f.next < f.filled;
}

// The file as named, found regardless of case, opened and its first block
// read: a file that cannot be read counts as one that is not there.
bool OpenScreenFile(const std::string& name, ScreenFile& f) {
  std::string found;
  if (!FindOneFile(name, &found)) return false;
  f.fd = OpenRegularFile(found.c_str());
  if (f.fd < 0) return false;
  Refill(f);
  return !f.failed;
}

// The next piece of a line, at most kLinePiece bytes, without the line's
// CR LF or LF; false at the end of the file. `lineEnds` says whether the
// line ends with this piece; the last line counts even without a line break.
bool TakeLinePiece(ScreenFile& f, std::string* piece, bool* lineEnds) {
  if (!Refill(f)) return false;
  piece->clear();
  *lineEnds = true;
  while (piece->size() < kLinePiece) {
    if (!Refill(f)) return true;
    const char* start = f.block.get() + f.next;
    const size_t left = std::min(f.filled - f.next, kLinePiece - piece->size());
    const void* lf = std::memchr(start, '\n', left);
    if (lf) {
      size_t n = static_cast<size_t>(static_cast<const char*>(lf) - start);
      piece->append(start, n);
      f.next += n + 1;
      if (!piece->empty() && piece->back() == '\r') piece->pop_back();
      return true;
    }
    piece->append(start, left);
    f.next += left;
  }
  // A CR that ends a full piece is left to begin the next one, so that a
  // CR LF cut between two pieces is still taken whole. It came from the
  // block in hand, so it is still there.
  if (piece->back() == '\r') {
    piece->pop_back();
    --f.next;
  }
  *lineEnds = !Refill(f);
  return true;
}

// Only the key wait's own watch (sysop keys, carrier) runs meanwhile: a paused
// caller is neither idle nor charged a time check here.
void Pause() {
  const int64_t start = TickSecondsNow();
  PurgeInput();
  for (;;) {
    const int64_t paused = TickSecondsBetween(start, TickSecondsNow());
    if (paused >= DoorSettings[kPauseSeconds]) break;
    if (KeyWaiting() != 0) break;
    ReleaseTimeSlice(DoorSettings[kPauseSeconds] - paused);
  }
  // The key that ended the pause has done its job.
  PurgeInput();
}

void CheckKey(Display& d) {
  d.lastKey = UpperAscii(DoorGetKey());
  const bool raw = d.mode == kDisplayRawStop || d.mode == kDisplayRawPause;
  if (d.lastKey == DoorMessages[kMsgPauseKey] && raw) {
    Pause();
    return;
  }
  if (d.lastKey == DoorMessages[kMsgStopKey] && d.mode == kDisplayRawStop) {
    d.stop = true;
    // What the line still holds for the caller would keep the screen running.
    PurgeOutput();
  }
  if (raw) return;
  if (d.lastKey.size() == 1 && d.keys.find(d.lastKey[0]) != std::string::npos) {
    d.stop = true;
    d.keys = d.lastKey;
    PurgeOutput();
  }
}

void LookAtKeys(Display& d) {
  if (KeyWaiting() != 0 && d.keyCheck) CheckKey(d);
}

void ShowText(Display& d, const std::string& text) {
  for (size_t at = 0; at < text.size(); at += kPiece) {
    DoorPrint(std::string_view(text).substr(at, kPiece));
    LookAtKeys(d);
  }
  d.keyCheck = true;
  do {
    WaitForKey();
    CheckKey(d);
  } while (!d.stop);
}

// Each piece is handed out straight from the block read ahead, never copied;
// one that would run past the block ends with it.
//
// A look at the keys asks the line and the console, a few system calls,
// which a fast caller's line would feel after every piece: while the line
// takes whole pieces the keys are looked at once a millisecond, and always
// after the first piece (a key typed ahead), after a piece the line's room
// cut short (a slow line, where the next piece may have to wait) and after
// the last of a block (the end of the file among them).
void ShowRaw(Display& d, ScreenFile& f) {
  Clock& clock = TheClock();
  int64_t lookedAt = INT64_MIN;  // the clock's milliseconds at the last look
  while (!d.stop && Refill(f)) {
    // A UTF-8 caller gets up to three bytes for each of the file's, and
    // never a 0xFF, which telnet would have to double.
    const size_t room = CallerOutputUtf8() ? SerialOutputRoomWithoutFF() / 3 : SerialOutputRoom();
    const size_t piece = std::min({std::max(kPiece, room), kRawPiece, f.filled - f.next});
    const std::string_view bytes(f.block.get() + f.next, piece);
    f.next += piece;
    DoorPrint(bytes);
    const int64_t now = clock.Milliseconds();
    if (now != lookedAt || piece < kRawPiece || f.next == f.filled) {
      lookedAt = now;
      LookAtKeys(d);
    }
  }
}

void ShowPaged(Display& d, ScreenFile& f) {
  d.mode = d.mode == kDisplayPagedStop ? kDisplayRawStop : kDisplayRawPause;
  int lines = kFirstLineCount;
  std::string piece;
  bool lineStarts = true;  // the next piece begins a line
  bool lineEnds;
  while (!d.stop && TakeLinePiece(f, &piece, &lineEnds)) {
    if (lineStarts && ++lines == DoorSettings[kWindowLastRow]) {
      lines = 1;
      std::string key =
          DoorPromptKey(DoorMessages[kMsgMorePrompt], DoorMessages[kMsgMoreYes] + DoorMessages[kMsgMoreNo] + "\r");
      if (key != "\r") DoorPrint(key);
      // Back to the start of the prompt: the next line is written over it.
      DoorPrint(DoorMessages[kMsgMoreErase]);
      if (key == DoorMessages[kMsgMoreNo]) return;
    }
    lineStarts = lineEnds;
    if (lineEnds) {
      DoorPrintLine(piece);
    } else {
      DoorPrint(piece);
    }
    LookAtKeys(d);
  }
}

// A screen made in memory, in the block a file would be read into.
void LoadScreenText(const std::string& text, ScreenFile& f) {
  f.filled = std::min(text.size(), kBlockSize);
  std::memcpy(f.block.get(), text.data(), f.filled);
  if (const void* end = std::memchr(f.block.get(), kEndOfFile, f.filled)) {
    f.filled = static_cast<size_t>(static_cast<const char*>(end) - f.block.get());
  }
  f.ended = true;
}

// Shows `file`, opened or filled, in `mode`.
void ShowScreen(ScreenFile& file, int16_t& mode, std::string& keys) {
  keys = UpperAscii(keys);
  Display d{mode, keys, false, false, ""};
  d.keyCheck = true;
  const bool stoppable = mode == kDisplayRawStop || mode == kDisplayPagedStop;
  DoorPrintLine(DoorMessages[stoppable ? kMsgStopPauseHint : kMsgPauseHint]);
  if (mode == kDisplayPagedStop || mode == kDisplayPagedPause)
    ShowPaged(d, file);
  else
    ShowRaw(d, file);
}

}  // namespace

void DisplayWithKeys(const std::string& source, int16_t& mode, std::string& keys) {
  keys = UpperAscii(keys);
  TimeCheck(0);
  if (mode == kDisplayPrompt) {
    Display d{mode, keys, false, false, ""};
    ShowText(d, source);
    return;
  }
  ScreenFile file;
  if (!OpenScreenFile(source, file)) {
    DoorPrintLine(DoorMessages[kMsgFileNotFound]);
    // The notice's pause reads no key, and a signal or a hang-up ends it.
    SleepUntil(ShowOutput() + static_cast<int64_t>(DoorSettings[kFileNotFoundTicks] * 1000 / kTicksPerSecond));
    return;
  }
  ShowScreen(file, mode, keys);
}

void DoorShowTextPaged(const std::string& text, int pauseOnly) {
  int16_t mode = pauseOnly != 0 ? kDisplayPagedPause : kDisplayPagedStop;
  std::string keys;
  TimeCheck(0);
  ScreenFile file;
  LoadScreenText(text, file);
  ShowScreen(file, mode, keys);
}

void DoorShowFile(const std::string& fileName, int pauseOnly) {
  int16_t mode = pauseOnly == 1 ? kDisplayRawPause : kDisplayRawStop;
  std::string keys;
  DisplayWithKeys(fileName, mode, keys);
}

void DoorShowFilePaged(const std::string& fileName, int pauseOnly) {
  int16_t mode = pauseOnly != 0 ? kDisplayPagedPause : kDisplayPagedStop;
  std::string keys;
  DisplayWithKeys(fileName, mode, keys);
}

std::string DoorPromptKey(const std::string& prompt, const std::string& keys) {
  int16_t mode = kDisplayPrompt;
  std::string chosen = keys;
  DisplayWithKeys(prompt, mode, chosen);
  return chosen;
}
