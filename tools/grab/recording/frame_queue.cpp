#include "recording/frame_queue.h"

#include <cstring>
#include <new>
#include <utility>

FrameQueue::FrameQueue(size_t frameBytes, size_t capacity) : frameBytes_(frameBytes), capacity_(capacity) {}

bool FrameQueue::Push(const uint8_t* pixels, int64_t number, const FrameTimes& times, bool wait) {
  QueuedFrame frame;
  frame.number = number;
  frame.times = times;
  {
    std::unique_lock<std::mutex> hold(lock_);
    if (wait) room_.wait(hold, [this] { return closed_ || queued_.size() + reserved_ < capacity_; });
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
  frame->sequence = popped_++;
  hold.unlock();
  room_.notify_one();
  return true;
}

void FrameQueue::Close() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
  }
  ready_.notify_all();
  room_.notify_all();
}

std::vector<QueuedFrame> FrameQueue::Discard() {
  std::vector<QueuedFrame> dropped;
  {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    for (QueuedFrame& frame : queued_) {
      QueuedFrame left;
      left.number = frame.number;
      left.times = frame.times;
      dropped.push_back(std::move(left));
    }
    queued_.clear();
  }
  ready_.notify_all();
  room_.notify_all();
  return dropped;
}

size_t FrameQueue::Fill() {
  std::lock_guard<std::mutex> hold(lock_);
  return queued_.size() + reserved_;
}

size_t RecordQueueFrames(size_t frameBytes) {
  constexpr size_t kBudget = 128u << 20;
  const size_t frames = frameBytes > 0 ? kBudget / frameBytes : 256;
  return frames < 4 ? 4 : (frames > 256 ? 256 : frames);
}
