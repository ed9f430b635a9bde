// The memory's limit on a copy's figures: what a figure of a copy from memory may claim before
// it cannot be one. Only arithmetic here, so that the rule is tested on its own
// (tests/bench/memory_limit_test.cpp); bench_cold.cpp measures what it is fed. Portable.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// Bytes a copy reads for each byte it writes: frames of 1 to 3 bytes per pixel read what they
// write, frames of 4 or more read `bytesPerPixel` bytes for every 3 written.
double ReadPerWritten(int bytesPerPixel);

// GB/s of the fastest of `seconds`, each the time of a round that moved `bytes`: a round slowed
// by other processes' load or a descheduled thread only moves the median down, never the best
// one up, so the best round is the honest bound of what the memory carries.
double BestRoundGbps(const std::vector<double>& seconds, size_t bytes);

// Whether the memory bounds a figure of a copy of `dataBytes` (source and output together) on
// `threads` threads: always for a cold source, which comes from memory; for a warm one only
// when the data outgrows the caches of every thread it ran on. A machine may report one
// last-level cache for processors that sit on several (a virtual machine does), so `threads`
// copies may hold `threads` times what it reports: only past that is a warm figure held to the
// memory.
bool MemoryBounds(bool cold, size_t dataBytes, size_t cacheBytes, int threads);

// The most the memory has been seen to read on some number of threads, in GB/s, and the rule
// that marks a figure. `measure` times the memory (a read-only pass; its best round) and is
// called when the limit is first needed and again whenever a figure passes the best seen so
// far: the memory's bandwidth swings with the load of the machine, so a figure is held against
// a measurement made beside it as well as every earlier one, and is suspect only when it
// passes them all.
class ReadLimit {
 public:
  explicit ReadLimit(std::function<double()> measure) : measure_(std::move(measure)) {}

  // Whether a figure of `outputGbps` written is more than the memory can carry: `bounded`
  // says its source came from memory (a cold source, or data beyond the cache); a figure
  // whose data stayed in the cache is bound by nothing here.
  bool Suspect(double outputGbps, int bytesPerPixel, bool bounded);
  // The best read seen so far (measuring once if nothing was measured yet).
  double Best();
  int Measurements() const { return measurements_; }

 private:
  void Measure();

  std::function<double()> measure_;
  double best_ = 0;
  int measurements_ = 0;
};
