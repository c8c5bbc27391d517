#include "serial/serial.h"

namespace {

// Port 0: nothing is opened and every call is a no-op.
class NoLine final : public Line {
 public:
  void Send(std::string_view) override {}
  bool CharWaiting() override { return false; }
  int ReadChar() override { return -1; }
  bool CarrierLost() override { return false; }
  void SetDtr(bool) override {}
  void SetCarrierWatch(int) override {}
  void PurgeInput() override {}
  void PurgeOutput() override {}
  void Flush() override {}
  int InputFd() override { return -1; }
  void Close() override {}
  const char* Tag() override { return ""; }
};

NoLine noLine;
Line* line = &noLine;

}  // namespace

void SerialAttach(Line* l) { line = l ? l : &noLine; }
bool SerialPortOpen() { return line != &noLine; }

void SerialSend(std::string_view bytes) { line->Send(bytes); }
bool SerialCharWaiting() { return line->CharWaiting(); }
int SerialReadChar() { return line->ReadChar(); }
bool SerialCarrierLost() { return line->CarrierLost(); }
void SerialSetDtr(bool on) { line->SetDtr(on); }
void SerialSetCarrierWatch(int mode) { line->SetCarrierWatch(mode); }
void SerialPurgeInput() { line->PurgeInput(); }
void SerialPurgeOutput() { line->PurgeOutput(); }
void SerialFlush() { line->Flush(); }
int SerialInputFd() { return line->InputFd(); }
void SerialClose() {
  line->Close();
  line = &noLine;
}
const char* SerialTag() { return line->Tag(); }
