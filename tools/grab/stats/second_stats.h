// --stats: one CSV line for every second of a run, as camera test tools print them:
//   seconds,frames,fps,mb_per_s,time_outs,grab_median_ms,grab_p99_ms,grab_worst_ms
//   1.004,48,47.81,144.6,0,20.833,21.402,21.517
// `seconds` is when the second's last grab ended, from the start of the run; the rates are over
// that second's own length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class SecondStats {
 public:
  static const char* Header();

  // A grab that ended at `nowMs` (run start 0) and took `grabMs`; `bytes` read from it (0 for
  // a time-out). Returns the line of a second that ended with it, or an empty text.
  std::string Note(double nowMs, double grabMs, uint64_t bytes, bool timedOut);
  // The line of the last, partial second (empty when it had no grab).
  std::string Flush(double nowMs);
  // Frames per second of each whole second so far.
  const std::vector<double>& rates() const { return rates_; }

 private:
  std::string Line(double nowMs, bool whole);

  std::vector<double> rates_;
  double startMs_ = 0;  // this second's start
  int64_t frames_ = 0;
  int64_t timeOuts_ = 0;
  uint64_t bytes_ = 0;
  std::vector<double> grabMs_;
};

// The value at fraction `q` (0 to 1) of the values in ascending order, by nearest rank; 0 for none.
double PercentileOf(std::vector<double> values, double q);
