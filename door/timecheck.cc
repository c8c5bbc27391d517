#include "door/timecheck.h"

#include "door/calllog.h"
#include "door/keys.h"
#include "door/numbers.h"
#include "door/session.h"
#include "doorio/output.h"
#include "platform/screen.h"

#include <string>

namespace {

// Tick-seconds in a day: 1573040 ticks div 18.
constexpr int64_t kDaySeconds = 87391;

struct {
  int64_t limit;         // tick-seconds the caller may use, counted from start
  int64_t start;         // tick-second the session began, moved by the minute keys
  bool warned;           // the low-time warning has been given
  int32_t savedMinutes;  // minutes left when the clock was paused
} clock;

int64_t Elapsed() {
  int64_t now = TickCount() / 18;
  if (now < clock.start) now += kDaySeconds;
  return now - clock.start;
}

int Attribute() { return DoorSettings[8]; }

}  // namespace

void TimeCheckReset() { clock = {}; }

void DoorPrintUnchecked(std::string_view text) {
  DoorSendRemote(text);
  LocalEcho(text);
}

void StatusWrite(std::string_view text, int row, int column, int attribute) {
  if (row < 1 || row > kScreenRows) return;
  ScreenBuffer& screen = VideoMemory();
  screen.statusCovers[row - 1] = true;
  Cell* line = screen.status[row - 1];
  for (size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    if (c < 1) continue;
    if (c > kScreenColumns) break;
    line[c - 1] = Cell{static_cast<uint8_t>(text[i]), static_cast<uint8_t>(attribute)};
  }
}

void StatusMessage(std::string_view text) {
  StatusWrite(std::string(kScreenColumns, ' '), 25, 1, Attribute());
  StatusWrite(text, 25, (80 - static_cast<int>(text.size())) / 2, Attribute());
}

StatusMessageRow SaveStatusMessage() {
  const ScreenBuffer& screen = VideoMemory();
  StatusMessageRow saved;
  std::copy(std::begin(screen.status[24]), std::end(screen.status[24]), saved.cells);
  saved.shown = screen.statusCovers[24];
  return saved;
}

void RestoreStatusMessage(const StatusMessageRow& saved) {
  ScreenBuffer& screen = VideoMemory();
  std::copy(std::begin(saved.cells), std::end(saved.cells), screen.status[24]);
  screen.statusCovers[24] = saved.shown;
}

void StartSessionClock() {
  clock.limit = static_cast<int64_t>(LeadingNumber(DoorMessages[35])) * 60;
  // Signed, so that a call begun in the first second after midnight starts
  // at -1 rather than at a tick count no clock reaches.
  clock.start = static_cast<int64_t>(TickCount() / 18) - 1;
  clock.warned = false;
}

void TimeCheck(int form) {
  if (form == 1) {
    if (DoorSettings[17] == 0) return;
    int attr = Attribute();
    for (int row = DoorSettings[6] + 1; row <= kScreenRows; ++row)
      StatusWrite(std::string(kScreenColumns, ' '), row, 1, attr);
    StatusWrite(DoorMessages[30], 25, 2, attr);
    StatusWrite(DoorLocalMode() ? DoorMessages[36] : DoorMessages[32], 25, DoorSettings[18], attr);
    if (DoorSettings[6] < 24) StatusWrite(DoorMessages[24], DoorSettings[6] + 1, 1, attr);
    TimeCheck(0);
    return;
  }
  int64_t left = clock.limit - Elapsed();
  if (DoorSettings[17] != 0) {
    std::string text;
    if (DoorSettings[9] == 1) {
      int64_t minutes = left / 60 + 1;
      text = (minutes >= 0 ? " " : "") + std::to_string(minutes) + DoorMessages[37];
    } else {
      text = DoorMessages[25];
    }
    StatusWrite(text, 25, 72, Attribute());
  }
  if (left <= 0) TimeExpired();
  if (left < DoorSettings[13] && !clock.warned && DoorSettings[13] > 0) {
    DoorSendRemote("\a");
    DoorPrintUnchecked("\r\n" + DoorMessages[29] + "\r\n");
    clock.warned = true;
  }
}

[[noreturn]] void TimeExpired() {
  NoteCallEnd(CallEnd::kTimeLimit);
  StatusWrite(DoorMessages[18], DoorSettings[6] + 1, 70, Attribute());
  DoorSendRemote("\a");
  DoorPrintUnchecked(DoorMessages[19]);
  HangUp();
  DoorClose();
}

int32_t MinutesLeft() {
  TimeCheck(0);
  return MinutesLeftUnchecked();
}

int32_t MinutesLeftUnchecked() { return static_cast<int32_t>((clock.limit - Elapsed()) / 60 + 1); }

void PauseClock() {
  clock.savedMinutes = MinutesLeft();
  DoorSettings[9] = 0;
}

void ResumeClock() {
  SetMinutesLeft(clock.savedMinutes);
  DoorSettings[9] = 1;
}

void SetMinutesLeft(int32_t minutes) {
  clock.limit = Elapsed() + static_cast<int64_t>(minutes) * 60 - 1;
  TimeCheck(0);
}

void TakeMinute() { clock.start -= 60; }

// A minute given is added to the limit rather than taken off the start: a
// start moved past the present would read as a clock that passed midnight,
// and the caller would be thrown out instead of given time.
void GiveMinute() {
  clock.limit += 60;
  if (clock.start + 60 > 60) clock.warned = false;
}
