/*
 * Gathers the grabs of a run into stretches of at least one second and turns each into a CSV line.
 * Note adds a grab and closes the stretch once 1000 ms have passed; Flush closes a shorter
 * remainder. Both go through Line, which formats the figures and then clears the counters for the
 * next stretch.
 */
#include "stats/second_stats.h"

#include <algorithm>
#include <cmath>

#include "stats/grab_stats.h"

const char* SecondStats::Header() {
  return "seconds,frames,fps,mb_per_s,time_outs,grab_median_ms,grab_p99_ms,grab_worst_ms\n";
}

std::string SecondStats::Note(double nowMs, double grabMs, uint64_t bytes, bool timedOut) {
  grabMs_.push_back(grabMs);
  if (timedOut) {
    ++timeOuts_;
  } else {
    ++frames_;
    bytes_ += bytes;
  }
  return nowMs - startMs_ >= 1000.0 ? Line(nowMs, true) : std::string();
}

std::string SecondStats::Flush(double nowMs) { return grabMs_.empty() ? std::string() : Line(nowMs, false); }

std::string SecondStats::Line(double nowMs, bool whole) {
  const double seconds = (nowMs - startMs_) / 1000.0;
  // A partial second from Flush stays out of the rates.
  if (whole && seconds > 0) rates_.push_back(static_cast<double>(frames_) / seconds);
  char line[192];
  std::snprintf(line, sizeof line, "%.3f,%lld,%.2f,%.1f,%lld,%.3f,%.3f,%.3f\n", nowMs / 1000.0,
                static_cast<long long>(frames_), seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0,
                seconds > 0 ? static_cast<double>(bytes_) / 1e6 / seconds : 0.0, static_cast<long long>(timeOuts_),
                MedianOf(grabMs_), PercentileOf(grabMs_, 0.99), WorstOf(grabMs_));
  // The next second starts here, not at a multiple of 1000: after a line at 1004 ms the next is
  // due from 2004 ms.
  startMs_ = nowMs;
  frames_ = 0;
  timeOuts_ = 0;
  bytes_ = 0;
  grabMs_.clear();
  return line;
}

double PercentileOf(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  // Nearest rank: the smallest value with at least q of all values at or below it.
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
  // 150 values at q 0.99 give 148.5, so rank 149; q 0 is lifted to rank 1.
  rank = std::clamp<size_t>(rank, 1, values.size());
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank - 1), values.end());
  return values[rank - 1];
}
