// What a grab run measured, and its summary lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Grab times kept for the median: as many as --frames allows; a longer (live) run keeps an
// evenly spaced sample of them.
inline constexpr size_t kMaxGrabTimes = 1000000;

struct GrabStats {
  int32_t requested = 0;
  int32_t delivered = 0;          // grabs whose ReadFrame returned a frame
  int32_t timeOuts = 0;           // snapshots with DeviceError 2, asynchronous grabs still busy after the wait
  int32_t emptyReads = 0;         // grabs that did not time out but whose ReadFrame returned 0
  std::vector<double> grabMs;     // each Snapshot (or capture until idle), milliseconds; past
                                  // kMaxGrabTimes every grabStride-th one
  uint32_t grabStride = 1;
  uint64_t grabsTimed = 0;
  double worstGrabMs = 0;         // of every grab, kept or not
  double readSeconds = 0;         // time spent inside ReadFrame for delivered frames
  uint64_t readBytes = 0;         // bytes ReadFrame returned for delivered frames
};

// Counts one grab's time, keeping at most kMaxGrabTimes of them.
void NoteGrabTime(GrabStats* stats, double ms);

// The middle value (mean of the two middle values for an even count); 0 for none.
double MedianOf(std::vector<double> values);
double WorstOf(const std::vector<double>& values);

// "1.84 GB/s", "312.5 MB/s", "870 kB/s" (decimal units); "-" when nothing was timed.
std::string FormatRate(uint64_t bytes, double seconds);

// The summary block printed after a run; `asyncGrab` names the timed step.
std::string FormatSummary(const GrabStats& stats, bool asyncGrab);
