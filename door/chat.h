#pragma once
// The sysop's chat with the caller, started by Alt-C while the door waits for
// a key: both sides type into one line, wrapped at 80 columns.

/// Chats until the sysop's ESC, giving the chat's time back; the session may end inside.
void SysopChat();
