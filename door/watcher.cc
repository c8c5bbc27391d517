#include "door/watcher.h"

#include "door/doordir.h"

#include "door/calllog.h"
#include "door/shell.h"
#include "door/watch.h"
#include "platform/console.h"
#include "platform/curses_console.h"
#include "platform/descriptors.h"
#include "platform/files.h"
#include "platform/localsocket.h"
#include "platform/signals.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Ctrl-]: the watcher lets go of the door, as telnet's escape does.
constexpr uint8_t kDetachKey = 0x1d;
// How long a door may take to say what it is doing: it answers at its next
// look at the keys, which a busy screen can hold up.
constexpr int kAskMs = 2000;
// The most a door's one-line answer can be; the rest is not read.
constexpr size_t kMaxAnswer = 512;
// The most a shell's notice can be.
constexpr uint32_t kMaxNotice = 4096;
// Alt-J, the shell's key: a door runs a shell here only for it.
constexpr uint8_t kShellScan = 36;

bool SendRecord(int fd, uint8_t kind, const LocalKey& key = {}) {
  const uint8_t record[4] = {kind, key.ch, key.scan, static_cast<uint8_t>(key.alt)};
  return SendWhole(fd, record, sizeof record);
}

// The door's one-line answer, or "" when it gave none in time. Whatever
// the door sends, no more than kMaxAnswer bytes are taken, and within
// kAskMs in all.
std::string Ask(int fd) {
  if (!SendRecord(fd, kWatchAsk)) return "";
  std::string answer;
  for (int waited = 0; answer.size() < kMaxAnswer;) {
    Awaited door{fd, true, false};
    const int slice = 100;
    if (waited >= kAskMs) return "";
    const WaitEnd end = WaitForDescriptors(&door, 1, slice);
    if (end == WaitEnd::kSignal) continue;
    waited += slice;  // a slice counted whole: the door's bytes cannot stretch it
    if (end == WaitEnd::kTimedOut) continue;
    if (end != WaitEnd::kReady) return "";
    char buffer[256];
    long n = ReceiveNow(fd, buffer, std::min(sizeof buffer, kMaxAnswer - answer.size()));
    if (n < 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  if (const size_t end = answer.find('\n'); end != std::string::npos) answer.resize(end);
  return answer;
}

// A process id given alone may have been meant as a directory named by
// digits: the way to say that, or "".
std::string DigitsDirHint(const std::string& dir, const std::string& id) {
  if (id.empty() || dir != "." || DirectoryError(id) != 0) return "";
  return "for the directory " + id + ", say ./" + id;
}

int NoSuchDoor(const std::string& dir, const std::string& id) {
  std::string hint = DigitsDirHint(dir, id);
  if (hint.empty()) hint = "try zendral --watch";
  std::fprintf(stderr, "zendral: no door %s in %s is serving a caller (%s)\n", id.c_str(), dir.c_str(),
               hint.c_str());
  return 1;
}

int List(const std::string& dir, int dirFd) {
  std::vector<std::string> lines;
  // Stale sockets are gone already; one that refuses now may be a door
  // between making its socket and listening on it, and is left alone.
  for (const std::string& name : WatchSocketNames(dirFd)) {
    int fd = ConnectWatchSocket(dirFd, name);
    if (fd < 0) continue;
    if (DoorMayBeWatched(fd, dirFd)) {
      // What a door says is shown as text: nothing in it acts on this terminal.
      std::string line = VisibleText(Ask(fd));
      if (line.empty()) line = VisibleText(WatchSocketPid(name)) + "  (no answer: the door is busy)";
      lines.push_back(line);
    }
    CloseDescriptor(fd);
  }
  if (lines.empty()) {
    std::printf("No door in %s is serving a caller.\n", dir.c_str());
    return 0;
  }
  std::printf("%-8s %-28s %8s  %s\n", "PID", "CALLER", "LEFT", "DOING");
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}

// A shell's notice as this terminal shows it: its line breaks kept, anything
// else a terminal would act on made visible.
std::string VisibleNotice(std::string_view notice) {
  std::string shown;
  for (size_t at = 0; at <= notice.size();) {
    size_t end = notice.find("\r\n", at);
    if (end == std::string_view::npos) end = notice.size();
    shown += VisibleText(notice.substr(at, end - at));
    if (end == notice.size()) break;
    shown += "\r\n";
    at = end + 2;
  }
  return shown;
}

// A frame's bytes as a screen: what stands for a flag is made one.
void TakeFrame(const char* body, ScreenBuffer* screen) {
  std::memcpy(screen, body, sizeof *screen);
  for (bool& covers : screen->statusCovers) {
    uint8_t byte;
    std::memcpy(&byte, &covers, 1);
    covers = byte != 0;
  }
}

// Runs the sysop's shell on this terminal for the door, which waits.
void Shell(Console& console, const ScreenBuffer& screen, const std::string& notice) {
  console.Paint(screen);
  console.Suspend();
  int terminal = console.ShellFd();
  std::string why = RunSysopShellOn(terminal, notice);
  if (!why.empty() && terminal >= 0) {
    // As far as it goes: there is nowhere else to say it.
    const std::string line = why + "\r\n";
    WriteOnce(terminal, line.data(), line.size());
  }
  console.Resume();
}

enum class Ending { kDetached, kDoorEnded, kTerminalGone, kSignal, kBadMessage };

// Paints the door's frames and sends it this terminal's keys until one side
// goes away. The door's messages are taken only as far as asked for: a frame
// of the screen's size, a shell's notice of a few lines after this terminal's
// own shell key; anything else ends the watch, with `why`.
Ending Watch(Console& console, int fd, std::string* why) {
  ScreenBuffer screen{};
  bool haveFrame = false;
  std::string inbox;
  int shellsAsked = 0;  // shell keys sent that no shell has answered yet
  for (;;) {
    if (haveFrame) console.Paint(screen);
    // The third: room on this terminal for a picture still going out.
    Awaited p[3] = {{fd, true, false}, {console.InputFd(), true, false}, {console.OutputFd(), false, true}};
    if (WaitForDescriptors(p, 3, console.KeyPending() ? 30 : -1) == WaitEnd::kFailed) return Ending::kDoorEnded;
    if (PendingSignal() != 0) return Ending::kSignal;
    LocalKey key;
    while (console.TakeKey(&key)) {
      if (key.ch == kDetachKey && !key.alt) return Ending::kDetached;
      if (!SendRecord(fd, kWatchKey, key)) return Ending::kDoorEnded;
      if (key.alt && key.ch == 0 && key.scan == kShellScan) ++shellsAsked;
    }
    if (!console.Present()) return Ending::kTerminalGone;
    if (!p[0].input) continue;
    char buffer[65536];
    long n = ReceiveNow(fd, buffer, sizeof buffer);
    if (n == 0) continue;
    if (n < 0) return Ending::kDoorEnded;
    inbox.append(buffer, static_cast<size_t>(n));
    size_t used = 0;
    for (;;) {
      uint32_t length;
      if (inbox.size() - used < 1 + sizeof length) break;
      std::memcpy(&length, inbox.data() + used + 1, sizeof length);
      const char kind = inbox[used];
      // Judged by its head, before its body is waited for.
      if (kind == kWatchFrame ? length != sizeof screen : kind != kWatchShell || length > kMaxNotice) {
        *why = "a message of " + std::to_string(length) + " bytes (kind " + VisibleText(std::string(1, kind)) + ")";
        return Ending::kBadMessage;
      }
      if (kind == kWatchShell && shellsAsked == 0) {
        *why = "a shell this terminal never asked for";
        return Ending::kBadMessage;
      }
      if (inbox.size() - used - 1 - sizeof length < length) break;
      const char* body = inbox.data() + used + 1 + sizeof length;
      if (kind == kWatchFrame) {
        TakeFrame(body, &screen);
        haveFrame = true;
      } else {
        --shellsAsked;
        Shell(console, screen, VisibleNotice(std::string_view(body, length)));
        if (!SendRecord(fd, kWatchShellDone)) return Ending::kDoorEnded;
      }
      used += 1 + sizeof length + length;
    }
    inbox.erase(0, used);
  }
}

int Attach(const std::string& dir, int dirFd, const std::string& id) {
  const std::string name = WatchSocketName(id);
  int fd = ConnectWatchSocket(dirFd, name);
  if (fd < 0) return NoSuchDoor(dir, id);
  if (!DoorMayBeWatched(fd, dirFd)) {
    std::fprintf(stderr, "zendral: door %s runs as another user\n", id.c_str());
    CloseDescriptor(fd);
    return 1;
  }
  std::string why;
  std::unique_ptr<Console> console = OpenCursesConsole(kStandardInput, kStandardOutput, &why);
  if (!console) {
    std::fprintf(stderr, "zendral: cannot watch on this terminal: %s\n", why.c_str());
    CloseDescriptor(fd);
    return 1;
  }
  InstallSignalHandlers(ConsoleEmergencyRestore);
  std::string bad;
  Ending ending = SendRecord(fd, kWatchAttach) ? Watch(*console, fd, &bad) : Ending::kDoorEnded;
  console->Restore();
  CloseDescriptor(fd);
  switch (ending) {
    case Ending::kDetached: std::printf("zendral: detached from door %s; it plays on.\n", id.c_str()); break;
    case Ending::kDoorEnded: std::printf("zendral: door %s has ended.\n", id.c_str()); break;
    case Ending::kBadMessage:
      std::fprintf(stderr, "zendral: door %s sent %s; watching stopped.\n", id.c_str(), bad.c_str());
      return 1;
    case Ending::kSignal:
    case Ending::kTerminalGone: break;
  }
  return 0;
}

}  // namespace

int WatchMain(const std::string& dir, const std::string& id) {
  if (const int error = DirectoryError(dir); error != 0) {
    std::fprintf(stderr, "zendral: cannot watch doors in %s: %s\n", dir.c_str(),
                 error == ENOENT    ? "there is no such directory"
                 : error == ENOTDIR ? "it is not a directory"
                                    : std::strerror(error));
    return 1;
  }
  std::string why;
  int dirFd = OpenWatchDir(dir, false, &why);
  if (dirFd < 0) {
    if (errno != ENOENT) {
      std::fprintf(stderr, "zendral: %s\n", why.c_str());
      return 1;
    }
    // No door has served a caller here yet, or this is no door directory
    // at all: a mistyped path should not pass for a quiet door.
    if (!LooksLikeDoorDirectory(dir)) {
      const std::string hint = DigitsDirHint(dir, id);
      std::fprintf(stderr, "zendral: %s is no door directory (no %s, screen files or best times in it)%s%s\n",
                   dir.c_str(), "ZENDRAL.CFG", hint.empty() ? "" : "; ", hint.c_str());
      return 1;
    }
    if (!id.empty()) return NoSuchDoor(dir, id);
    std::printf("No door in %s is serving a caller.\n", dir.c_str());
    return 0;
  }
  RemoveStaleSockets(dirFd);
  int code = id.empty() ? List(dir, dirFd) : Attach(dir, dirFd, id);
  CloseDescriptor(dirFd);
  return code;
}
