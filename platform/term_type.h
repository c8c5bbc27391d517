#pragma once
// Whether a terminal type can carry the console, as terminfo describes it.
// A file of its own because <term.h> defines the capability names (lines,
// columns, ...) as macros, which must not reach the console's code.

#include <string>

/// Why the terminal type `term` (TERM's value, may be null) cannot carry the
/// console, as one sentence naming TERM; "" when it can. The console needs
/// cursor addressing and colours. `fd` is the terminal's descriptor; nothing
/// is written to it.
std::string TermTypeProblem(const char* term, int fd);
