#include "scores/screenfiles.h"

#include "door/session.h"
#include "platform/cp437.h"
#include "platform/filelock.h"

#include <algorithm>
#include <iterator>

#include <string_view>

namespace {

constexpr const char* kEndOfLine = "\r\n";
constexpr size_t kNameWidth = 21;
constexpr size_t kTimeWidth = 8;
// How long a door that ends tries again to save a win the disk would not
// take, and how often.
constexpr int kEndPatienceMs = 3000;
constexpr int kEndSliceMs = 250;

// The title as the plain screen shows it, from column 1: lines 1-2 start at
// column 17, lines 3-5 at column 20. Vertical strokes are double, the rest
// single, so the letters stand up in bold cyan.
const std::u32string_view kBanner[5] = {
    U"                ╓──╥──╖ ║           ─────╖              ║          ║",
    U"                ╙  ║  ╜ ║              ╓─╜              ║          ║",
    U"                   ║    ╟──╖ ╓──╖    ╓─╜   ╓──╖ ╓──╖ ╓──╫ ╓─  ───╖ ║",
    U"                   ║    ║  ║ ╟──╜   ╓╜     ╟──╜ ║  ║ ║  ║ ║   ╓──╫ ║",
    U"                   ╨    ╨  ╨ ╙───   ╙───── ╙─── ╨  ╨ ╙──╜ ╨   ╙──╜ ╙─",
};

// The picture beside the list: four bands of four blocks, one blank apart.
std::string Bands(char block) {
  std::string bands;
  for (int band = 0; band < 4; ++band) {
    if (band > 0) bands += ' ';
    bands.append(4, block);
  }
  return bands;
}

// What follows the time on rows 1-7 of the ANSI list: the lower part of the
// picture. Its reset closes the picture at the end of row 7.
std::string Tail(int rank) {
  const std::string forward = "\x1b[4C";
  switch (rank) {
    case 1:
    case 2:
      return forward + "\x1b[34m" + Bands('\xDB');
    case 3:
      return forward + "\x1b[32m" + Bands('\xDC');
    case 4:
      return forward + "\x1b[32m" + Bands('\xDB');
    case 5:
      return forward + "\x1b[32m" + Bands('\xDF');
    case 6:
      return forward + "\x1b[1;37m" + Bands('\xDB');
    case 7:
      return forward + "\x1b[1;37m" + Bands('\xDB') + "\x1b[0m";
    default:
      return "";
  }
}

// A banner line in code page 437.
std::string PlainBannerLine(std::u32string_view line) {
  std::string text;
  for (char32_t ch : line) text += static_cast<char>(UnicodeToCp437(ch));
  return text;
}

// The same line with every run of blanks turned into a cursor move, the way
// ANSI drawings save bytes.
std::string AnsiBannerLine(std::u32string_view line) {
  const std::string plain = PlainBannerLine(line);
  std::string text;
  size_t at = 0;
  while (at < plain.size()) {
    const size_t blanks = plain.find_first_not_of(' ', at);
    if (blanks != at) {
      text += "\x1b[" + std::to_string(blanks - at) + "C";
      at = blanks;
    }
    const size_t end = plain.find(' ', at);
    text += plain.substr(at, end - at);
    at = end == std::string::npos ? plain.size() : end;
  }
  return text;
}

// A name or time as the list shows it: control bytes become "?", so a name
// cannot move another caller's cursor, change their colours or end the file
// early (^Z), and the text is cut or blank-filled to `width`.
std::string Field(const std::string& text, size_t width) {
  std::string shown = text.substr(0, width);
  for (char& c : shown) {
    if (IsTerminalControl(static_cast<uint8_t>(c))) c = '?';
  }
  shown.resize(width, ' ');
  return shown;
}

}  // namespace

std::string BestTimesAnsiScreen(const BestTime* table) {
  if (!table) table = BestTimes;
  const AnsiCodeTable& c = AnsiCodes;
  const std::string& red = c.foreground[1];
  const std::string& green = c.foreground[2];
  const std::string& magenta = c.foreground[5];
  const std::string& cyan = c.foreground[6];

  std::string screen = std::string("\x1b[2J\x1b[40m") + kEndOfLine;
  for (int i = 0; i < 5; ++i) {
    std::string line = AnsiBannerLine(kBanner[i]);
    if (i == 0) {
      // The indent is the first blank run: the colour goes in after it.
      const size_t indentEnd = line.find('C') + 1;
      line = "\x1b[0;31m" + line.substr(0, indentEnd) + "\x1b[1;36m" + line.substr(indentEnd);
    }
    screen += line + kEndOfLine;
  }
  screen += "\x1b[46C\x1b[0;31m" + Bands('\xDC') + kEndOfLine;
  screen += c.reset + c.bold + green + std::string(21, ' ') + "Best Times" + std::string(6, ' ') +
            "\x1b[9C\x1b[0;31m" + Bands('\xDB') + kEndOfLine;
  screen += c.reset + cyan + std::string(10, ' ') + std::string(31, '\xC4') + "\x1b[5C\x1b[0;31m" + Bands('\xDF') +
            kEndOfLine;
  for (int rank = 1; rank <= kBestTimesCount; ++rank) {
    const BestTime& entry = table[rank - 1];
    screen += c.reset + c.bold + magenta + std::string(10, ' ') + Field(entry.Name, kNameWidth) + std::string(3, ' ') +
              red + Field(entry.Time, kTimeWidth) + Tail(rank) + kEndOfLine;
  }
  return screen;
}

std::string BestTimesPlainScreen(const BestTime* table) {
  if (!table) table = BestTimes;
  std::string screen;
  for (std::u32string_view line : kBanner) screen += PlainBannerLine(line) + kEndOfLine;
  screen += std::string(34, ' ') + "Best Times" + kEndOfLine;
  screen += std::string(22, ' ') + std::string(31, '\xC4') + kEndOfLine;
  for (int i = 0; i < kBestTimesCount; ++i) {
    const BestTime& entry = table[i];
    screen += std::string(22, ' ') + Field(entry.Name, kNameWidth) + std::string(3, ' ') +
              Field(entry.Time, kTimeWidth) + kEndOfLine;
  }
  return screen;
}

void WriteBestTimesScreens() {
  SaveListFile(kBestTimesAnsiFile, BestTimesAnsiScreen());
  SaveListFile(kBestTimesPlainFile, BestTimesPlainScreen());
}

int UpdateBestTimesAndScreens(const std::string& hours, const std::string& minutes, const std::string& seconds) {
  return UpdateBestTimes(hours, minutes, seconds, WriteBestTimesScreens);
}

void LoadBestTimesAndScreens() { LoadBestTimes(WriteBestTimesScreens); }

void FileWaitingWinsAndScreens() { FileWaitingWins(WriteBestTimesScreens); }

bool UnfiledBestTimesScreen(std::string* bytes) {
  BestTime table[kBestTimesCount];
  // Unreadable now: the list as this door last had it.
  std::copy(std::begin(BestTimes), std::end(BestTimes), table);
  const ShownList shown = ReadShownList(table);
  if (shown.waiting == 0 && !shown.unfinished) return false;
  *bytes = BestTimesAnsiScreen(table);
  return true;
}

void SaveWinsBeforeTheDoorEnds() {
  SaveWinsBeforeTheEnd(kEndPatienceMs, kEndSliceMs, SleepMilliseconds, WriteBestTimesScreens);
}
