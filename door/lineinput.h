#pragma once
// A line typed by the caller or the sysop into a coloured entry field, echoed
// to both screens, with rub-out (backspace), clear (Esc) and Enter.

#include <cstdint>
#include <string>

/// Shows `prompt`, paints a field of `maxLength` columns in the given colours
/// and returns in `answer` what was typed when Enter ends it; the colours in
/// force before are restored and the line is ended.
void DoorInputLine(const std::string& prompt, std::string& answer, int16_t foreground, int16_t background,
                   int16_t maxLength);
