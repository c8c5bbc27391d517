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

// The door agrees to no option that needs a subnegotiation, so the caller's
// IAC SB ... IAC SE blocks are taken out here and libtelnet never sees one.
// libtelnet 0.21 mishandles them in two ways: after IAC SB COMPRESS2 IAC SE it
// inflates every later byte as zlib data, agreed or not, so a caller's keys
// would vanish; and for most options its subnegotiation handler returns an
// undefined value, which can make it restart parsing in the middle of a read,
// so the same bytes decode differently depending on how they arrive.
//
// The states, kept in the codec so a block may straddle reads:
enum Scan : int {
  kData = 0,      // the caller's data
  kAfterIac,      // an IAC, held back until the byte after it tells what it is
  kOptionByte,    // the option byte of WILL, WONT, DO or DONT, whatever it is
  kBlockOption,   // the option byte after IAC SB
  kBlock,         // inside a subnegotiation
  kBlockAfterIac, // an IAC inside a subnegotiation
};

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

// An IAC and `command` outside a subnegotiation: SB opens one, which is
// dropped; anything else goes to libtelnet as it came.
void TakeCommand(TelnetCodec& codec, char command, std::string& out) {
  const unsigned char b = static_cast<unsigned char>(command);
  if (b == kSb) {
    codec.scan = kBlockOption;
    return;
  }
  out.push_back(static_cast<char>(kIac));
  out.push_back(command);
  codec.scan = (b >= kWill && b <= kDont) ? kOptionByte : kData;
}

std::string DropSubnegotiations(TelnetCodec& codec, std::string_view raw) {
  std::string out;
  out.reserve(raw.size() + 1);
  for (char c : raw) {
    const unsigned char b = static_cast<unsigned char>(c);
    switch (codec.scan) {
      case kData:
        if (b == kIac)
          codec.scan = kAfterIac;
        else
          out.push_back(c);
        break;
      case kAfterIac:
        TakeCommand(codec, c, out);
        break;
      case kOptionByte:
        out.push_back(c);
        codec.scan = kData;
        break;
      case kBlockOption:
        codec.scan = kBlock;
        break;
      case kBlock:
        if (b == kIac) codec.scan = kBlockAfterIac;
        break;
      case kBlockAfterIac:
        // IAC SE closes the block and IAC IAC is a 0xFF inside it. Any other
        // command is a broken block: it ends there and the command counts,
        // which is how a telnet peer reads it too.
        if (b == kSe)
          codec.scan = kData;
        else if (b == kIac)
          codec.scan = kBlock;
        else
          TakeCommand(codec, c, out);
        break;
    }
  }
  return out;
}

}  // namespace

bool TelnetStart(TelnetCodec& codec, bool offerCharacterMode, std::string* wire) {
  codec.afterCr = false;
  codec.scan = kData;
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
  const std::string bytes = DropSubnegotiations(codec, raw);
  telnet_recv(codec.telnet, bytes.data(), bytes.size());
  codec.data = nullptr;
  codec.wire = nullptr;
}

void TelnetEncode(std::string_view bytes, std::string* wire) {
  TelnetEscape(bytes, [wire](std::string_view run) { wire->append(run); });
}
