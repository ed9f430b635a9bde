#include "pixels/copy_chunks.h"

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

void CopyJob::CopyChunk(size_t index) const {
  const ChunkSpan span = ChunkAt(plan, index);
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

// Measured with vorquill-bench's `threads` section on a shared 15-processor AMD EPYC, two runs
// (ratios to one thread's copy of the same frame, median of 21 each): a 4096 x 3000 3 -> 3
// frame 1.1 to 1.5 with one worker, 2.0 to 2.3 with two, 2.9 to 3.7 with seven, 3.6 to 4.0
// with eight; 8192 x 4608 3.8 to 4.3 with four, 4.6 to 5.5 with seven, 4.1 to 6.0 with eight.
// Seven workers, eight threads with the reading one, take most of what the memory gives and
// leave the host's own threads room.
constexpr int kMaxCopyWorkers = 7;
// Below it waking the workers costs about what they win (ratios to one thread with 1 to 8
// workers, two runs): 6.7 MB of output 0.78 to 1.79, 8.9 MB 0.94 to 1.43, 12.6 MB 1.08 to 2.43.
constexpr size_t kSplitOutputBytes = size_t{10} << 20;
// A worker that is late costs at most the chunk it holds: 20 to 40 us of one thread's copy
// beyond the cache (13 to 26 GB/s in the sweep).
constexpr size_t kChunkOutputBytes = size_t{512} << 10;

}  // namespace

int CopyWorkersFor(int processors) {
  if (processors < 4) return 0;
  return processors - 1 < kMaxCopyWorkers ? processors - 1 : kMaxCopyWorkers;
}

bool SplitsCopy(size_t outputBytes) { return outputBytes >= kSplitOutputBytes; }

ChunkPlan PlanFrameChunks(size_t units, size_t bytesPerPixel) {
  // 64 pixels write 192 bytes, three whole cache lines.
  if (bytesPerPixel <= 2) return PlanChunks(units, 64, kChunkOutputBytes);
  return PlanChunks(units, 64, kChunkOutputBytes / 3);
}
