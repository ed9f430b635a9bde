/*
 * Passes frames between two threads by swapping equal buffers, so the one full copy, in Publish,
 * is made before the lock is taken. A frame not taken in time returns to spare_ at the next
 * Publish and is overwritten after that, yet still counts as delivered. The rate is worked out
 * from arrival times when asked for, so it falls to 0 once frames stop.
 */
#include "live/frame_slot.h"

#include <cstring>
#include <utility>

namespace {
constexpr double kRateSpanMs = 1000;
}

void RateWindow::Forget(double nowMs) {
  while (!times_.empty() && times_.front() <= nowMs - kRateSpanMs) times_.pop_front();
}

void RateWindow::Add(double nowMs) {
  times_.push_back(nowMs);
  Forget(nowMs);
}

double RateWindow::PerSecond(double nowMs) {
  Forget(nowMs);
  if (times_.empty()) return 0;
  const double span = times_.back() - times_.front();
  // Arrivals at 0, 250 and 500 ms are two gaps in 500 ms, so 4 per second. Equal times leave no
  // span to divide by and give their count.
  if (times_.size() < 2 || span <= 0) return static_cast<double>(times_.size());
  return static_cast<double>(times_.size() - 1) * 1000.0 / span;
}

FrameSlot::FrameSlot(size_t frameBytes) : spare_(frameBytes), newest_(frameBytes) {}

void FrameSlot::Publish(const uint8_t* pixels, int64_t number, double nowMs) {
  std::memcpy(spare_.data(), pixels, spare_.size());
  std::lock_guard<std::mutex> hold(lock_);
  std::swap(spare_, newest_);
  newestNumber_ = number;
  fresh_ = true;
  ++counts_.delivered;
  rate_.Add(nowMs);
}

void FrameSlot::NoteTimeOut() {
  std::lock_guard<std::mutex> hold(lock_);
  ++counts_.timeOuts;
}

void FrameSlot::NoteRecording(const LiveRecording& recording) {
  std::lock_guard<std::mutex> hold(lock_);
  counts_.recording = recording;
  counts_.recording.on = true;
}

bool FrameSlot::TakeNewest(std::vector<uint8_t>* shown, int64_t* number) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!fresh_) return false;
  if (shown->size() != newest_.size()) shown->resize(newest_.size());
  // The caller's old buffer becomes newest_ and holds an outdated frame until the next Publish, so
  // fresh_ must be cleared with the swap.
  std::swap(*shown, newest_);
  *number = newestNumber_;
  fresh_ = false;
  return true;
}

LiveCounts FrameSlot::Counts(double nowMs) {
  std::lock_guard<std::mutex> hold(lock_);
  LiveCounts counts = counts_;
  counts.perSecond = rate_.PerSecond(nowMs);
  return counts;
}
