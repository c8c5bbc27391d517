/*
 * Hands out scripted bytes and keys from the front of their queues, and makes waits move time on
 * at once instead of sleeping. FakeSeams installs its four fakes process-wide and its destructor
 * clears them, so two must not overlap: the first to go would unhook the other.
 */
#include "testsupport/fakes.h"

#include "serial/serial.h"

int FakeLine::ReadChar() {
  if (incoming.empty()) return -1;
  int c = incoming.front();
  incoming.pop_front();
  return c;
}

void FakeLine::Unread(std::string_view bytes) {
  // Pushed last byte first to keep the order: "ab" put before "c" reads a, b, c. The unsigned cast
  // keeps 0xFF at 255, apart from ReadChar's -1.
  for (auto c = bytes.rbegin(); c != bytes.rend(); ++c) incoming.push_front(static_cast<unsigned char>(*c));
}

void FakeLine::SetDtr(bool on) {
  if (dtr && !on) ++dtrDrops;
  if (dtr != on) dtrChanges.push_back({on, TheClock().TickCount()});
  dtr = on;
}

void FakeClock::WaitForInputOrTick(const int*, int, int count) {
  ++waits;
  // A wait of zero still moves one tick, so a polling loop reaches its deadline.
  uint32_t moved = static_cast<uint32_t>(count > 1 ? count : 1);
  if (longestWait > 0 && moved > longestWait) moved = longestWait;
  ticks = (ticks + moved) % kTicksPerDay;
  if (onWait) onWait();
}

bool FakeConsole::PeekKey(LocalKey* key) {
  if (keys.empty()) return false;
  *key = keys.front();
  return true;
}

bool FakeConsole::TakeKey(LocalKey* key) {
  if (!PeekKey(key)) return false;
  keys.pop_front();
  return true;
}

FakeSeams::FakeSeams() {
  SerialAttach(&line);
  SetClock(&clock);
  SetConsole(&console);
  SetProgramExit(&exit);
}

FakeSeams::~FakeSeams() {
  SerialAttach(nullptr);
  SetClock(nullptr);
  SetConsole(nullptr);
  SetProgramExit(nullptr);
}

std::string ScreenRow(const ScreenBuffer& screen, int row) {
  std::string text;
  for (const Cell& c : screen.cell[row - 1]) text.push_back(static_cast<char>(c.ch));
  return text;
}

std::string ConsoleRow(const ScreenBuffer& screen, int row) {
  const Cell* cells = ShownRow(screen, row);
  std::string text;
  for (int c = 0; c < kScreenColumns; ++c) text.push_back(static_cast<char>(cells[c].ch));
  return text;
}
