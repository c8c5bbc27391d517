#pragma once
// Opening the door on the fakes, as every session-level test begins.

#include "door/session.h"
#include "testsupport/fakes.h"

#include <functional>
#include <string>

/// The caller a test door is opened for, as the drop file would give it.
struct TestCaller {
  std::string name = "Ada Lovelace";
  std::string baud = "38400 Baud";
  std::string port = "1";  // "0": local mode, no line
  std::string graphics = "1";
  std::string minutes = "180";
};

/// A fresh session opened for `caller` on the fakes (the fake line unless
/// the port is "0"); `adjust` may change the tables before the door takes
/// them. What the opening sent is cleared from the fake line.
void OpenTestDoor(FakeSeams& seams, const TestCaller& caller = {},
                  const std::function<void(DoorTables&)>& adjust = nullptr);
/// Takes the session's hooks off the fakes again.
void CloseTestDoor();
