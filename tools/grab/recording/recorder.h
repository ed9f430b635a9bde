// --record: every frame the grab delivers becomes a numbered picture, or a page of a TIFF stack,
// written by a pool of writer threads. The grab loop only copies the frame into a bounded queue;
// when the writers fall behind and the queue is full, the frame is left out of the recording
// and counted (or, with no-drop, the grab waits), so writing never turns a grab into a time-out.
// Writers encode and write side by side, each picture under a temporary name, and give the
// pictures their names (or append the stack's pages) one at a time in frame order: a picture
// that cannot be written stops the recording with every earlier frame stored and no later one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/numbered_name.h"
#include "pictures/image_writer.h"
#include "pictures/tiff_pages.h"
#include "recording/frame_queue.h"
#include "recording/record_csv.h"
#include "recording/tiff_stack.h"
#include "stats/recording_stats.h"

// Where a finished picture's bytes go before it is given its name: WritePartFile (PATH.part)
// unless a test watches the writer.
using PictureSink = std::function<bool(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)>;

struct RecordPlan {
  NumberedName name;        // the pictures; for a stack, the files after the first
  std::string stack;        // a TIFF stack's first file; empty for pictures
  std::string csv;          // the CSV of every frame; empty for none
  size_t queueFrames = 16;  // frames the queue holds
  int writers = 1;          // writer threads
  bool noDrop = false;      // a full queue makes Offer wait instead of leaving the frame out
  uint64_t stackLimit = kTiffLimitBytes;  // the most one stack file holds
  bool csvLater = false;    // the CSV is created by OpenCsv, not Start (an earlier run's is still there)
};

// Writer threads for this machine: one per processor the process may run on, less one for the
// grab loop; at least 1, at most 16.
int RecordWriterCount();
// The processors the process may run on.
int RecordProcessors();
// What a recording may hold in memory in this process: kRecordMemoryBytesLargeAddressSpace
// when it has 3 GB of address space or more, else kRecordMemoryBytes.
size_t RecordMemoryBudget();

class Recorder {
 public:
  // `layout` is the frame's size and sample layout (its pixels are not used).
  Recorder(const RecordPlan& plan, const FrameImage& layout, PictureSink sink = nullptr);
  // One writer and no CSV: pictures under `name`.
  Recorder(const NumberedName& name, const FrameImage& layout, size_t queueFrames, PictureSink sink = nullptr);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Checks that the frames fit the picture type, creates the folder if needed, checks that it
  // takes files, creates the CSV (unless the plan says later) and starts the writers. False
  // with the reason in `error`.
  bool Start(std::string* error);
  // Creates the CSV of a plan that put it off: before the first Offer. False with the reason.
  bool OpenCsv(std::string* error);
  // Stops the recording for `reason` (said in the summary), as a picture that cannot be written
  // does. Grab thread.
  void StopWith(const std::string& reason);

  // Grab thread: queues a copy of frame `number` (ascending, from 0, none skipped) or counts it
  // as left out.
  void Offer(const uint8_t* pixels, int64_t number, const FrameTimes& times = FrameTimes());

  // True once a picture could not be written: the recording is over, later frames are not
  // queued. Safe from any thread.
  bool Stopped() const { return stopped_.load(std::memory_order_acquire); }

  // Writes what is queued (nothing more after a stop), ends the writers and returns the figures.
  RecordingStats Finish();

  int writers() const { return plan_.writers; }

  // For the status line, from the grab thread: pictures written so far, frames left out, and
  // the queue's fill.
  int64_t WrittenSoFar() const { return writtenSoFar_.load(std::memory_order_relaxed); }
  int64_t LeftOutSoFar() const { return grabSide_.leftOut; }
  size_t QueueFill() { return queue_.Fill(); }
  size_t QueueCapacity() const { return queue_.capacity(); }

 private:
  void WriteLoop();
  void NoteUnwritten(int64_t number, const FrameTimes& times, RecordingStats* side);

  const RecordPlan plan_;
  const FrameImage layout_;
  const ImageFormat format_;
  const PictureSink sink_;
  FrameQueue queue_;
  RecordCsv csv_;
  bool csvOpen_ = false;
  std::unique_ptr<TiffStack> stack_;
  std::vector<std::thread> writers_;
  std::atomic<bool> stopped_{false};  // set by a writer, read by the grab loop
  std::atomic<int64_t> writtenSoFar_{0};  // writers add, the status line reads
  RecordingStats grabSide_;           // offered, left out, unwritten: the grab thread's only

  std::mutex turnLock_;               // the store step, one writer at a time in frame order
  std::condition_variable turn_;
  int64_t nextSequence_ = 0;          // turnLock_: the queue sequence whose turn it is
  RecordingStats writerSide_;         // turnLock_: written, bytes, time, stop
  int busyWriters_ = 0;               // turnLock_: writers between taking a frame and its turn's end
  std::chrono::steady_clock::time_point busySince_;  // turnLock_: when busyWriters_ left 0
  double busySeconds_ = 0;            // turnLock_: time at least one writer was busy
  bool finished_ = false;             // grab thread, as result_
  RecordingStats result_;
};
