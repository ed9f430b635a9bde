// Milliseconds on a clock that never jumps, for the timings and the frame rate shown.
#pragma once

#include <chrono>

inline double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
