#include "recording/frame_queue.h"

#include <cstring>
#include <new>
#include <utility>

FrameQueue::FrameQueue(size_t frameBytes, size_t capacity) : frameBytes_(frameBytes), capacity_(capacity) {}

FrameQueue::PushResult FrameQueue::Push(const uint8_t* pixels, int64_t number, const FrameTimes& times, bool wait) {
  QueuedFrame frame;
  frame.number = number;
  frame.times = times;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (wait) room_.wait(hold, [this] { return closed_ || queued_.size() + reserved_ < capacity_; });
      if (closed_) return PushResult::kClosed;
      if (queued_.size() + reserved_ >= capacity_) return PushResult::kFull;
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
    std::unique_lock<std::mutex> hold(lock_);
    --reserved_;
    if (closed_) return PushResult::kClosed;
    if (copied) {
      queued_.push_back(std::move(frame));
      hold.unlock();
      ready_.notify_one();
      return PushResult::kQueued;
    }
    // No memory for another buffer: without waiting, or with nothing that could give one back,
    // the frame is refused; otherwise it waits for a buffer to come back and tries again.
    const size_t inMemory = InMemoryLocked();
    if (!wait || inMemory == 0) return PushResult::kNoMemory;
    room_.wait(hold, [&] { return closed_ || InMemoryLocked() < inMemory || !pool_.empty(); });
  }
}

size_t FrameQueue::InMemoryLocked() const { return queued_.size() + reserved_ + held_; }

bool FrameQueue::Pop(QueuedFrame* frame) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!frame->pixels.empty()) {
    pool_.push_back(std::move(frame->pixels));
    frame->pixels.clear();
    --held_;
    hold.unlock();
    room_.notify_all();  // a buffer is back: a push waiting for memory tries again
    hold.lock();
  }
  ready_.wait(hold, [this] { return !queued_.empty() || closed_; });
  if (queued_.empty()) return false;
  *frame = std::move(queued_.front());
  queued_.pop_front();
  ++held_;
  frame->sequence = popped_++;
  hold.unlock();
  room_.notify_all();  // a place in the queue is free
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

RecordMemoryPlan PlanRecordMemory(size_t frameBytes, int processors, bool writersEncode, size_t budgetBytes) {
  RecordMemoryPlan plan;
  const size_t bytes = frameBytes > 0 ? frameBytes : 1;
  const size_t slots = budgetBytes / bytes;  // frames' worth of memory
  // Each writer holds a frame, and its encoded picture when it encodes one: at most a third
  // of the slots go to writers.
  int writers = processors - 1;
  writers = writers < 1 ? 1 : (writers > 16 ? 16 : writers);
  if (static_cast<size_t>(writers) > slots / 3) writers = slots / 3 < 1 ? 1 : static_cast<int>(slots / 3);
  const size_t writerSlots = (writersEncode ? 2 : 1) * static_cast<size_t>(writers);
  const size_t left = slots > writerSlots ? slots - writerSlots : 0;
  // The queue takes the rest, at most 256 frames: its buffers are made only as frames wait,
  // so a recording whose writers keep up holds a few, and one whose writers fall behind for
  // a while has all of it to wait in.
  plan.queueFrames = left < kMostQueuedFrames ? left : kMostQueuedFrames;
  if (plan.queueFrames < 1) plan.queueFrames = 1;
  plan.writers = writers;
  return plan;
}
