#pragma once
// The local terminal's AVATAR/0+ interpreter: ^Y repeats and the ^V
// commands (attributes, cursor moves, clears, scrolls, insert mode,
// patterns), painted through the cell painter.

#include "doorio/terminal_paint.h"

#include <cstddef>
#include <cstdint>

/// No command under way.
void AvatarReset();
/// Takes the bytes of a ^Y repeat or ^V command from the front of `bytes`, up
/// to the command's end; the first byte of a command is its ^Y or ^V. Every
/// byte up to the end belongs to the command. A command may be split across
/// calls: one that has not ended goes on in the next call.
paint::Taken AvatarFeed(const uint8_t* bytes, size_t size);
