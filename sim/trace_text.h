// The text of a trace, as the tracer writes it and the board's replay reads it back: lines of
// "<seconds>.<microseconds> <thread> <call>" (a note: "... # text"), each ending in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The start of a trace line: its time, its thread, and where the call (or the note) begins.
struct TraceLineHead {
  uint64_t micros = 0;
  uint32_t thread = 0;
  size_t rest = 0;
};

// False when `line` does not start with a time and a thread.
inline bool ReadTraceLineHead(const std::string& line, TraceLineHead* head) {
  unsigned long long seconds = 0, micros = 0;
  unsigned long thread = 0;
  int used = 0;
  if (sscanf(line.c_str(), "%llu.%6llu %lu %n", &seconds, &micros, &thread, &used) != 3 || used == 0) return false;
  head->micros = seconds * 1000000 + micros;
  head->thread = static_cast<uint32_t>(thread);
  head->rest = static_cast<size_t>(used);
  return true;
}

// Calls `each(line, number)` for every line of `bytes`, numbered from 1, its LF or CR LF left
// off; stops at the first call that returns false, and returns false then.
template <typename Each>
bool ForEachTraceLine(const std::string& bytes, Each each) {
  size_t start = 0;
  int number = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!each(line, number)) return false;
  }
  return true;
}
