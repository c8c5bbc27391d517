#pragma once
// Code page 437, the character set of the door's texts and screens.

#include <cstdint>
#include <string>
#include <string_view>

/// The Unicode glyph of a CP437 byte (0 shows as a blank; 1-31 and 127 as
/// their PC glyphs).
char32_t Cp437ToUnicode(uint8_t byte);
/// The CP437 byte for a Unicode character (ASCII and the C0 controls map to
/// themselves), or -1 when it has none.
int UnicodeToCp437(char32_t ch);
/// What the front of some bytes is, read as UTF-8.
enum class Utf8Front { kCharacter, kShort, kInvalid };
/// The UTF-8 character `bytes` starts with: kCharacter with it in `ch`;
/// kShort when the bytes end inside it; kInvalid when they are not UTF-8 (a
/// byte no character starts with, a missing continuation, an overlong or
/// out-of-range form). `used` is the character's length, or the bytes an
/// invalid front takes up: the whole of an overlong or out-of-range form,
/// else its first byte. `bytes` must not be empty.
Utf8Front FrontUtf8(std::string_view bytes, char32_t* ch, size_t* used);
/// `text`, read as UTF-8, in CP437 in `out`; false when it is not UTF-8 (an
/// overlong form or a lone byte among them) or holds a character CP437 has
/// not, with `out` then holding the bytes that went well and `lacking`, if
/// given, that character (0 for text that is not UTF-8).
bool Utf8ToCp437(std::string_view text, std::string* out, char32_t* lacking = nullptr);
/// True for a byte a terminal may act on rather than show, whatever it makes
/// of the rest: the C0 controls (ESC, BEL, ^Z, line breaks...), DEL, and
/// 0x9B, a cent sign in CP437 but CSI to terminals that take 8-bit controls.
/// Names shown to callers are made plain of these.
bool IsTerminalControl(uint8_t byte);
/// The nearest plain ASCII character, for consoles without UTF-8 (box
/// drawing becomes + - |, shades and blocks #, and so on).
char Cp437ToAscii(uint8_t byte);
/// The letters a-z as capitals; every other byte, CP437's own letters
/// included, as it is.
char UpperAscii(char c);
std::string UpperAscii(std::string text);
