/*
 * Takes frames from one grab thread, has a pool of threads encode and write them side by side, and
 * stores the results in frame order. Offer pushes into the queue; WriteLoop pops a frame, prepares
 * it, then waits under turnLock_ for its sequence number before storing, counting and logging it.
 * The first failure sets stopped_, after which remaining frames are only noted as unwritten. Start
 * comes before Offer, and Finish, which the destructor also calls, joins the threads before
 * merging the grab side's and writer side's figures.
 */
#include "recording/recorder.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "files/whole_file.h"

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
    // Each pass clears the lowest set bit, so the loop runs once per allowed processor: the mask
    // 1011 in binary counts 3.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  // The standard lets hardware_concurrency return 0 when the number is unknown.
  return count == 0 ? 1 : static_cast<int>(count);
}

}  // namespace

int RecordWriterCount() {
  const int writers = ProcessorsAllowed() - 1;
  return writers < 1 ? 1 : (writers > 16 ? 16 : writers);
}

int RecordProcessors() { return ProcessorsAllowed(); }

size_t RecordMemoryBudget() {
#ifdef _WIN32
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  // ullTotalVirtual is the size of this process's address space, not of the installed memory, so a
  // 32-bit process limited to 2 GB gets the smaller budget.
  if (GlobalMemoryStatusEx(&status) && status.ullTotalVirtual >= (3ull << 30)) return kRecordMemoryBytesLargeAddressSpace;
#endif
  return kRecordMemoryBytes;
}

Recorder::Recorder(const RecordPlan& plan, const FrameImage& layout, PictureSink sink)
    : plan_(plan),
      layout_(layout),
      format_(plan.stack.empty() ? ImageFormatFromPath(plan.name.suffix) : ImageFormat::kTiff),
      sink_(sink ? std::move(sink) : PictureSink(WritePartFile)),
      queue_(FrameImageBytes(layout), plan.queueFrames) {}

Recorder::Recorder(const NumberedName& name, const FrameImage& layout, size_t queueFrames, PictureSink sink)
    : Recorder(OneWriter(name, queueFrames), layout, std::move(sink)) {}

Recorder::~Recorder() { Finish(); }

bool Recorder::Start(std::string* error) {
  std::string why;
  const std::string first = plan_.stack.empty() ? NumberedPath(plan_.name, 0) : plan_.stack;
  if (!FormatFitsFrame(layout_, format_, &why)) {
    *error = first + ": " + why;
    return false;
  }
  if (!PrepareFolder(NumberedFolder(plan_.name), error)) return false;
  // Found now rather than when the first page is due, after grabbing.
  if (std::error_code why; !plan_.stack.empty() && std::filesystem::is_directory(plan_.stack, why)) {
    *error = plan_.stack + " is a folder: name the stack's file (" + plan_.stack + "\\run.tif)";
    return false;
  }
  if (!plan_.csvLater && !OpenCsv(error)) return false;
  if (!plan_.stack.empty()) stack_ = std::make_unique<TiffStack>(plan_.stack, plan_.name, layout_, plan_.stackLimit);
  // The threads start last: a failure above returns with no writer running, and WriteLoop reads
  // stack_ without a lock, so it must be set by now.
  for (int i = 0; i < plan_.writers; ++i) writers_.emplace_back(&Recorder::WriteLoop, this);
  return true;
}

bool Recorder::OpenCsv(std::string* error) {
  // A repeated call does not create the file again. With no CSV in the plan csv_ stays unopened,
  // and RecordCsv then drops its lines instead of failing.
  if (csvOpen_ || plan_.csv.empty()) return true;
  csvOpen_ = csv_.Create(plan_.csv, error);
  return csvOpen_;
}

// The first reason stands, whether it came from here or from a writer. The queue is left open: the
// writers go on popping and note what they take as unwritten.
void Recorder::StopWith(const std::string& reason) {
  std::lock_guard<std::mutex> hold(turnLock_);
  if (writerSide_.stopped) return;
  writerSide_.stopped = true;
  writerSide_.stopReason = reason;
  stopped_.store(true, std::memory_order_release);
}

void Recorder::Offer(const uint8_t* pixels, int64_t number, const FrameTimes& times) {
  ++grabSide_.offered;
  if (Stopped()) {
    NoteUnwritten(number, times, &grabSide_);
  } else if (const FrameQueue::PushResult pushed = queue_.Push(pixels, number, times, plan_.noDrop);
             pushed != FrameQueue::PushResult::kQueued) {
    // A stop may have closed the queue meanwhile: that frame is unwritten, not left out.
    if (Stopped() || pushed == FrameQueue::PushResult::kClosed) {
      NoteUnwritten(number, times, &grabSide_);
    } else {
      NoteLeftOut(&grabSide_, number);
      const bool memory = pushed == FrameQueue::PushResult::kNoMemory;
      if (memory) ++grabSide_.leftOutNoMemory;
      csv_.Add(number, times, memory ? "left out (no memory)" : "left out");
    }
  }
}

