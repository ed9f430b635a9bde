#include "recorder.h"

#include <chrono>

#include "whole_file.h"

Recorder::Recorder(const NumberedName& name, const FrameImage& layout, size_t queueFrames, PictureSink sink)
    : name_(name),
      layout_(layout),
      format_(ImageFormatFromPath(name.suffix)),
      sink_(sink ? std::move(sink) : PictureSink(WriteFileWhole)),
      queue_(FrameImageBytes(layout), queueFrames) {}

Recorder::~Recorder() { Finish(); }

bool Recorder::Start(std::string* error) {
  std::string why;
  if (!FormatFitsFrame(layout_, format_, &why)) {
    *error = NumberedPath(name_, 0) + ": " + why;
    return false;
  }
  if (!PrepareFolder(NumberedFolder(name_), error)) return false;
  writer_ = std::thread(&Recorder::WriteLoop, this);
  return true;
}

void Recorder::Offer(const uint8_t* pixels, int64_t number) {
  ++grabSide_.offered;
  if (Stopped()) {
    ++grabSide_.unwritten;
  } else if (!queue_.Push(pixels, number)) {
    // A stop may have closed the queue meanwhile: that frame is unwritten, not left out.
    if (Stopped()) {
      ++grabSide_.unwritten;
    } else {
      NoteLeftOut(&grabSide_, number);
    }
  }
}

void Recorder::WriteLoop() {
  using Clock = std::chrono::steady_clock;
  QueuedFrame frame;
  std::vector<uint8_t> bytes;
  while (queue_.Pop(&frame)) {
    const Clock::time_point start = Clock::now();
    FrameImage image = layout_;
    image.pixels = frame.pixels.data();
    const std::string path = NumberedPath(name_, frame.number);
    std::string error;
    const bool done = EncodeImage(image, format_, &bytes, &error) && sink_(path, bytes, &error);
    writerSide_.busySeconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (!done) {
      writerSide_.stopped = true;
      writerSide_.stopReason = error;
      // Stopped before the queue closes: a push it refuses from now on is counted as unwritten.
      stopped_.store(true, std::memory_order_release);
      writerSide_.unwritten = 1 + static_cast<int64_t>(queue_.Discard());
      return;
    }
    ++writerSide_.written;
    writerSide_.bytesWritten += bytes.size();
  }
}

RecordingStats Recorder::Finish() {
  queue_.Close();
  if (writer_.joinable()) writer_.join();
  RecordingStats stats = grabSide_;
  stats.written = writerSide_.written;
  stats.unwritten += writerSide_.unwritten;
  stats.bytesWritten = writerSide_.bytesWritten;
  stats.busySeconds = writerSide_.busySeconds;
  stats.stopped = writerSide_.stopped;
  stats.stopReason = writerSide_.stopReason;
  return stats;
}
