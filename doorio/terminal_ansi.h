#pragma once
// The local terminal's ANSI-BBS interpreter: the sequences after ESC (cursor
// moves and saves, clears, colours), painted through the cell painter.

#include "doorio/terminal_paint.h"

#include <cstddef>
#include <cstdint>

/// No sequence under way and no saved cursor.
void AnsiReset();
/// Takes the bytes of an ESC sequence from the front of `bytes`, up to the
/// sequence's end; the first byte of a sequence is its ESC. A sequence may be
/// split across calls: one that has not ended goes on in the next call.
paint::Taken AnsiFeed(const uint8_t* bytes, size_t size);
/// A whole colour change, ESC [ n ; ... m, at the front of `bytes` (whose
/// first byte is ESC), applied in one go with no sequence under way: its
/// length, or 0 when the front is anything else, or not all there yet, for
/// AnsiFeed to take.
size_t AnsiColour(const uint8_t* bytes, size_t size);