// The caller picks the side it owns: the grab thread counts in grabSide_ without a lock, a writer
// in writerSide_ with turnLock_ held. Finish adds the two.
void Recorder::NoteUnwritten(int64_t number, const FrameTimes& times, RecordingStats* side) {
  ++side->unwritten;
  csv_.Add(number, times, "not written");
}

void Recorder::WriteLoop() {
  QueuedFrame frame;
  std::vector<uint8_t> bytes;
  while (queue_.Pop(&frame)) {
    {
      std::lock_guard<std::mutex> busy(turnLock_);
      // Time is measured from the first busy writer to the last, not summed per writer: one busy
      // from 0 to 2 s and another from 1 to 3 s make 3 s, not 4.
      if (busyWriters_++ == 0) busySince_ = Clock::now();
    }
    FrameImage image = layout_;
    // Borrowed from frame, so it is valid only until the next Pop swaps that buffer away.
    image.pixels = frame.pixels.data();
    const std::string path = stack_ ? std::string() : NumberedPath(plan_.name, frame.number);
    std::string error;
    // A stack page is written at its place and a picture encoded and written under its
    // temporary name here, side by side with the other writers; both are named (linked into
    // the stack, renamed) in turn below.
    const bool prepared =
        stack_ ? !Stopped() && stack_->WritePage(frame.sequence, image, &error)
               : EncodeImage(image, format_, &bytes, &error) && !Stopped() && sink_(path, bytes, &error);

    std::unique_lock<std::mutex> hold(turnLock_);
    // A popped frame has to pass its turn and advance nextSequence_ even when it failed, or the
    // writers behind it would wait forever.
    turn_.wait(hold, [&] { return nextSequence_ == frame.sequence; });
    // The stop may have come while this writer prepared its frame or waited. A picture's temporary
    // file is removed; a stack page simply stays unlinked, and the stack's Close cuts it off.
    if (Stopped()) {
      if (!stack_) DiscardPartFile(path);
      NoteUnwritten(frame.number, frame.times, &writerSide_);
    } else {
      std::string file = stack_ ? stack_->FileOf(frame.sequence) : path;
      const bool stored =
          prepared && (stack_ ? stack_->LinkPage(frame.sequence, &error) : CommitPartFile(path, &error));
      if (stored) {
        ++writerSide_.written;
        writtenSoFar_.fetch_add(1, std::memory_order_relaxed);
        writerSide_.bytesWritten += stack_ ? TiffPageBytes(layout_) : bytes.size();
        csv_.Add(frame.number, frame.times, file);
      } else {
        writerSide_.stopped = true;
        writerSide_.stopReason = error;
        // Stopped before the queue closes: a push it refuses from now on is counted as unwritten.
        stopped_.store(true, std::memory_order_release);
        NoteUnwritten(frame.number, frame.times, &writerSide_);
        // These frames were never popped, so no writer will account for them; they are noted here
        // to give the CSV a line for each.
        for (const QueuedFrame& left : queue_.Discard()) NoteUnwritten(left.number, left.times, &writerSide_);
      }
    }
    ++nextSequence_;
    if (--busyWriters_ == 0) busySeconds_ += SecondsSince(busySince_);
    hold.unlock();
    // The writer whose turn is next may be any of those waiting, so waking just one could wake the
    // wrong one and stall the rest.
    turn_.notify_all();
  }
}

RecordingStats Recorder::Finish() {
  // The destructor's call after an explicit Finish ends here, with nothing closed or joined twice.
  if (finished_) return result_;
  finished_ = true;
  queue_.Close();
  // Closing the queue lets the writers drain it and leave their loops. Once they are joined, the
  // turnLock_ fields can be read without the lock.
  for (std::thread& writer : writers_) writer.join();
  RecordingStats stats = grabSide_;
  stats.written = writerSide_.written;
  stats.unwritten += writerSide_.unwritten;
  stats.bytesWritten = writerSide_.bytesWritten;
  stats.busySeconds = busySeconds_;
  stats.writers = plan_.writers;
  stats.stopped = writerSide_.stopped;
  stats.stopReason = writerSide_.stopReason;
  std::string error;
  // Close runs even after a stop, to cut the stack to its linked pages; its error is reported only
  // when no earlier reason exists.
  if (stack_ && !stack_->Close(&error) && !stats.stopped) {
    stats.stopped = true;
    stats.stopReason = error;
  }
  if (stack_) {
    stats.stack = true;
    stats.stackPages = stack_->pages();
    stats.stackFiles = stack_->files();
    stats.stackRemoved = stack_->removed();
  }
  if (!csv_.Close(&error) && !stats.stopped) {
    stats.stopped = true;
    stats.stopReason = error;
  }
  result_ = stats;
  return stats;
}
