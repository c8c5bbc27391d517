#include "serial/port_line.h"

#include "platform/clock.h"
#include "platform/signals.h"
#include "serial/line_modes.h"
#include "serial/output_queue.h"
#include "serial/rlogin.h"
#include "serial/serial.h"
#include "serial/telnet.h"

#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The FOSSIL receive buffer's stand-in: the type-ahead the door keeps for the
// game. What the caller sends beyond it is lost, as on a port whose receive
// buffer overflows, so a caller who floods the line and hangs up is found
// gone as soon as the keys stop, not after every one of them is handled.
constexpr size_t kReceiveCapacity = kTypeAheadBytes;
// Each look at the line reads at most this many pieces of this size, keeping
// what fits in the type-ahead: a flood is drained at that pace while the game
// takes a key at a time, and no single look takes long.
constexpr size_t kReadPiece = 4096;
constexpr int kReadsPerLook = 16;
// One tick of the PC clock: the longest a waiting send goes without running
// the session's stall hook.
constexpr int kTickMilliseconds = 55;
// How long Close goes on writing what is queued, with and without a caller,
// and how long it waits on a caller who takes nothing at all.
constexpr int kDrainMilliseconds = 2000;
constexpr int kDrainMillisecondsWithoutCarrier = 250;
constexpr int kDrainMillisecondsWithoutProgress = 500;

struct {
  bool active;  // a send is waiting for the line and the stall hook is running
} stallWait;

// The stall limit and the drain are timed on the installed clock, which
// also does their waits for room to write.
int64_t Now() { return TheClock().Milliseconds(); }

void WaitForRoom(int fd, int milliseconds) {
  const int wanted = RoomToWrite(fd);
  TheClock().WaitForInput(&wanted, 1, milliseconds);
}

class PortLine final : public Line {
 public:
  explicit PortLine(const PortSetup& setup)
      : kind_(setup.kind),
        inFd_(setup.inFd),
        outFd_(setup.outFd),
        closeOnClose_(setup.closeOnClose),
        offerCharacterMode_(setup.offerCharacterMode) {}
  ~PortLine() override { Close(); }

  bool Open(std::string* why);

  void Send(std::string_view bytes) override;
  bool CharWaiting() override;
  int ReadChar() override;
  void Unread(std::string_view bytes) override;
  bool CarrierLost() override;
  bool CarrierPolled() override { return modemLines_; }
  void SetDtr(bool on) override;
  void SetCarrierWatch(int mode) override { watch_ = mode != 0; }
  void PurgeInput() override;
  void PurgeOutput() override;
  void Flush() override { WriteOut(); }
  bool OutputPending() override { return !closed_ && !dead_ && out_.count > 0; }
  size_t OutputRoom() override;
  size_t OutputRoomWithoutFF() override { return closed_ || dead_ ? 0 : OutputQueueFree(out_); }
  int InputFd() override { return closed_ || dead_ ? -1 : inFd_; }
  void Close() override;
  const char* Tag() override;

  size_t Queued() const { return out_.count; }

 private:
  bool SoftLost();
  bool DropsOutput();
  void Queue(std::string_view bytes);
  size_t WriteOut();
  bool Pump();
  void Take(const char* raw, size_t size);
  void Drain(int milliseconds);
  void Lose();

  const PortKind kind_;
  const int inFd_;
  const int outFd_;
  const bool closeOnClose_;
  const bool offerCharacterMode_;
  bool tookIn_ = false;        // inFd_'s flags and modes are saved and must go back
  bool tookOut_ = false;       // the same for a separate outFd_
  bool outIsSocket_ = false;   // writes go by sendmsg, never raising SIGPIPE
  bool inIsTerminal_ = false;  // input can be flushed in the kernel too
  bool modemLines_ = false;    // a device that reports carrier detect
  bool watch_ = false;         // carrier watch: no carrier, no output
  bool dead_ = false;          // the line is gone for good: EOF, an error, or a stall
  bool closed_ = false;        // Close has run
  OutputQueue out_;            // the transmit buffer
  char in_[kReceiveCapacity];  // the receive buffer
  char raw_[kReadPiece];       // one read from the line
  size_t inHead_ = 0;          // index of the next byte to read in in_
  size_t inCount_ = 0;         // bytes waiting in in_
  TelnetCodec telnet_;         // telnet lines only
  RloginFilter rlogin_;        // rlogin lines only
  std::string decoded_;        // the caller's data out of one telnet or rlogin read
  std::string replies_;        // negotiation answers out of one telnet read
};

