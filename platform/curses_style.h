#pragma once
// How the screen buffer's cells look on a curses terminal: colour pairs and
// attributes for each PC attribute byte, and a glyph for each CP437 byte.
// Only the curses console includes this (it brings in <curses.h>).

#include <cwchar>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

struct CellStyle {
  attr_t attrs[256];   // curses attributes for each PC attribute byte
  short pairs[256];    // colour pair for each PC attribute byte
  bool hidden[256];    // the attribute shows no text (no colours, fg == bg)
  wchar_t wide[256];   // glyph for each CP437 byte on a UTF-8 terminal
  chtype narrow[256];  // glyph for each CP437 byte elsewhere (line drawing or ASCII)
};

/// Defines the colour pairs on the current curses screen and fills `style`
/// for what that terminal can show.
void SetUpCellStyle(CellStyle& style);
