/*
 * Passes frames from a producer that must not block to a consumer that may wait. Push reserves a
 * place under the lock, copies outside it and then queues the frame; Pop hands it over and returns
 * the consumer's previous buffer to the pool. Close lets the queue drain, while Discard empties
 * it.
 */
#include "frame_queue.h"

#include <cstring>
#include <new>
#include <utility>

FrameQueue::FrameQueue(size_t frameBytes, size_t capacity) : frameBytes_(frameBytes), capacity_(capacity) {}

bool FrameQueue::Push(const uint8_t* pixels, int64_t number) {
  QueuedFrame frame;
  frame.number = number;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Copies in progress count too: with capacity 4, three queued and one being copied refuse a
    // fifth.
    if (closed_ || queued_.size() + reserved_ >= capacity_) return false;
    if (!pool_.empty()) {
      frame.pixels = std::move(pool_.back());
      pool_.pop_back();
    }
    ++reserved_;
  }
  // The copy runs outside the lock, so the writer never waits for it.
  bool copied = true;
  try {
    frame.pixels.resize(frameBytes_);
    std::memcpy(frame.pixels.data(), pixels, frameBytes_);
  } catch (const std::bad_alloc&) {
    copied = false;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    --reserved_;
    // The queue may have closed during the copy; the frame is then dropped.
    if (!copied || closed_) return false;
    queued_.push_back(std::move(frame));
  }
  ready_.notify_one();
  return true;
}

bool FrameQueue::Pop(QueuedFrame* frame) {
  std::unique_lock<std::mutex> hold(lock_);
  ready_.wait(hold, [this] { return !queued_.empty() || closed_; });
  if (queued_.empty()) return false;
  if (!frame->pixels.empty()) pool_.push_back(std::move(frame->pixels));
  *frame = std::move(queued_.front());
  queued_.pop_front();
  return true;
}

void FrameQueue::Close() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
  }
  ready_.notify_all();
}

size_t FrameQueue::Discard() {
  size_t dropped = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    dropped = queued_.size();
    queued_.clear();
  }
  ready_.notify_all();
  return dropped;
}

size_t RecordQueueFrames(size_t frameBytes) {
  constexpr size_t kBudget = 128u << 20;
  // A 1920 x 1080 frame of 16-bit samples has 4147200 bytes, which gives 32 frames.
  const size_t frames = frameBytes > 0 ? kBudget / frameBytes : 256;
  return frames < 4 ? 4 : (frames > 256 ? 256 : frames);
}
