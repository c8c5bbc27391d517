/*
 * Turns an rlogin handshake into the caller's entries in SessionInfo. The name is chosen and
 * checked first, and the other fields follow only when no drop file supplied them.
 */
#include "door/rlogin.h"

#include "door/dropfile.h"

bool RloginTypeIsAnsi(const std::string& type) {
  std::string lower;
  for (char c : type) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  return lower != "dumb";
}

bool TakeRloginCaller(const RloginHandshake& handshake, bool fromDropFile, int minutes, Line* line, std::string* why) {
  const auto blank = [](const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
  };
  // Some BBSes send the caller's name as the server user and a password,
  // or nothing, as the client user.
  const std::string& name = blank(handshake.clientUser) ? handshake.serverUser : handshake.clientUser;
  if (blank(name)) {
    *why = "the rlogin handshake names no caller";
  } else if (PlainName(name, "the rlogin caller's name", why)) {
    // Reached only once the name has passed, so a refusal leaves SessionInfo untouched.
    SessionInfo.UserName = name;
    if (!fromDropFile) {
      std::string type, speed;
      RloginTerminalSplit(handshake.terminal, &type, &speed);
      // An empty speed, or one longer than nine characters, leaves the earlier BaudText in place.
      if (!speed.empty() && speed.size() <= 9) SessionInfo.BaudText = speed + " Baud";
      SessionInfo.GraphicsText = RloginTypeIsAnsi(type) ? "1" : "0";
      SessionInfo.MinutesText = std::to_string(minutes);
    }
    return true;
  }
  // With a null line the refusal is reported through `why` alone.
  if (line) {
    line->Send("\r\nSorry: this door cannot take the name your BBS gave for you.\r\n");
    line->Flush();
  }
  return false;
}
