#include "platform/curses_style.h"

#include "platform/cp437.h"

namespace {

enum class Colours {
  kNone,     // attributes only
  kEight,    // 8 colours: bright foregrounds as bold
  kSixteen,  // 16 foreground colours
};

// How bright a PC colour looks, for choosing reverse video without colours.
int Brightness(int colour) {
  static constexpr int kRank[8] = {0, 1, 4, 6, 2, 3, 5, 7};
  return kRank[colour & 7];
}

void SetUpColours(CellStyle& style) {
  static constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  Colours mode = Colours::kNone;
  int base = 1;
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 128)
      mode = Colours::kSixteen;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64)
      mode = Colours::kEight;
  }
  const int foregrounds = mode == Colours::kSixteen ? 16 : 8;
  if (mode != Colours::kNone) {
    // Pair 0 cannot be defined; where the terminal has no pair to spare,
    // black on black takes it over.
    if (COLOR_PAIRS <= foregrounds * 8) {
      base = 0;
      assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    }
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < foregrounds; ++fg) {
        const int pair = base + bg * foregrounds + fg;
        if (pair == 0) continue;
        const short colour = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
        init_pair(static_cast<short>(pair), colour, kCursesColour[bg]);
      }
  }
  for (int a = 0; a < 256; ++a) {
    const int fg = a & 15, bg = (a >> 4) & 7;
    attr_t attrs = (a & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    bool hidden = false;
    if (mode == Colours::kSixteen) {
      pair = static_cast<short>(base + bg * 16 + fg);
    } else if (mode == Colours::kEight) {
      pair = static_cast<short>(base + bg * 8 + (fg & 7));
      if (fg & 8) attrs |= A_BOLD;
    } else {
      if (fg & 8) attrs |= A_BOLD;
      if (Brightness(bg) > Brightness(fg)) attrs |= A_REVERSE;
      hidden = fg == bg;
    }
    style.attrs[a] = attrs;
    style.pairs[a] = pair;
    style.hidden[a] = hidden;
  }
}

// Box drawing by shape: single, double and mixed lines all become the
// terminal's line characters, as close as a console without Unicode gets.
// Curses puts in ASCII itself where the terminal lacks one of them.
void SetUpGlyphs(CellStyle& style) {
  struct Shape {
    const char* bytes;
    chtype glyph;
  };
  const Shape shapes[] = {
      {"\xB3\xBA", ACS_VLINE},           {"\xC4\xCD", ACS_HLINE},
      {"\xDA\xC9\xD5\xD6", ACS_ULCORNER}, {"\xBF\xBB\xB8\xB7", ACS_URCORNER},
      {"\xC0\xC8\xD4\xD3", ACS_LLCORNER}, {"\xD9\xBC\xBE\xBD", ACS_LRCORNER},
      {"\xC3\xCC\xC6\xC7", ACS_LTEE},     {"\xB4\xB9\xB5\xB6", ACS_RTEE},
      {"\xC2\xCB\xD1\xD2", ACS_TTEE},     {"\xC1\xCA\xCF\xD0", ACS_BTEE},
      {"\xC5\xCE\xD8\xD7", ACS_PLUS},     {"\xB0\xB1\xB2", ACS_CKBOARD},
      {"\xDB", ACS_BLOCK},                {"\xF8", ACS_DEGREE},
      {"\xF1", ACS_PLMINUS},              {"\xF3", ACS_LEQUAL},
      {"\xF2", ACS_GEQUAL},               {"\xE3", ACS_PI},
      {"\x9C", ACS_STERLING},             {"\xF9\xFA\x07", ACS_BULLET},
      {"\x04", ACS_DIAMOND},              {"\x18\x1E", ACS_UARROW},
      {"\x19\x1F", ACS_DARROW},           {"\x1A\x10", ACS_RARROW},
      {"\x1B\x11", ACS_LARROW},
  };
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    const wchar_t w = static_cast<wchar_t>(Cp437ToUnicode(byte));
    // A glyph the locale calls wide (or unprintable) would shift the rest of
    // the row, so it falls back to ASCII.
    style.wide[b] = wcwidth(w) == 1 ? w : static_cast<wchar_t>(Cp437ToAscii(byte));
    style.narrow[b] = static_cast<unsigned char>(Cp437ToAscii(byte));
  }
  for (const Shape& shape : shapes)
    for (const char* p = shape.bytes; *p; ++p) style.narrow[static_cast<unsigned char>(*p)] = shape.glyph;
}

}  // namespace

void SetUpCellStyle(CellStyle& style) {
  SetUpColours(style);
  SetUpGlyphs(style);
}
