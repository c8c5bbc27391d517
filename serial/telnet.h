#pragma once
// Telnet on the caller's socket: the door's bytes escaped on the way out;
// through libtelnet, commands and negotiations taken out of the caller's
// bytes on the way in, and the caller's own option requests answered.

#include <string>
#include <string_view>

struct telnet_t;

struct TelnetCodec {
  telnet_t* telnet = nullptr;  // libtelnet's state: the input parser and the option states
  bool afterCr = false;        // the caller's last data byte was CR: a NUL or LF next is dropped
  std::string* data = nullptr; // where the caller's data goes while decoding
  std::string* wire = nullptr; // where bytes for the caller go while libtelnet runs
  int scan = 0;                // where the caller's bytes stand between reads (telnet.cc's Scan): 0 is data
};

/// Starts a codec; with `offerCharacterMode` appends IAC WILL ECHO, IAC WILL
/// SGA, IAC DO SGA to `wire`. False when libtelnet cannot start.
bool TelnetStart(TelnetCodec& codec, bool offerCharacterMode, std::string* wire);
/// Releases the codec's libtelnet state.
void TelnetStop(TelnetCodec& codec);
/// Takes bytes from the socket: the caller's data is appended to `data` (CR
/// NUL and CR LF as one CR), answers to negotiations to `wire`. Commands split
/// across calls are put together.
void TelnetDecode(TelnetCodec& codec, std::string_view raw, std::string* data, std::string* wire);
/// The door's `bytes` as they go out on telnet, handed to `emit` a run at a
/// time and never copied: each run up to and including an IAC (0xFF), then
/// that IAC once more. Bytes without one are a single run.
template <typename Emit>
void TelnetEscape(std::string_view bytes, Emit&& emit) {
  static constexpr char kIac = '\xFF';
  while (!bytes.empty()) {
    const size_t iac = bytes.find(kIac);
    const size_t run = iac == std::string_view::npos ? bytes.size() : iac + 1;
    emit(bytes.substr(0, run));
    if (iac != std::string_view::npos) emit(std::string_view(&kIac, 1));
    bytes.remove_prefix(run);
  }
}
/// Appends the door's `bytes` to `wire` escaped as TelnetEscape does.
void TelnetEncode(std::string_view bytes, std::string* wire);
