#include "platform/term_type.h"

#include <curses.h>
#include <term.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr const char* kNeeds = "cursor addressing and colours (try TERM=xterm or linux)";

bool Has(const char* capability) {
  const char* s = tigetstr(capability);
  return s != nullptr && s != reinterpret_cast<const char*>(-1);
}

}  // namespace

std::string TermTypeProblem(const char* term, int fd) {
  if (term == nullptr || *term == '\0')
    return std::string("TERM is not set: the console needs a terminal type with ") + kNeeds;
  const std::string named = std::string("TERM=") + term;
  // Terminfo keeps tables from its first look-up for the rest of the process,
  // where the leak checker cannot see them; those are no leak of ours.
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
  int error = 0;
  const bool found = setupterm(term, fd, &error) == OK;
  bool usable = false;
  const bool hardcopy = !found && error == 1;
  if (found) {
    const bool colours = tigetnum("colors") >= 8 && (Has("setaf") || Has("setf"));
    usable = Has("cup") && colours;
    del_curterm(cur_term);
  }
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  if (!found && !hardcopy) return named + " is not in this system's terminal database: the console needs " + kNeeds;
  if (!usable) return named + " cannot serve as the console: it needs " + kNeeds;
  return "";
}
