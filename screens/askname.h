#pragma once
// A caller whose drop file cannot name them (a door without a BBS) says who
// they are before the intro.

/// Asks the caller for a name, three times at most, and makes the one given
/// the caller's everywhere: SessionInfo, the status line, the chat's greeting,
/// the call log's start line. A caller who gives none the door takes is told
/// so and the door closes.
void AskCallerName();
