#pragma once
// Who a process runs as, or who owns a file: the operating system's user
// number, as a type of the door's own, so that code above the platform needs
// no system header for it.

#include <cstdint>

using UserId = uint32_t;
/// The user whom nothing is refused.
inline constexpr UserId kRootUser = 0;
