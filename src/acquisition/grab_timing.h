// The snapshot's time-out arithmetic, free of platform calls so it is tested on its own.
#pragma once

#include <cstdint>

inline constexpr uint32_t kSnapshotTimeoutMs = 300;

// Milliseconds from `start` to `now` on a 32-bit tick counter; right across its wrap.
constexpr uint32_t TicksElapsed(uint32_t start, uint32_t now) { return now - start; }

constexpr bool SnapshotWaitOver(uint32_t start, uint32_t now) {
  return TicksElapsed(start, now) >= kSnapshotTimeoutMs;
}
