// Cold frames and the memory's limit. A frame the board has just written is in memory, not in
// any processor's cache: a cold figure copies, each call, the next source of a pool that is
// several times larger than the last-level cache, so each source was last touched a whole pool
// ago. Every cold figure is printed beside what the memory can carry on as many threads, and a
// figure that claims more is printed as suspect instead of as a figure. Portable: also built
// natively by bench/peers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Sources of `bytes` each, at least two and together at least three times the last-level
// cache (`cacheBytes`); page-aligned, filled with the bench's pattern by another thread.
class SourcePool {
 public:
  SourcePool(size_t bytes, size_t cacheBytes);
  ~SourcePool();
  SourcePool(const SourcePool&) = delete;
  SourcePool& operator=(const SourcePool&) = delete;

  // The next source, round the pool.
  const uint8_t* Next() {
    const uint8_t* source = sources_[next_];
    next_ = next_ + 1 == sources_.size() ? 0 : next_ + 1;
    return source;
  }
  const uint8_t* At(size_t index) const { return sources_[index]; }
  size_t Count() const { return sources_.size(); }

 private:
  std::vector<uint8_t*> sources_;
  size_t next_ = 0;
};

// For copies whose source the bench does not own (ReadFrame's frame is the driver's): before
// each timed call, an untimed pass that reads and writes a block three times the last-level
// cache, so the call finds nothing of its data in this processor's caches. Seconds per call,
// the median of `rounds`, each round one call of each candidate in turn.
struct Candidate;
std::vector<double> MedianSecondsPerColdCall(const std::vector<Candidate>& candidates, int rounds,
                                             size_t cacheBytes);

// What the memory carries on `threads` threads at once, each on its own part of blocks four
// times the last-level cache, in GB/s: `copy`, bytes copied by the faster of a streaming copy
// and memcpy (the memory moves twice as many), and `read`, bytes read by a pass that only
// reads; each the best of five rounds. Measured once per thread count and kept.
struct Bandwidth {
  double copy = 0;
  double read = 0;
};
Bandwidth MemoryBandwidth(int threads, size_t cacheBytes);

// The most threads any copy of this run uses (the split copy's): the memory's limit for every
// figure is what it carries on that many, however many threads the figure's copy ran on.
void SetMemoryLimitThreads(int threads);

// One figure of a copy: the usual line `NAME WxH BPP LAYOUT ratio R threads T` for the report,
// and `share NAME WxH BPP LAYOUT S of the T-thread copy from memory` beside it (S: the figure's
// output GB/s over the copy bandwidth on as many threads). When the memory bounds the copy
// (`cold`, or warm data beyond the caches of its threads: MemoryBounds) and its source would
// have to
// arrive faster than the memory has been seen to read on the most threads of the run (the best
// round of every measurement, one of them made beside this figure: memory_limit.h), the
// figure line is replaced by `suspect NAME ...`: the baseline or the clock misled.
void PrintBoundedFigure(const char* name, int width, int height, int bytesPerPixel,
                        const char* layout, double ratio, int threads, double gigabytesPerSecond,
                        bool cold, size_t cacheBytes);
// The bandwidths measured so far, one line each.
void PrintBandwidths(size_t cacheBytes);
