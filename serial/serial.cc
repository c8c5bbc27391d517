#include "serial/serial.h"

#include <cstdint>

namespace {

// Port 0: nothing is opened and every call is a no-op.
class NoLine final : public Line {
 public:
  void Send(std::string_view) override {}
  bool CharWaiting() override { return false; }
  int ReadChar() override { return -1; }
  void Unread(std::string_view) override {}
  bool CarrierLost() override { return false; }
  void SetDtr(bool) override {}
  void SetCarrierWatch(int) override {}
  void PurgeInput() override {}
  void PurgeOutput() override {}
  void Flush() override {}
  // Sends go nowhere, so any amount fits.
  size_t OutputRoom() override { return SIZE_MAX; }
  int InputFd() override { return -1; }
  void Close() override {}
  const char* Tag() override { return ""; }
};

NoLine noLine;
Line* line = &noLine;

struct {
  void (*hook)();  // the session's watch while a send waits
  bool inHook;     // the hook is running: a send from inside it must not wait again
  int limit = 120; // seconds without a byte taken before the line counts as lost
} stall;

}  // namespace

void SerialAttach(Line* l) { line = l ? l : &noLine; }
bool SerialPortOpen() { return line != &noLine; }

void SerialSend(std::string_view bytes) { line->Send(bytes); }
bool SerialCharWaiting() { return line->CharWaiting(); }
int SerialReadChar() { return line->ReadChar(); }
void SerialUnread(std::string_view bytes) { line->Unread(bytes); }
bool SerialCarrierLost() { return line->CarrierLost(); }

bool SerialCarrierPolled() { return line->CarrierPolled(); }
void SerialSetDtr(bool on) { line->SetDtr(on); }
void SerialSetCarrierWatch(int mode) { line->SetCarrierWatch(mode); }
void SerialPurgeInput() { line->PurgeInput(); }
void SerialPurgeOutput() { line->PurgeOutput(); }
void SerialFlush() { line->Flush(); }
bool SerialOutputPending() { return line->OutputPending(); }
size_t SerialOutputRoom() { return line->OutputRoom(); }

size_t SerialOutputRoomWithoutFF() { return line->OutputRoomWithoutFF(); }
int SerialInputFd() { return line->InputFd(); }
void SerialClose() {
  line->Close();
  line = &noLine;
}

void SerialSetStallHook(void (*hook)()) { stall.hook = hook; }

void SerialRunStallHook() {
  if (!stall.hook || stall.inHook) return;
  // The hook may end the door; under a test's exit it unwinds through here.
  struct Guard {
    Guard() { stall.inHook = true; }
    ~Guard() { stall.inHook = false; }
  } guard;
  stall.hook();
}

void SerialSetStallLimit(int seconds) { stall.limit = seconds; }
int SerialStallLimit() { return stall.limit; }
