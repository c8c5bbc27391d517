#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "doorio/output.h"
#include "serial/line.h"
#include "serial/serial.h"

namespace {

// A caller's line that only counts what it is given: the figure is the
// door's encoding (and its local echo), not a socket.
class CountingLine : public Line {
 public:
  void Send(std::string_view bytes) override { sent += bytes.size(); }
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

  int64_t sent = 0;  // bytes handed to the line so far
};

// One screen the way the game draws its board and clocks: a jump, a colour,
// a few cells of text, all over the screen, with the colour changing nearly
// every time.
void PaintScreen() {
  for (int row = 2; row <= 22; ++row) {
    for (int column = 1; column <= 73; column += 8) {
      DoorLocate(row, column);
      DoorSetColor((row + column) % 16, column % 8);
      DoorPrint("\xDB\xDB\xB1 ab ");
    }
  }
}

void Encode(benchmark::State& state, int16_t graphicsMode) {
  CountingLine line;
  SerialAttach(&line);
  DoorOutputReset(graphicsMode);
  for (auto _ : state) PaintScreen();
  state.SetBytesProcessed(line.sent);
  SerialAttach(nullptr);
}

void BM_EncoderAnsi(benchmark::State& state) { Encode(state, 1); }
void BM_EncoderAvatar(benchmark::State& state) { Encode(state, 2); }
void BM_EncoderPlain(benchmark::State& state) { Encode(state, 0); }

BENCHMARK(BM_EncoderAnsi);
BENCHMARK(BM_EncoderAvatar);
BENCHMARK(BM_EncoderPlain);

}  // namespace
