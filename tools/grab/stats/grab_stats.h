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
  int32_t trailingTimeOuts = 0;   // time-outs since the last delivered frame
  int32_t trailingUnanswered = 0; // of those, grabs ASyncStatus never reported running
  int32_t mixedReads = 0;         // the driver's "Read Mixed" log lines (0 when logging is off)
  std::vector<double> grabMs;     // each Snapshot (or capture until idle), milliseconds; past
                                  // kMaxGrabTimes every grabStride-th one
  uint32_t grabStride = 1;
  uint64_t grabsTimed = 0;
  double worstGrabMs = 0;         // of every grab, kept or not
  double readSeconds = 0;         // time spent inside ReadFrame for delivered frames
  uint64_t readBytes = 0;         // bytes ReadFrame returned for delivered frames
  int32_t asked = 0;              // frames asked for; 0: until stopped
  bool pipelined = false;         // the next grab started before each read
  int64_t oneAtATimeFrom = -1;    // the frame from which the run grabbed one at a time; -1: never
  std::string oneAtATimeWhy;      // why it could not tell which frame a read held
  int32_t unnamedReads = 0;       // reads not recorded: which frame they held could not be told
  int32_t tooShortForPipeline = 0;  // frames read before the next grab: a read would not fit in half a grab
  int32_t pipelinedReads = 0;     // reads made with the next grab running
  int32_t settledReads = 0;       // of those, reads the next frame could have replaced: settled by a second read
  bool stoppedByUser = false;     // Ctrl+C, Ctrl+Break or the console's close ended the grab
  std::string stopEvent;          // which of them
  double runSeconds = 0;          // from the first grab to the last frame's hand-off
  std::vector<double> secondRates;  // frames per second of each whole second of the run
};

// The run's frames per second as the benchmark measures them: the median of the whole
// seconds' figures after the first two; over the whole run when it had fewer than three.
double SteadyFramesPerSecond(const GrabStats& stats, bool* fromSeconds = nullptr);

// Counts one grab's time, keeping at most kMaxGrabTimes of them.
void NoteGrabTime(GrabStats* stats, double ms);

// The middle value (mean of the two middle values for an even count); 0 for none.
double MedianOf(std::vector<double> values);
double WorstOf(const std::vector<double>& values);

// "1.84 GB/s", "312.5 MB/s", "870 kB/s" (decimal units); "-" when nothing was timed.
std::string FormatRate(uint64_t bytes, double seconds);

// The summary block printed after a run; `asyncGrab` names the timed step.
std::string FormatSummary(const GrabStats& stats, bool asyncGrab);
