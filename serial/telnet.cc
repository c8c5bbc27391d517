#include "serial/telnet.h"

// libtelnet.h uses size_t without including what defines it.
#include <cstddef>

#include <libtelnet.h>

namespace {

// What the door agrees to when the caller asks: eight-bit data both ways,
// no go-aheads, and the door echoing (it does, by printing what it reads).
// The caller echoing locally would double every key, so that is refused,
// and so is every option the door has no use for.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

// libtelnet 0.21 hands data over as it came, so a telnet end of line (CR NUL
// or CR LF) is made one CR here, the key a DOS caller's Enter gave.
void TakeData(TelnetCodec& codec, const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const char b = bytes[i];
    if (codec.afterCr && (b == '\0' || b == '\n')) {
      codec.afterCr = false;
      continue;
    }
    codec.afterCr = b == '\r';
    if (codec.data) codec.data->push_back(b);
  }
}

void OnEvent(telnet_t*, telnet_event_t* event, void* user) {
  TelnetCodec& codec = *static_cast<TelnetCodec*>(user);
  switch (event->type) {
    case TELNET_EV_DATA:
      TakeData(codec, event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      if (codec.wire) codec.wire->append(event->data.buffer, event->data.size);
      break;
    default:
      // Commands, negotiations, subnegotiations, warnings: none is the
      // caller typing, and libtelnet has answered what needs an answer.
      break;
  }
}

// libtelnet inflates every later byte from the peer once it sees IAC SB
// COMPRESS2, negotiated or not: a client that sends it (the door never agrees
// to it) would have its keys vanish into zlib. Such a subnegotiation is
// renamed to one nobody uses, which libtelnet passes on and the door ignores.
constexpr unsigned char kIac = 255, kSb = 250, kWill = 251, kDont = 254, kUnusedOption = 254;

std::string GuardAgainstCompression(TelnetCodec& codec, std::string_view raw) {
  std::string bytes(raw);
  for (char& c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (codec.scan == 2 || codec.scan == 3) {
      // The option byte, whatever it is; an IAC here is no command.
      if (codec.scan == 2 && b == TELNET_TELOPT_COMPRESS2) c = static_cast<char>(kUnusedOption);
      codec.scan = 0;
    } else if (codec.scan == 1) {
      // IAC IAC is a data byte; WILL, WONT, DO and DONT take an option byte
      // after them, as SB does; any other command ends here.
      codec.scan = b == kSb ? 2 : (b >= kWill && b <= kDont) ? 3 : 0;
    } else {
      codec.scan = b == kIac ? 1 : 0;
    }
  }
  return bytes;
}

}  // namespace

bool TelnetStart(TelnetCodec& codec, bool offerCharacterMode, std::string* wire) {
  codec.afterCr = false;
  codec.scan = 0;
  codec.telnet = telnet_init(kOptions, OnEvent, 0, &codec);
  if (!codec.telnet) return false;
  if (offerCharacterMode) {
    codec.wire = wire;
    telnet_negotiate(codec.telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(codec.telnet, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(codec.telnet, TELNET_DO, TELNET_TELOPT_SGA);
    codec.wire = nullptr;
  }
  return true;
}

void TelnetStop(TelnetCodec& codec) {
  if (codec.telnet) telnet_free(codec.telnet);
  codec.telnet = nullptr;
}

void TelnetDecode(TelnetCodec& codec, std::string_view raw, std::string* data, std::string* wire) {
  if (!codec.telnet) return;
  codec.data = data;
  codec.wire = wire;
  const std::string bytes = GuardAgainstCompression(codec, raw);
  telnet_recv(codec.telnet, bytes.data(), bytes.size());
  codec.data = nullptr;
  codec.wire = nullptr;
}

void TelnetEncode(TelnetCodec& codec, std::string_view bytes, std::string* wire) {
  if (!codec.telnet) return;
  codec.wire = wire;
  telnet_send(codec.telnet, bytes.data(), bytes.size());
  codec.wire = nullptr;
}
