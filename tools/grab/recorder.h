// --record: every frame the grab delivers becomes a numbered picture, written on a thread of
// its own. The grab loop only copies the frame into a bounded queue; when the writer falls
// behind and the queue is full, the frame is left out of the recording and counted, so writing
// never turns a grab into a time-out.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frame_queue.h"
#include "image_writer.h"
#include "numbered_name.h"
#include "recording_stats.h"

// Where a finished picture's bytes go; WriteFileWhole unless a test watches the writer.
using PictureSink = std::function<bool(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)>;

class Recorder {
 public:
  // `layout` is the frame's size and sample layout (its pixels are not used).
  Recorder(const NumberedName& name, const FrameImage& layout, size_t queueFrames, PictureSink sink = nullptr);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Checks that the frames fit the picture type, creates the folder if needed, checks that it
  // takes files and starts the writer. False with the reason in `error`.
  bool Start(std::string* error);

  // Grab thread: queues a copy of frame `number` (ascending) or counts it as left out.
  void Offer(const uint8_t* pixels, int64_t number);

  // True once a picture could not be written: the recording is over, later frames are not
  // queued. Safe from any thread.
  bool Stopped() const { return stopped_.load(std::memory_order_acquire); }

  // Writes what is queued (nothing more after a stop), ends the writer and returns the figures.
  RecordingStats Finish();

 private:
  void WriteLoop();

  const NumberedName name_;
  const FrameImage layout_;
  const ImageFormat format_;
  const PictureSink sink_;
  FrameQueue queue_;
  std::thread writer_;
  std::atomic<bool> stopped_{false};  // set by the writer, read by the grab loop
  RecordingStats grabSide_;           // offered, left out, unwritten: the grab thread's only
  RecordingStats writerSide_;         // written, bytes, time, stop: the writer's only until joined
};
