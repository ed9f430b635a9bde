#include "acquisition/copy_chunks.h"

ChunkPlan PlanChunks(size_t units, size_t granule, size_t targetUnits) {
  if (units == 0) return {};
  size_t chunkUnits = (targetUnits + granule - 1) / granule * granule;
  // Larger chunks when the frame would need more than the claims can count.
  const size_t fewest = (units + kMaxChunks - 1) / kMaxChunks;
  if (chunkUnits < fewest) chunkUnits = (fewest + granule - 1) / granule * granule;
  return {units, chunkUnits, (units + chunkUnits - 1) / chunkUnits};
}

ChunkSpan ChunkAt(const ChunkPlan& plan, size_t index) {
  if (index >= plan.count) return {plan.units, 0};
  const size_t first = index * plan.chunkUnits;
  const size_t left = plan.units - first;
  return {first, left < plan.chunkUnits ? left : plan.chunkUnits};
}

void ChunkClaims::Open(uint32_t count) {
  count_ = count;
  // Relaxed: no thread reaches the counter of this copy but through a claim, which reads the
  // release store below.
  done_.store(0, std::memory_order_relaxed);
  word_.store(count << 16, std::memory_order_release);
}

uint32_t ChunkClaims::Claim() {
  uint32_t word = word_.load(std::memory_order_acquire);
  for (;;) {
    const uint32_t next = word & 0xFFFF;
    if (next >= word >> 16) return kNone;
    if (word_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
      return next;
    }
  }
}

void ChunkClaims::Done() { done_.fetch_add(1, std::memory_order_release); }

bool ChunkClaims::AllDone() const { return done_.load(std::memory_order_acquire) == count_; }

uint32_t ChunkClaims::Unclaimed() const {
  const uint32_t word = word_.load(std::memory_order_relaxed);
  const uint32_t next = word & 0xFFFF, count = word >> 16;
  return next < count ? count - next : 0;
}

void CopyJob::CopyChunk(size_t claimed) const {
  // A kernel that runs backward gets the chunks from the last: claims in order then make one
  // descending stream, where ascending chunks each run down would start a stream each.
  const bool backward =
      bytesPerPixel > 2 && ExchangeRunsBackward(level, stores, dst, src, bytesPerPixel);
  const ChunkSpan span = ChunkAt(plan, backward ? plan.count - 1 - claimed : claimed);
  if (bytesPerPixel <= 2) {
    CopyFrameBytesWith(stores, dst + span.first, src + span.first, span.units);
  } else {
    ExchangeToRgbAt(level, stores, dst + 3 * span.first, src + bytesPerPixel * span.first,
                    span.units, bytesPerPixel);
  }
}

void CopyClaimedChunks(ChunkClaims& claims, const CopyJob& job) {
  for (uint32_t chunk = claims.Claim(); chunk != ChunkClaims::kNone; chunk = claims.Claim()) {
    job.CopyChunk(chunk);
    claims.Done();
  }
}

namespace {

// Below them, waking the workers costs about what they win (the threads table of
// docs/performance.md): a wait on an address wakes a worker in about the time one thread
// copies a few dozen KiB, a semaphore under Wine in several times that. Four bytes in and three
// out gain from 1 MiB of output on, where their source and output no longer fit one core's L2
// cache and one thread is the slower for it (the sweep); below it a frame still in the reader's
// cache is slower split, the other threads fetching it from there.
constexpr size_t kCheapSplitOutputBytes = size_t{2} << 20;
constexpr size_t kCheapSplitWideOutputBytes = size_t{1} << 20;
constexpr size_t kSemaphoreSplitOutputBytes = size_t{10} << 20;
// A worker that is late costs at most the chunk it holds; a frame at the split size still has
// a chunk for every thread and some over for the threads that wake first.
constexpr size_t kChunkOutputBytes = size_t{128} << 10;

}  // namespace

int CopyWorkersFor(int processors) {
  if (processors < 4) return 0;
  return processors - 1 < kMaxCopyWorkers ? processors - 1 : kMaxCopyWorkers;
}

bool SplitsCopy(size_t outputBytes, size_t bytesPerPixel, WakeCost wake) {
  if (wake == WakeCost::Semaphore) return outputBytes >= kSemaphoreSplitOutputBytes;
  return outputBytes >= (bytesPerPixel >= 4 ? kCheapSplitWideOutputBytes : kCheapSplitOutputBytes);
}

ChunkPlan PlanFrameChunks(size_t units, size_t bytesPerPixel) {
  // 64 pixels write 192 bytes, three whole cache lines.
  if (bytesPerPixel <= 2) return PlanChunks(units, 64, kChunkOutputBytes);
  return PlanChunks(units, 64, kChunkOutputBytes / 3);
}
