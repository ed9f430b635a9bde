// The frame read's copy, made again when the board refilled the copied buffer meanwhile.
#pragma once

#include <atomic>
#include <cstdint>

#include "acquisition/acquisition_state.h"

// At most this many copies follow the first one, each of the newest frame.
inline constexpr int kMaxRecopies = 2;

// Runs `copy` on `frame` and, while the callback reported a fill of the copied buffer during
// the copy, again on the newest frame, up to kMaxRecopies times. Returns the frame copied last;
// `stillMixed`, when given, says whether that last copy too saw its buffer refilled (the
// re-copies ran out).
// A fill still running when the last copy ends is not seen: the board reports a buffer only
// once it is full. Expects the driver lock held, so the current frame is not cleared.
//
// A sequence-lock reader: count, copy, acquire fence, count again. The fence keeps the copy's
// plain loads ahead of the second count's load, so a refill the second count does not show
// was not reported before the copy's last read.
template <typename Copy>
const uint8_t* CopyWhole(const uint8_t* frame, Copy copy, bool* stillMixed = nullptr) {
  for (int recopies = 0;; ++recopies) {
    const uint32_t before = FillCountNow(frame);
    copy(frame);
    std::atomic_thread_fence(std::memory_order_acquire);
    const bool refilled = FillCountNow(frame) != before;
    if (!refilled || recopies == kMaxRecopies) {
      if (stillMixed != nullptr) *stillMixed = refilled;
      return frame;
    }
    frame = g_acq.currentFrame.load();
  }
}
