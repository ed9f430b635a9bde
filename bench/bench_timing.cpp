/*
 * Times competing pieces of work against one another and prints their rates. Each candidate is run
 * once, then given its own batch size. The rounds after that interleave one batch of every
 * candidate, and the median batch time divided by its calls is the result. PrintRates takes those
 * seconds in candidate order, with entry 0 as the baseline of the ratios.
 */
#include "bench_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double TimeBatch(const std::function<void()>& work, long calls) {
  const Clock::time_point start = Clock::now();
  for (long i = 0; i < calls; ++i) work();
  return Since(start);
}

// Calls per batch so that one batch lasts at least `minSeconds`.
long CallsPerBatch(const std::function<void()>& work, double minSeconds) {
  long calls = 1;
  for (;;) {
    const double elapsed = TimeBatch(work, calls);
    if (elapsed >= minSeconds) return calls;
    // Aims 20% past the target: 10 calls in 0.01 s against 0.03 s give about 36. Growing by at
    // least one call keeps the loop moving, and a reading of zero grows tenfold.
    calls = elapsed > 0 ? std::max(calls + 1, static_cast<long>(calls * 1.2 * minSeconds / elapsed))
                        : calls * 10;
  }
}

}  // namespace

std::vector<double> MedianSecondsPerCall(const std::vector<Candidate>& candidates, int rounds,
                                         double minBatchSeconds) {
  std::vector<long> calls;
  for (const Candidate& c : candidates) {
    c.work();  // fault the pages in
    calls.push_back(CallsPerBatch(c.work, minBatchSeconds));
  }
  std::vector<std::vector<double>> perCall(candidates.size());
  for (int r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < candidates.size(); ++i) {
      perCall[i].push_back(TimeBatch(candidates[i].work, calls[i]) / static_cast<double>(calls[i]));
    }
  }
  std::vector<double> medians;
  for (std::vector<double>& times : perCall) {
    std::sort(times.begin(), times.end());
    // Nine rounds give index 4, the middle one; an even count gives the upper of the two middle
    // times. There must be at least one round.
    medians.push_back(times[times.size() / 2]);
  }
  return medians;
}

double GigabytesPerSecond(size_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e9 : 0.0;
}

void PrintRates(const std::vector<Candidate>& candidates, const std::vector<double>& seconds,
                size_t bytes) {
  for (size_t i = 0; i < candidates.size(); ++i) {
    std::printf("    %-22s %8.2f GB/s   ratio %5.2f\n", candidates[i].label.c_str(),
                GigabytesPerSecond(bytes, seconds[i]), seconds[i] > 0 ? seconds[0] / seconds[i] : 0.0);
  }
}

void PrintFigure(const char* name, int width, int height, int bytesPerPixel, const char* layout,
                 double ratio, int threads) {
  std::printf("%s %dx%d %d %s ratio %.2f", name, width, height, bytesPerPixel, layout, ratio);
  if (threads > 0) std::printf(" threads %d", threads);
  std::printf("\n");
}
