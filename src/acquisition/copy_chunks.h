// A frame copy split into chunks that the calling thread and the copy workers take in turn:
// the arithmetic of the split, the claims on the chunks of one copy, what one chunk does, and
// the policy of how many workers an open driver runs and which copies it splits. Portable: the
// worker threads themselves are in parallel_copy.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "pixels/pixel_kernels.h"

// A frame of `units` (pixels of a colour frame, bytes of a grey one) in `count` chunks of
// `chunkUnits` each, the last one holding what is left.
struct ChunkPlan {
  size_t units = 0;
  size_t chunkUnits = 0;
  size_t count = 0;
};

struct ChunkSpan {
  size_t first = 0;  // the chunk's first unit
  size_t units = 0;
};

// At most this many chunks: a copy's claims fit one 32-bit word.
inline constexpr size_t kMaxChunks = 0xFFFF;

// Chunks of about `targetUnits` each, every one but the last a whole number of `granule`s
// (granule and targetUnits at least 1). With a granule of 64 pixels or 64 bytes no two chunks
// write the same cache line of a line-aligned destination.
ChunkPlan PlanChunks(size_t units, size_t granule, size_t targetUnits);
ChunkSpan ChunkAt(const ChunkPlan& plan, size_t index);

// The claims on the chunks of one copy. The copy's owner opens them, every thread claims chunks
// until none is left and reports each one done; the owner waits until all are done. A thread
// that claims late, after the copy is over or after the next one opened, gets a chunk of the
// copy open at that moment or none: a claim is one compare-and-swap on the word that holds both
// the chunk count and the next chunk, so nothing read before it can mislead it.
class ChunkClaims {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // By the owner, once the previous copy is all done: chunks 0 to count - 1 (at most
  // kMaxChunks) are open. Release: what the owner wrote for this copy is seen by every thread
  // whose claim succeeds.
  void Open(uint32_t count);
  // A chunk nobody has claimed, or kNone.
  uint32_t Claim();
  // After the copy of a claimed chunk. Release: the chunk's reads and writes come before the
  // owner's AllDone sees it.
  void Done();
  // By the owner. Acquire: once true, every chunk's reads and writes are behind it.
  bool AllDone() const;
  // How many chunks of the open copy nobody has claimed yet; any thread, a moment's view.
  uint32_t Unclaimed() const;

 private:
  std::atomic<uint32_t> word_{0};  // chunk count << 16 | next chunk; both whole, in one word
  std::atomic<uint32_t> done_{0};  // chunks copied in this copy
  uint32_t count_ = 0;             // the owner's own copy of the chunk count
};

// One frame copy: the colour path (three or more bytes per pixel in, three out) or, for grey
// frames, a block copy of bytes. Chunks are pixels or bytes accordingly.
struct CopyJob {
  uint8_t* dst = nullptr;
  const uint8_t* src = nullptr;
  size_t bytesPerPixel = 0;  // 1 or 2: a block copy; 3 or more: the colour path
  KernelLevel level = KernelLevel::Scalar;
  StoreKind stores = StoreKind::Cached;  // chosen for the whole frame, not per chunk
  ChunkPlan plan;

  // The chunk of the `claimed`th claim: chunks are taken in the direction the kernel runs.
  void CopyChunk(size_t claimed) const;
};

// Claims chunks of `job` and copies them until none is left; any thread.
void CopyClaimedChunks(ChunkClaims& claims, const CopyJob& job);

// The most copy workers an open driver runs, whatever the machine: with the reading thread they
// take most of what the memory gives and leave the host's own threads room
// (docs/performance.md, the threads table).
inline constexpr int kMaxCopyWorkers = 7;

// How many copy workers an open driver starts on a machine where this process may run on
// `processors` logical processors (one fewer, none below four, at most kMaxCopyWorkers), and
// whether it splits a copy that writes `outputBytes` from frames of `bytesPerPixel`: from a
// smaller size where the workers wake cheaply (a wait on an address) than where each wake-up
// is a semaphore's, and, with the cheap wake-up, from a smaller size for four or more bytes per
// pixel, whose source is a third larger than their output.
int CopyWorkersFor(int processors);
enum class WakeCost { Cheap, Semaphore };
bool SplitsCopy(size_t outputBytes, size_t bytesPerPixel, WakeCost wake);
// The chunks a split copy of `units` takes: pixels of a colour frame, or bytes of a grey one.
ChunkPlan PlanFrameChunks(size_t units, size_t bytesPerPixel);
