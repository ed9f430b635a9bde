#include "recorder.h"

#include <chrono>

#ifdef _WIN32
#include <windows.h>
#endif

#include "whole_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

RecordPlan OneWriter(const NumberedName& name, size_t queueFrames) {
  RecordPlan plan;
  plan.name = name;
  plan.queueFrames = queueFrames;
  return plan;
}

int ProcessorsAllowed() {
#ifdef _WIN32
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    // Each pass clears the lowest set bit, so the loop runs once per allowed processor.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : static_cast<int>(count);
}

}  // namespace

// One processor is left to the grab loop: 8 allowed give 7 writers, 1 still gives one, and the
// upper bound is 16.
int RecordWriterCount() {
  const int writers = ProcessorsAllowed() - 1;
  return writers < 1 ? 1 : (writers > 16 ? 16 : writers);
}

Recorder::Recorder(const RecordPlan& plan, const FrameImage& layout, PictureSink sink)
    : plan_(plan),
      layout_(layout),
      format_(plan.stack.empty() ? ImageFormatFromPath(plan.name.suffix) : ImageFormat::kTiff),
      sink_(sink ? std::move(sink) : PictureSink(WriteFileWhole)),
      queue_(FrameImageBytes(layout), plan.queueFrames) {}

Recorder::Recorder(const NumberedName& name, const FrameImage& layout, size_t queueFrames, PictureSink sink)
    : Recorder(OneWriter(name, queueFrames), layout, std::move(sink)) {}

Recorder::~Recorder() { Finish(); }

// The threads start last, so a return with false leaves none running. For single pictures, the
// message about an unfit format names the file that frame 0 would have had.
bool Recorder::Start(std::string* error) {
  std::string why;
  const std::string first = plan_.stack.empty() ? NumberedPath(plan_.name, 0) : plan_.stack;
  if (!FormatFitsFrame(layout_, format_, &why)) {
    *error = first + ": " + why;
    return false;
  }
  if (!PrepareFolder(NumberedFolder(plan_.name), error)) return false;
  if (!plan_.csv.empty() && !csv_.Create(plan_.csv, error)) return false;
  if (!plan_.stack.empty()) stack_ = std::make_unique<TiffStack>(plan_.stack, plan_.name, layout_, plan_.stackLimit);
  for (int i = 0; i < plan_.writers; ++i) writers_.emplace_back(&Recorder::WriteLoop, this);
  return true;
}

// Touches only grabSide_, without a lock, so one thread alone may call it. writerSide_ belongs to
// the writers and changes under turnLock_.
void Recorder::Offer(const uint8_t* pixels, int64_t number, const FrameTimes& times) {
  ++grabSide_.offered;
  if (Stopped()) {
    NoteUnwritten(number, times, &grabSide_);
  } else if (!queue_.Push(pixels, number, times, plan_.noDrop)) {
    // A stop may have closed the queue meanwhile: that frame is unwritten, not left out.
    if (Stopped()) {
      NoteUnwritten(number, times, &grabSide_);
    } else {
      NoteLeftOut(&grabSide_, number);
      csv_.Add(number, times, "left out");
    }
  }
}

void Recorder::NoteUnwritten(int64_t number, const FrameTimes& times, RecordingStats* side) {
  ++side->unwritten;
  csv_.Add(number, times, "not written");
}

bool Recorder::Store(const FrameImage& image, const std::vector<uint8_t>& bytes, int64_t number, std::string* file,
                     std::string* error) {
  if (stack_) {
    *file = stack_->NextFile();
    return stack_->Append(image, error);
  }
  *file = NumberedPath(plan_.name, number);
  return sink_(*file, bytes, error);
}

void Recorder::WriteLoop() {
  QueuedFrame frame;
  std::vector<uint8_t> bytes;
  while (queue_.Pop(&frame)) {
    FrameImage image = layout_;
    image.pixels = frame.pixels.data();
    std::string error;
    const Clock::time_point encodeStart = Clock::now();
    // A stack page is the frame's own bytes: nothing to encode.
    const bool encoded = stack_ || EncodeImage(image, format_, &bytes, &error);
    const double encodeSeconds = SecondsSince(encodeStart);

    std::unique_lock<std::mutex> hold(turnLock_);
    turn_.wait(hold, [&] { return nextSequence_ == frame.sequence; });
    encodeSeconds_ += encodeSeconds;
    if (Stopped()) {
      NoteUnwritten(frame.number, frame.times, &writerSide_);
    } else {
      const Clock::time_point storeStart = Clock::now();
      std::string file;
      const bool stored = encoded && Store(image, bytes, frame.number, &file, &error);
      storeSeconds_ += SecondsSince(storeStart);
      if (stored) {
        ++writerSide_.written;
        writerSide_.bytesWritten += stack_ ? TiffPageBytes(layout_) : bytes.size();
        csv_.Add(frame.number, frame.times, file);
      } else {
        writerSide_.stopped = true;
        writerSide_.stopReason = error;
        // Stopped before the queue closes: a push it refuses from now on is counted as unwritten.
        stopped_.store(true, std::memory_order_release);
        NoteUnwritten(frame.number, frame.times, &writerSide_);
        for (const QueuedFrame& left : queue_.Discard()) NoteUnwritten(left.number, left.times, &writerSide_);
      }
    }
    ++nextSequence_;
    hold.unlock();
    turn_.notify_all();
  }
}

RecordingStats Recorder::Finish() {
  if (finished_) return result_;
  finished_ = true;
  queue_.Close();
  for (std::thread& writer : writers_) writer.join();
  RecordingStats stats = grabSide_;
  stats.written = writerSide_.written;
  stats.unwritten += writerSide_.unwritten;
  stats.bytesWritten = writerSide_.bytesWritten;
  // Writers encode side by side and store one at a time: the slower of the two stages sets
  // the rate they can keep.
  const double encodePerWriter = writers_.empty() ? 0 : encodeSeconds_ / static_cast<double>(writers_.size());
  stats.busySeconds = encodePerWriter > storeSeconds_ ? encodePerWriter : storeSeconds_;
  stats.writers = plan_.writers;
  stats.stopped = writerSide_.stopped;
  stats.stopReason = writerSide_.stopReason;
  std::string error;
  if (stack_ && !stack_->Close(&error) && !stats.stopped) {
    stats.stopped = true;
    stats.stopReason = error;
  }
  if (!csv_.Close(&error) && !stats.stopped) {
    stats.stopped = true;
    stats.stopReason = error;
  }
  result_ = stats;
  return stats;
}
