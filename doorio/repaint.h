#pragma once
// The caller's screen sent again whole: after the sysop's chat or shell has
// drawn over it, the caller gets back the screen the door left there.

#include "platform/screen.h"

#include <cstdint>
#include <string>

/// Bytes that draw `screen`'s cells on a clear caller's screen in the
/// caller's terminal (`graphicsMode` as GraphicsMode: above 1 AVATAR, 1 ANSI,
/// otherwise plain text), then put the cursor where `screen` has it and
/// leave `attr` as the current colour. CP437, before any UTF-8 encoding.
/// Colour codes only where the colour changes; runs of the blank that the
/// clear leaves are stepped over. The bottom-right cell is never written as
/// a character that would scroll the screen: ANSI clears it to its colour
/// and leaves out a character there, AVATAR fills it. Plain text cannot
/// place the cursor or colour: it gets the rows' text.
std::string RepaintBytes(const ScreenBuffer& screen, int graphicsMode, uint8_t attr);

/// Sends `saved`'s cells to the caller as RepaintBytes does, through the
/// door's output, so that the local screen is painted with the same bytes.
void RepaintCallerScreen(const ScreenBuffer& saved, uint8_t attr);
