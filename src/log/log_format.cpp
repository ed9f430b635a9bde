/*
 * Turns tick counts into seconds and lays out log lines, keeping no state.
 */
#include "log/log_format.h"

#include <cstdio>

double ElapsedSeconds(uint32_t start, uint32_t now) {
  // From 0xFFFFFFF0 to 0x10 gives 32 ticks, 0.032 s.
  const uint32_t ticks = now - start;  // unsigned: wraps with the counter
  return static_cast<double>(ticks) * 0.001;
}

int FormatLogLine(char* buffer, size_t size, double seconds, const char* text) {
  return std::snprintf(buffer, size, kLogLineFormat, seconds, text);
}
