// How long a path the driver handles: the system's long-path limit, for module paths and
// everything built from them.
#pragma once

#include <cstddef>

// UTF-16 units of the longest path the system hands out, and its terminating zero.
inline constexpr size_t kPathChars = 32768;
// The same path as UTF-8, which takes at most three bytes for each UTF-16 unit.
inline constexpr size_t kPathBytes = 3 * (kPathChars - 1) + 1;
