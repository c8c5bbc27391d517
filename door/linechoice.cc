/*
 * Settles which line serves the caller and puts the result into words. PlanCallerLine weighs the
 * command-line option against the fields in SessionInfo, so the drop file must be read first;
 * LineKindName and DescribeLine only read the finished plan. Planning can also rewrite
 * SessionInfo.PortText, which later readers of the port will see.
 */
#include "door/linechoice.h"

#include "door/dropfile.h"
#include "door/numbers.h"
#include "platform/descriptors.h"

LinePlan PlanCallerLine(LineChoice option, int socketFd) {
  LinePlan plan;
  plan.kind = option;
  plan.fd = socketFd;
  if (option == LineChoice::kFromDropFile) {
    if (DropFileNamesLine(SessionInfo.DropFileKind)) {
      plan.fd = SessionInfo.CommHandle;
      // Types other than 1 and 2 leave kFromDropFile, meaning local mode, and the handle just
      // copied is dropped again below.
      if (SessionInfo.CommType == 2) plan.kind = LineChoice::kSocket;
      if (SessionInfo.CommType == 1) plan.kind = LineChoice::kDevice;
    } else if (LeadingNumber(SessionInfo.PortText) != 0) {
      plan.kind = LineChoice::kStdio;
    }
  } else if (LeadingNumber(SessionInfo.PortText) == 0) {
    SessionInfo.PortText = "1";
  }
  // Tests the settled kind, so stdio chosen through the drop file's port gets its descriptor too.
  if (plan.kind == LineChoice::kInetd || plan.kind == LineChoice::kRlogin || plan.kind == LineChoice::kStdio)
    plan.fd = kStandardInput;
  // Tests the option, because a drop-file device is kDevice as well but keeps its handle: CommType
  // 1 with CommHandle 5 gives fd 5 and byPath false.
  plan.byPath = option == LineChoice::kDevice;
  if (plan.byPath || plan.kind == LineChoice::kFromDropFile || plan.kind == LineChoice::kConnect) plan.fd = -1;
  return plan;
}

const char* LineKindName(const LinePlan& plan) {
  switch (plan.kind) {
    case LineChoice::kFromDropFile: return "local";
    case LineChoice::kStdio: return "stdio";
    case LineChoice::kSocket: return "socket";
    case LineChoice::kInetd: return "inetd";
    case LineChoice::kRlogin: return "rlogin";
    case LineChoice::kDevice: return "device";
    case LineChoice::kConnect: return "connect";
  }
  return "local";
}

std::string DescribeLine(const LinePlan& plan, const std::string& target) {
  const std::string fd = std::to_string(plan.fd);
  switch (plan.kind) {
    case LineChoice::kFromDropFile: return "none: local mode on this terminal";
    case LineChoice::kStdio: return "standard input/output (a pty, pipe or socket from the BBS)";
    case LineChoice::kSocket: return "the telnet socket on descriptor " + fd + ", negotiated by the BBS";
    case LineChoice::kInetd:
      return "a telnet socket on standard input/output; the door negotiates character mode itself";
    case LineChoice::kRlogin: return "an rlogin caller on standard input/output, named by the rlogin handshake";
    case LineChoice::kDevice:
      return plan.byPath ? "the serial line " + target : "the serial line on descriptor " + fd;
    case LineChoice::kConnect: return "a raw byte stream the door connects to at " + target;
  }
  return "";
}
