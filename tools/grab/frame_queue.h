// The bounded queue between the grab loop and the recording's writer thread. Buffers are
// reused, so a steady recording allocates nothing per frame; a full queue refuses the frame at
// once instead of making the grab wait.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

struct QueuedFrame {
  int64_t number = -1;
  std::vector<uint8_t> pixels;
};

class FrameQueue {
 public:
  FrameQueue(size_t frameBytes, size_t capacity);

  // Copies frame `number` in. False, with nothing copied, when `capacity` frames wait already,
  // when the queue is closed, or when no memory is left for another buffer.
  bool Push(const uint8_t* pixels, int64_t number);

  // Waits for the oldest frame and swaps it into `frame` (whose buffer goes back to the pool).
  // False once the queue is closed and empty.
  bool Pop(QueuedFrame* frame);

  // No more pushes; Pop still hands out what is queued.
  void Close();
  // Closes and forgets every queued frame; returns how many there were.
  size_t Discard();

  size_t capacity() const { return capacity_; }

 private:
  const size_t frameBytes_;
  const size_t capacity_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<QueuedFrame> queued_;          // oldest first
  std::vector<std::vector<uint8_t>> pool_;  // buffers ready for reuse
  size_t reserved_ = 0;                     // pushes copying outside the lock
  bool closed_ = false;
};

// How many frames of `frameBytes` the recording may hold in memory: about 128 MB, at least 4
// and at most 256 frames.
size_t RecordQueueFrames(size_t frameBytes);
