#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

#include "doorio/callerout.h"
#include "doorio/terminal.h"

namespace {

constexpr size_t kTextSize = 4 << 20;

// Lines of printable text ending in CR LF, as the door's menus and help
// screens send them; most of the time goes into painting and scrolling.
std::string PlainText() {
  std::mt19937 random(1);
  std::string text;
  text.reserve(kTextSize + 100);
  while (text.size() < kTextSize) {
    const int length = 20 + static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) text += static_cast<char>(' ' + random() % 95);
    text += "\r\n";
  }
  return text;
}

// ANSI art at its densest: a colour change every two to four characters,
// shade and block characters, and now and then a cursor jump.
std::string ColourArt() {
  static const char* const kColours[] = {"\x1b[1;33m",    "\x1b[0;36;44m", "\x1b[35m",
                                         "\x1b[1;37;41m", "\x1b[0m",       "\x1b[32;40m"};
  static const char kBlocks[] = {'\xB0', '\xB1', '\xB2', '\xDB', '\xDC', '\xDF', ' '};
  std::mt19937 random(2);
  std::string art;
  art.reserve(kTextSize + 100);
  while (art.size() < kTextSize) {
    for (int column = 1; column < 80;) {
      art += kColours[random() % std::size(kColours)];
      const int run = 2 + static_cast<int>(random() % 3);
      for (int i = 0; i < run && column < 80; ++i, ++column)
        art += kBlocks[random() % std::size(kBlocks)];
      if (random() % 16 == 0) {
        art += "\x1b[" + std::to_string(1 + random() % 23) + ";" + std::to_string(column) + "H";
      } else if (random() % 16 == 0 && column < 75) {
        art += "\x1b[3C";
        column += 3;
      }
    }
    art += "\r\n";
  }
  return art;
}

// The screen file of `make bench-door`: a colour change before every two to
// six cells of CP437 blocks and lines, with seven colours.
std::string ScreenFile() {
  static const char* const kColours[] = {"\x1b[1;33m", "\x1b[0;36;44m", "\x1b[35m", "\x1b[1;37;41m",
                                         "\x1b[0m",    "\x1b[32;40m",  "\x1b[1;34;47m"};
  static const char kBlocks[] = "\xB0\xB1\xB2\xDB\xDC\xDF\xC4\xCD\xBA\xC9\xBB\xC8\xBC\xFE .";
  std::mt19937 random(7);
  std::string art;
  art.reserve(kTextSize + 100);
  while (art.size() < kTextSize) {
    for (int column = 0; column < 79;) {
      art += kColours[random() % std::size(kColours)];
      const int run = std::min(2 + static_cast<int>(random() % 5), 79 - column);
      for (int i = 0; i < run; ++i, ++column) art += kBlocks[random() % (sizeof kBlocks - 1)];
    }
    art += "\r\n";
  }
  return art;
}

void Feed(benchmark::State& state, const std::string& bytes) {
  ScreenBuffer screen;
  ClearScreenBuffer(screen, 7);
  TerminalReset(&screen);
  for (auto _ : state) {
    TerminalFeed(bytes);
    benchmark::DoNotOptimize(screen.cell[0][0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}

void BM_TerminalPlainText(benchmark::State& state) { Feed(state, PlainText()); }
void BM_TerminalColourArt(benchmark::State& state) { Feed(state, ColourArt()); }

void BM_TerminalScreenFile(benchmark::State& state) { Feed(state, ScreenFile()); }

// The same screen file translated for an ANSI caller on UTF-8 (colours said
// in full, as such a caller gets them), in pieces of the size the door sends
// at a time.
void BM_CallerUtf8ScreenFile(benchmark::State& state) {
  const std::string art = ScreenFile();
  constexpr size_t kPiece = 32 * 1024;
  CallerOutputReset(true, true, true);
  for (auto _ : state) {
    for (size_t at = 0; at < art.size(); at += kPiece)
      benchmark::DoNotOptimize(EncodeForCaller(std::string_view(art).substr(at, kPiece)).data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(art.size()));
}

BENCHMARK(BM_TerminalPlainText);
BENCHMARK(BM_TerminalColourArt);
BENCHMARK(BM_TerminalScreenFile);
BENCHMARK(BM_CallerUtf8ScreenFile);

}  // namespace