bool PortLine::Open(std::string* why) {
  OutputQueueInit(out_, kOutputQueueCapacity);
  if (!LineModesTake(inFd_, kind_ == PortKind::kDevice, why)) return false;
  tookIn_ = true;
  if (outFd_ != inFd_) {
    if (!LineModesTake(outFd_, false, why)) return false;
    tookOut_ = true;
  }
  struct stat st;
  outIsSocket_ = fstat(outFd_, &st) == 0 && S_ISSOCK(st.st_mode);
  inIsTerminal_ = isatty(inFd_);
  // A pty has no modem lines (TIOCMGET fails there), nor does a port whose
  // driver does not report them: nothing can drop carrier detect on such a
  // line, so carrier counts as present and its loss shows only as EOF, EIO
  // or a hang-up.
  modemLines_ = kind_ == PortKind::kDevice && LineHasModemLines(inFd_);
  if (kind_ == PortKind::kTelnet) {
    std::string offer;
    if (!TelnetStart(telnet_, offerCharacterMode_, &offer)) {
      if (why) *why = "cannot start telnet on descriptor " + std::to_string(inFd_);
      return false;
    }
    OutputQueueAppend(out_, offer);
    WriteOut();
  }
  return true;
}

size_t PortLine::OutputRoom() {
  // Telnet doubles every 0xFF, so only half the room is sure to fit.
  const size_t room = OutputRoomWithoutFF();
  return kind_ == PortKind::kTelnet ? room / 2 : room;
}

bool PortLine::SoftLost() {
  return HangupReceived() || (modemLines_ && !LineCarrierDetect(inFd_));
}

bool PortLine::DropsOutput() {
  if (closed_ || dead_) return true;
  if (watch_ && SoftLost()) {
    OutputQueueClear(out_);
    return true;
  }
  return false;
}

void PortLine::Lose() {
  dead_ = true;
  OutputQueueClear(out_);
}

size_t PortLine::WriteOut() {
  if (closed_ || dead_ || out_.count == 0) return 0;
  const QueueWrite result = OutputQueueWrite(out_, outFd_, outIsSocket_);
  if (result.error != 0) Lose();
  return result.written;
}

// A send only queues: what the door sends while it is busy goes out in one
// write when it next waits (every wait flushes the line first), or sooner
// when the transmit buffer fills up. A screen update made of many small
// pieces is then one write, one TCP segment, on the caller's line.
void PortLine::Send(std::string_view bytes) {
  if (kind_ != PortKind::kTelnet) {
    Queue(bytes);
  } else {
    // Queued straight from the sender's buffer a run at a time. Screens
    // hardly ever hold an IAC, so a send is mostly queued whole.
    TelnetEscape(bytes, [this](std::string_view run) { Queue(run); });
  }
}

void PortLine::Queue(std::string_view bytes) {
  int64_t lastTaken = Now();
  while (!bytes.empty()) {
    if (DropsOutput()) return;
    bytes.remove_prefix(OutputQueueAppend(out_, bytes));
    if (bytes.empty()) return;
    if (WriteOut() > 0) {
      lastTaken = Now();
      continue;
    }
    if (dead_) return;
    // The buffer is full and the line takes nothing. A send made by the
    // stall hook itself keeps what fitted and drops the rest: waiting there
    // would stall the very watch that is meant to end a stall.
    if (stallWait.active) return;
    WaitForRoom(outFd_, kTickMilliseconds);
    if (WriteOut() > 0) lastTaken = Now();
    {
      // Reset however the hook leaves, even when it ends the door by unwinding.
      struct Guard {
        Guard() { stallWait.active = true; }
        ~Guard() { stallWait.active = false; }
      } guard;
      SerialRunStallHook();
    }
    if (closed_ || dead_) return;
    if (Now() - lastTaken >= SerialStallLimit() * int64_t{1000}) {
      Lose();
      return;
    }
  }
}

