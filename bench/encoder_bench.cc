#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "doorio/callerout.h"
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
  void Unread(std::string_view) override {}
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

// The last step of every send: a screen file's bytes made right for the
// caller's terminal, on their own (no local echo, no line).
void CallerBytes(benchmark::State& state, bool ansi, bool utf8, bool explicitColours = false) {
  std::string art;
  const char* pieces[] = {"\x1b[1;33m", "\xDB\xDB\xB1\xB2", "\x1b[0;36;44m", "\xC4\xCD\xBA ", "\x1b[35m", " .\xFE\xDC\xDF"};
  while (art.size() < 4096) {
    for (const char* p : pieces) art += p;
    art += "\r\n";
  }
  CallerOutputReset(ansi, utf8, explicitColours);
  int64_t sent = 0;
  for (auto _ : state) {
    std::string_view out = EncodeForCaller(art);
    sent += static_cast<int64_t>(out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(art.size()));
  state.counters["sent/byte"] = static_cast<double>(sent) / (static_cast<double>(state.iterations()) * art.size());
  CallerOutputReset(false, false);
}

void BM_CallerBytesAnsiCp437(benchmark::State& state) { CallerBytes(state, true, false); }
void BM_CallerBytesAnsiUtf8(benchmark::State& state) { CallerBytes(state, true, true); }
// What a UTF-8 caller gets: every colour change said in full as well.
void BM_CallerBytesAnsiUtf8Explicit(benchmark::State& state) { CallerBytes(state, true, true, true); }

BENCHMARK(BM_CallerBytesAnsiCp437);
BENCHMARK(BM_CallerBytesAnsiUtf8);
BENCHMARK(BM_CallerBytesAnsiUtf8Explicit);

}  // namespace
