#pragma once
// Door output: every byte shown to the caller goes out through these, encoded
// for the caller's terminal (AVATAR, ANSI or plain ASCII), and is fed to the
// local terminal at the same time so the sysop sees what the caller sees.

#include <cstdint>
#include <string>
#include <string_view>

/// The caller's terminal: above 1 AVATAR, 1 ANSI, otherwise plain ASCII.
extern int16_t GraphicsMode;

/// Sets GraphicsMode and resets the local terminal onto the local screen
/// (attribute 7, the caller's whole screen, AVATAR codes on or off).
void DoorOutputReset(int16_t graphicsMode, bool localAvatar = true);
/// The time check run after every DoorPrint: form 0 refreshes, 1 redraws the
/// status line. May end the session and not return. Null means none.
void SetTimeCheckHook(void (*timeCheck)(int form));

void DoorPrint(std::string_view text);
/// DoorPrint without the time check, for the check's own messages.
void DoorPrintUnchecked(std::string_view text);
void DoorPrintLine(std::string_view text);
void DoorNewLines(int count);
void DoorBackspace(int count);
void DoorLocate(int row, int column);
/// `text` with a prefix that centres it on an 80-column line.
std::string DoorCenter(std::string_view text);
void DoorClearScreen();
/// A notice printed over whatever screen is up: each of `text`'s lines that
/// holds text is followed, for ANSI and AVATAR callers, by clear to end of
/// line, so nothing of the screen stays beside it. Lines are CR LF apart.
std::string NoticeLines(std::string_view text);
/// Only the bytes that change the caller's colour to the one asked for.
std::string DoorColorCode(int foreground, int background);
void DoorSetColor(int foreground, int background);
/// To the caller only: no local echo, no time check.
void DoorSendRemote(std::string_view text);
/// To the local terminal only.
void LocalEcho(std::string_view text);
/// Decimal text of n, no blanks.
std::string NumText(int n);
