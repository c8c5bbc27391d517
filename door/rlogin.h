#pragma once
// An rlogin caller: the name the handshake gives, held to the drop files'
// rules, and without a drop file the rest of the call made up from the
// terminal field and the sysop's minutes.

#include "serial/line.h"
#include "serial/rlogin.h"

#include <string>

/// Minutes a caller without a drop file gets unless --minutes says.
constexpr int kRloginDefaultMinutes = 60;
constexpr int kRloginLongestMinutes = 1440;

/// Whether a terminal type (the part before the '/') gets ANSI graphics. Only
/// "dumb" does not: BBS door servers send all sorts of names (ansi, ansi-bbs,
/// pc-ansi, xterm-256color, vt100, screen, tmux, linux, syncterm...) and
/// nearly every terminal a caller has draws ANSI.
bool RloginTypeIsAnsi(const std::string& type);

/// Takes the caller `handshake` names into SessionInfo: the client user name,
/// or the server user name when that is blank (a name holding a control byte,
/// or none at all, is refused), and unless `fromDropFile` (which then
/// gave everything else) its speed, ANSI or plain text by its terminal type,
/// and `minutes`. False with `why` when the name is refused: the caller on
/// `line` is told in a line of text.
bool TakeRloginCaller(const RloginHandshake& handshake, bool fromDropFile, int minutes, Line* line, std::string* why);
