#pragma once
// Turns the bytes a sysop's terminal sends for keys into PC-style local keys:
// function and cursor keys as scan codes, Alt combinations (ESC prefix or meta
// bit) as Alt keys. A pure byte transform.

#include "platform/console.h"

#include <cstdint>
#include <vector>

struct KeyDecoder {
  uint8_t held[16];  // bytes of an escape sequence or UTF-8 character not yet complete
  int count = 0;     // how many bytes are held
  bool overlong = false;  // a sequence outgrew held: drop its bytes up to its final byte
  bool utf8 = true;  // high bytes are UTF-8 (else the meta bit: Alt)
};

/// Starts afresh; `utf8` says how bytes above 127 are read.
void KeyDecoderReset(KeyDecoder& decoder, bool utf8);
/// Takes one byte; appends the keys it completes to `out`.
void KeyDecoderFeed(KeyDecoder& decoder, uint8_t byte, std::vector<LocalKey>& out);
/// The input went quiet: a held lone ESC is the Escape key, a held ESC O is
/// Alt-O (Alt+Shift+O on most terminals), anything else held is an incomplete
/// sequence and is dropped.
void KeyDecoderFlush(KeyDecoder& decoder, std::vector<LocalKey>& out);
/// True while bytes are held waiting for the rest of a sequence.
bool KeyDecoderPending(const KeyDecoder& decoder);