bool PortLine::Pump() {
  if (closed_ || dead_) return false;
  if (inHead_ > 0) {
    std::memmove(in_, in_ + inHead_, inCount_);
    inHead_ = 0;
  }
  // A full type-ahead does not stop the reading: telnet commands are still
  // answered, the end of the line is still seen, and the keys are dropped.
  bool took = false;
  for (int i = 0; i < kReadsPerLook; ++i) {
    struct pollfd p = {inFd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    if (p.revents & POLLNVAL) {
      Lose();
      break;
    }
    const ssize_t n = read(inFd_, raw_, sizeof raw_);
    if (n > 0) {
      Take(raw_, static_cast<size_t>(n));
      took = true;
      if (static_cast<size_t>(n) < sizeof raw_) break;  // nothing more for now
      continue;
    }
    // End of file, and a hang-up that reads as nothing, are the caller gone:
    // from here InputFd is -1, so no one polls a dead descriptor in a loop.
    const bool nothingYet = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    if (!nothingYet || (p.revents & (POLLHUP | POLLERR))) Lose();
    break;
  }
  return took;
}

void PortLine::Take(const char* raw, size_t size) {
  const size_t room = kReceiveCapacity - inHead_ - inCount_;
  if (kind_ != PortKind::kTelnet && kind_ != PortKind::kRlogin) {
    std::memcpy(in_ + inHead_ + inCount_, raw, std::min(size, room));
    inCount_ += std::min(size, room);
    return;
  }
  decoded_.clear();
  replies_.clear();
  if (kind_ == PortKind::kRlogin)
    RloginFilterInput(rlogin_, std::string_view(raw, size), &decoded_);
  else
    TelnetDecode(telnet_, std::string_view(raw, size), &decoded_, &replies_);
  const size_t take = std::min(decoded_.size(), room);
  std::memcpy(in_ + inHead_ + inCount_, decoded_.data(), take);
  inCount_ += take;
  if (!replies_.empty()) {
    OutputQueueAppend(out_, replies_);
    WriteOut();
  }
}

bool PortLine::CharWaiting() {
  if (inCount_ > 0) return true;
  // A look at the line only reads: what is queued waits for the door's next
  // wait, so that a busy door's pieces of output still go out together.
  Pump();
  return inCount_ > 0;
}

int PortLine::ReadChar() {
  if (!CharWaiting()) return -1;
  const int byte = static_cast<unsigned char>(in_[inHead_]);
  ++inHead_;
  if (--inCount_ == 0) inHead_ = 0;
  return byte;
}

void PortLine::Unread(std::string_view bytes) {
  const size_t front = std::min(bytes.size(), kReceiveCapacity);
  const size_t kept = std::min(inCount_, kReceiveCapacity - front);
  std::memmove(in_ + front, in_ + inHead_, kept);
  std::memcpy(in_, bytes.data(), front);
  inHead_ = 0;
  inCount_ = front + kept;
}

bool PortLine::CarrierLost() {
  if (closed_) return true;
  Pump();
  return dead_ || SoftLost();
}

void PortLine::SetDtr(bool on) {
  if (kind_ == PortKind::kDevice && !closed_) LineSetDtr(inFd_, on);
}

void PortLine::PurgeInput() {
  inHead_ = inCount_ = 0;
  if (closed_ || dead_) return;
  if (inIsTerminal_) tcflush(inFd_, TCIFLUSH);
  // Read through libtelnet as usual, so a command cut in two by the purge
  // is still taken whole; bounded, so a caller who keeps typing cannot hold
  // the door here.
  for (int i = 0; i < 16 && Pump(); ++i) inHead_ = inCount_ = 0;
  inHead_ = inCount_ = 0;
}

void PortLine::PurgeOutput() {
  // Sends wait for the door's next wait, so some of what is queued would
  // long be on the line had it gone as it was sent: that much still goes,
  // and only what the line cannot take now is dropped.
  WriteOut();
  OutputQueueClear(out_);
  if (kind_ == PortKind::kDevice && !closed_) tcflush(outFd_, TCOFLUSH);
}

void PortLine::Drain(int milliseconds) {
  const int64_t until = Now() + milliseconds;
  int64_t lastTaken = Now();
  for (;;) {
    if (WriteOut() > 0) lastTaken = Now();
    const int64_t left = until - Now();
    if (out_.count == 0 || dead_ || left <= 0) break;
    if (Now() - lastTaken >= kDrainMillisecondsWithoutProgress) break;
    WaitForRoom(outFd_, static_cast<int>(std::min<int64_t>(kTickMilliseconds, left)));
  }
}

void PortLine::Close() {
  if (closed_) return;
  if (!dead_) Drain(SoftLost() ? kDrainMillisecondsWithoutCarrier : kDrainMilliseconds);
  if (tookOut_) LineModesRestore(outFd_);
  if (tookIn_) LineModesRestore(inFd_);
  tookIn_ = tookOut_ = false;
  // Standard input, output and error belong to whoever started the door,
  // and a socket is never shut down: the BBS may want its caller back.
  if (closeOnClose_ && inFd_ > 2) close(inFd_);
  TelnetStop(telnet_);
  OutputQueueClear(out_);
  closed_ = true;
}

const char* PortLine::Tag() {
  switch (kind_) {
    case PortKind::kStdio:
      return " (Stdio)";
    case PortKind::kTelnet:
      return " (Telnet)";
    case PortKind::kRlogin:
      return " (Rlogin)";
    case PortKind::kDevice:
      break;
  }
  return "";
}

}  // namespace

std::unique_ptr<Line> OpenPortLine(const PortSetup& setup, std::string* why) {
  auto line = std::make_unique<PortLine>(setup);
  if (!line->Open(why)) return nullptr;
  return line;
}

size_t PortLineQueued(Line* line) {
  auto* port = dynamic_cast<PortLine*>(line);
  return port ? port->Queued() : 0;
}
