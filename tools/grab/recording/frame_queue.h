// The bounded queue between the grab loop and the recording's writer threads. Buffers are
// reused, so a steady recording allocates nothing per frame; a full queue refuses the frame at
// once instead of making the grab wait (unless the push is told to wait).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "recording/record_csv.h"

struct QueuedFrame {
  int64_t number = -1;
  int64_t sequence = -1;  // position in the order frames left the queue, from 0
  FrameTimes times;
  std::vector<uint8_t> pixels;
};

class FrameQueue {
 public:
  FrameQueue(size_t frameBytes, size_t capacity);

  enum class PushResult { kQueued, kFull, kNoMemory, kClosed };
  // Copies frame `number` in. Refused, with nothing copied, when `capacity` frames wait
  // already, when the queue is closed, or when no memory is left for another buffer. With `wait`, a full queue makes the call wait
  // for room instead, and a failed allocation waits for a frame to be given back and tries
  // again (refused for memory only when no other frame is in memory).
  PushResult Push(const uint8_t* pixels, int64_t number, const FrameTimes& times, bool wait = false);

  // Waits for the oldest frame and swaps it into `frame` (whose buffer goes back to the pool),
  // numbering it in the order frames leave. False once the queue is closed and empty; the
  // buffer `frame` held is given back then too.
  bool Pop(QueuedFrame* frame);

  // No more pushes; Pop still hands out what is queued.
  void Close();
  // Closes and forgets every queued frame; returns them, without their pixels.
  std::vector<QueuedFrame> Discard();

  size_t capacity() const { return capacity_; }
  // Frames waiting now, and those being copied in.
  size_t Fill();

 private:
  size_t InMemoryLocked() const;

  const size_t frameBytes_;
  const size_t capacity_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<QueuedFrame> queued_;          // oldest first
  std::vector<std::vector<uint8_t>> pool_;  // buffers ready for reuse
  size_t reserved_ = 0;                     // pushes copying outside the lock
  size_t held_ = 0;                         // popped frames whose buffers are not back
  int64_t popped_ = 0;                      // frames handed out
  bool closed_ = false;
};

// The most frames the queue holds, whatever their size.
inline constexpr size_t kMostQueuedFrames = 256;

// What a recording may hold at once in a 32-bit process, beside the driver's three frame
// buffers and the grab's two: frames waiting in the queue, and each writer's frame and its
// encoded picture. With the 4 GB of address space a 32-bit program marked large-address-aware
// gets on a 64-bit system (vorquill-grab is), twice that.
inline constexpr size_t kRecordMemoryBytes = 512u << 20;
inline constexpr size_t kRecordMemoryBytesLargeAddressSpace = 2 * kRecordMemoryBytes;

struct RecordMemoryPlan {
  size_t queueFrames = 4;  // frames the queue holds
  int writers = 1;
};
// The queue and writers for frames of `frameBytes` on `processors`: a writer per processor
// less one (at most 16), fewer for large frames, and the queue the memory left, at most
// kMostQueuedFrames; so that the queue, the writers' frames and, when `writersEncode`, their
// encoded pictures stay within `budgetBytes`. At least one writer and one frame in the queue.
// A TIFF stack's writers write the frame itself (no encoded copy).
RecordMemoryPlan PlanRecordMemory(size_t frameBytes, int processors, bool writersEncode = true,
                                  size_t budgetBytes = kRecordMemoryBytes);
