#pragma once
// The local terminal: an ANSI-BBS and AVATAR/0+ emulator that paints the
// caller's 80 x 25 screen into a screen buffer exactly as the caller's
// terminal would show the same bytes. A pure byte transform: it
// touches no descriptor and no clock.

#include "platform/screen.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

/// Points the terminal at `screen` and resets it: attribute 7, window rows
/// 1..25 (the whole screen), cursor home, no saved cursor, parser idle,
/// insert mode off, AVATAR codes honoured. The cells are left as they are.
void TerminalReset(ScreenBuffer* screen);
/// Whether AVATAR codes (^L, ^Y, ^V) are honoured; when off they are painted.
void TerminalSetAvatar(bool on);
/// Last row of the window, 1..25; the rows below it are left alone.
void TerminalSetWindowBottom(int row);
/// Interprets `bytes`; a sequence may be split across calls.
void TerminalFeed(std::string_view bytes);
/// Cursor position, 1-based, inside the window.
int TerminalCursorRow();
int TerminalCursorColumn();
/// The attribute the next character is painted with.
uint8_t TerminalAttribute();
