#pragma once
// What goes to the caller, made right for the terminal at the other end.
// The screens are drawn for BBS terminals; today's terminals differ in ways
// that are mended here, on the way out, for every byte the door sends:
// xterm-style terminals clear without homing the cursor, take a form feed as
// a line feed, and may read UTF-8 rather than CP437; their own default colours
// may be dark on light, and their bold may be only a heavier font.

#include <string>
#include <string_view>

/// How the caller's bytes are written from now on: `ansi` homes the cursor
/// after every clear screen and sends a form feed as clear screen and home;
/// `utf8` sends each byte above 127 as the UTF-8 form of its CP437
/// character; `explicitColours` (with `ansi`) makes every colour change say
/// what a BBS terminal takes for granted: a reset or a default colour goes
/// out as light grey on black, a bright colour as its own SGR 90-97, and the
/// first bytes sent are preceded by light grey on black, so that nothing is
/// drawn or erased in the terminal's own defaults. Forgets any escape
/// sequence half sent.
void CallerOutputReset(bool ansi, bool utf8, bool explicitColours = false);
/// True while bytes above 127 go out as UTF-8.
bool CallerOutputUtf8();
/// `bytes` as the caller's terminal must get them: a view of `bytes` itself
/// when nothing changes, else of a buffer that the next call reuses.
std::string_view EncodeForCaller(std::string_view bytes);
