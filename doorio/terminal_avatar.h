#pragma once
// The local terminal's AVATAR/0+ interpreter: ^Y repeats and the ^V
// commands (attributes, cursor moves, clears, scrolls, insert mode,
// patterns), painted through the cell painter.

#include <cstdint>

/// No command under way.
void AvatarReset();
/// ^Y or ^V (`lead`) has arrived: a command begins.
void AvatarBegin(uint8_t lead);
/// The next byte of the command begun; false once it has ended with this byte.
bool AvatarStep(uint8_t b);
