// What the grab loop hands the live window: the newest frame and the counts for its title.
// The grab loop publishes every frame; the window takes only the newest when it draws, so a
// window that falls behind drops frames from the view, never from the counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// Frames per second over the last second, from the times frames arrived.
class RateWindow {
 public:
  void Add(double nowMs);
  // 0 when no frame came in the last second; otherwise the frames between the first and the
  // last of that second over the time between them (1 for a lone frame).
  double PerSecond(double nowMs);

 private:
  void Forget(double nowMs);
  std::deque<double> times_;  // arrival times within the last second, oldest first
};

// What the recording beside the window has done, as the grab thread last saw it.
struct LiveRecording {
  bool on = false;       // the run records (--record)
  bool stopped = false;  // a picture could not be written: nothing more is recorded
  int64_t written = 0;   // pictures (or stack pages) written
  int64_t leftOut = 0;   // frames left out of the recording
  bool operator==(const LiveRecording&) const = default;
};

struct LiveCounts {
  int64_t delivered = 0;
  int64_t timeOuts = 0;
  double perSecond = 0;
  LiveRecording recording;
};

class FrameSlot {
 public:
  explicit FrameSlot(size_t frameBytes);

  // Grab thread: frame `number` (from 0) arrived at `nowMs`.
  void Publish(const uint8_t* pixels, int64_t number, double nowMs);
  // Grab thread: a grab ended without a frame.
  void NoteTimeOut();
  // Grab thread: where the recording stands (once before the first frame, then after each).
  void NoteRecording(const LiveRecording& recording);

  // Window thread: swaps the newest frame into `shown` when one came since the last call.
  bool TakeNewest(std::vector<uint8_t>* shown, int64_t* number);
  LiveCounts Counts(double nowMs);

 private:
  std::vector<uint8_t> spare_;  // the grab thread's: filled outside the lock, then swapped in
  std::mutex lock_;
  std::vector<uint8_t> newest_;  // under lock_
  int64_t newestNumber_ = -1;    // under lock_
  bool fresh_ = false;           // under lock_: newest_ not taken yet
  LiveCounts counts_;            // under lock_
  RateWindow rate_;              // under lock_
};
