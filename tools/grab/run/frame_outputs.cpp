/*
 * Feeds each delivered frame to an optional live window and an optional recorder, then turns their
 * outcome into printed lines and an exit code. A null `live_` or `recorder_` means that output is
 * not running, and the methods skip it. CheckEarlierRun has to come before Start, which reads
 * `earlier_` to decide when the CSV is opened. The first Deliver clears the old files away, and
 * Finish fills the results that the summary, the printed lines and ExitCode read.
 */
#include "run/frame_outputs.h"

#include <cstdio>
#include <new>

#include "cli/exit_codes.h"
#include "recording/earlier_run.h"

namespace {

// An empty `plan.stack` means one file per picture; only TIFF sets it, to the whole --record name.
// The CSV's name and the memory plan both depend on it, so it is set first.
RecordPlan PlanOf(const GrabOptions& options, const FrameImage& layout) {
  RecordPlan plan;
  plan.name = options.recordName;
  if (options.recordFormat == ImageFormat::kTiff) plan.stack = options.record;
  plan.csv = RecordCsvName(options.recordName.prefix, plan.stack);
  const RecordMemoryPlan memory = PlanRecordMemory(FrameImageBytes(layout), RecordProcessors(), plan.stack.empty(), RecordMemoryBudget());
  plan.queueFrames = memory.queueFrames;
  plan.writers = memory.writers;
  plan.noDrop = options.noDrop;
  return plan;
}

}  // namespace

bool FrameOutputs::CheckEarlierRun(const GrabOptions& options, int* code) {
  if (options.record.empty()) return true;
  // Derived the same way as in PlanOf: if the two differed, the check would look for other names
  // than the recording writes.
  const std::string stack = options.recordFormat == ImageFormat::kTiff ? options.record : std::string();
  const std::vector<std::string> earlier =
      FilesOfEarlierRun(options.recordName, stack, RecordCsvName(options.recordName.prefix, stack));
  if (earlier.empty()) return true;
  if (!options.overwrite) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "vorquill-grab: --record %s: %s is there already (%zu file%s of an earlier run); nothing was "
                 "grabbed.\n  Give another name, or add --overwrite to remove them once the first frame is grabbed\n",
                 options.record.c_str(), earlier.front().c_str(), earlier.size(), earlier.size() == 1 ? "" : "s");
    *code = kExitWriteFailed;
    return false;
  }
  earlier_ = earlier;
  return true;
}

// The first frame is in hand: the earlier run's files make way for this one's.
bool FrameOutputs::ReplaceEarlierRun() {
  // A failure is handed to the recorder with StopWith, since Deliver ignores the result;
  // ShouldStop then sees it through Stopped.
  std::string error;
  if (!earlier_.empty()) {
    if (!RemoveFiles(earlier_, &error)) {
      recorder_->StopWith("--overwrite: " + error + "; the earlier run's other files are as they were");
      return false;
    }
    std::printf("Removed   %zu file%s of an earlier run (--overwrite), the first frame grabbed\n", earlier_.size(),
                earlier_.size() == 1 ? "" : "s");
    std::fflush(stdout);
    earlier_.clear();
  }
  if (!recorder_->OpenCsv(&error)) {
    recorder_->StopWith(error);
    return false;
  }
  return true;
}

bool FrameOutputs::Start(const GrabOptions& options, const FrameImage& layout, int* code) {
  std::string error;
  if (!options.record.empty()) {
    pattern_ = options.record;
    RecordPlan plan = PlanOf(options, layout);
    // With old files still to be removed, the CSV waits for ReplaceEarlierRun, so a run that gets
    // no frame leaves the earlier one alone.
    plan.csvLater = !earlier_.empty();
    csvName_ = plan.csv;
    recorder_ = std::make_unique<Recorder>(plan, layout);
    if (!recorder_->Start(&error)) {
      std::fflush(stdout);
      std::fprintf(stderr, "vorquill-grab: --record %s: %s\n", options.record.c_str(), error.c_str());
      recorder_.reset();
      *code = kExitRecordingStopped;
      return false;
    }
  }
  if (options.live) {
    // A failed allocation leaves `live_` null with `error` set, so it takes the same exit below as
    // a window that does not start.
    try {
      live_ = std::make_unique<LiveView>(layout, NumberedBeside(options.out),
                                         options.rangeFixed ? std::optional(options.range) : std::nullopt,
                                         recorder_ != nullptr);
    } catch (const std::bad_alloc&) {
      error = "no memory for the live window's frame buffers";
    }
    if (!live_ || !live_->Start(&error)) {
      std::fflush(stdout);
      std::fprintf(stderr, "vorquill-grab: %s\n", error.c_str());
      live_.reset();
      // The recorder was started above, so it is finished before the run is given up.
      if (recorder_) recorder_->Finish();
      *code = kExitFailure;
      return false;
    }
    NoteRecording();
  }
  return true;
}

void FrameOutputs::NoteRecording() {
  if (!live_ || !recorder_) return;
  LiveRecording recording;
  recording.stopped = recorder_->Stopped();
  recording.written = recorder_->WrittenSoFar();
  recording.leftOut = recorder_->LeftOutSoFar();
  live_->slot().NoteRecording(recording);
}

void FrameOutputs::Deliver(const uint8_t* pixels, int64_t number, double nowMs, const FrameTimes& times) {
  if (live_) live_->slot().Publish(pixels, number, nowMs);
  // The old files go before the first Offer: they may bear the same names as the new pictures, and
  // a later removal would delete those. The flag is set first, so this is tried once only.
  if (recorder_ && !firstFrameSeen_) {
    firstFrameSeen_ = true;
    ReplaceEarlierRun();
  }
  if (recorder_) recorder_->Offer(pixels, number, times);
  NoteRecording();
}

void FrameOutputs::NoteTimeOut() {
  if (live_) live_->slot().NoteTimeOut();
  // Writers can go on emptying the queue while no frame comes, so the window's counts are
  // refreshed here too.
  NoteRecording();
}

bool FrameOutputs::ShouldStop() {
  if (live_ && live_->Closed()) return true;
  if (!recorder_ || !recorder_->Stopped()) return false;
  if (!live_) return true;
  // With the window open the view goes on; the status bar says why the files stopped.
  if (!stopShown_) {
    live_->ShowMessage("The recording stopped: a picture could not be written");
    stopShown_ = true;
  }
  return false;
}

std::string FrameOutputs::ProgressText() {
  if (!recorder_) return std::string();
  char text[128];
  // The fixed text takes 30 characters and four counts at most 20 each, so 110 and the terminator
  // fit in 128.
  std::snprintf(text, sizeof text, "  written %lld  left out %lld  queue %zu/%zu",
                static_cast<long long>(recorder_->WrittenSoFar()), static_cast<long long>(recorder_->LeftOutSoFar()),
                recorder_->QueueFill(), recorder_->QueueCapacity());
  return text;
}

void FrameOutputs::Finish() {
  // Read before Close, so it tells of a close that came before this call and not of the one made
  // here.
  endedByUser_ = live_ && live_->Closed();
  if (live_) saved_ = live_->Close();
  if (recorder_) recording_ = recorder_->Finish();
}

std::string FrameOutputs::SummaryLines() const {
  if (!recorder_) return std::string();
  char line[512];
  std::snprintf(line, sizeof line, "  %-16s  %s\n", "frame times", csvName_.c_str());
  return FormatRecordingSummary(recording_, pattern_) + line;
}

void FrameOutputs::PrintResults() const {
  for (const std::string& line : saved_) std::printf("Saved     %s\n", line.c_str());
  if (!recorder_) return;
  std::fflush(stdout);
  if (recording_.stopped) {
    if (recording_.stack) {
      std::fprintf(stderr,
                   "vorquill-grab: the recording stopped: %s\n"
                   "  the stack holds the %lld pages written before, each whole%s%s\n",
                   recording_.stopReason.c_str(), static_cast<long long>(recording_.stackPages),
                   recording_.stackRemoved.empty() ? "" : "; removed ", recording_.stackRemoved.c_str());
    } else {
      std::fprintf(stderr,
                   "vorquill-grab: the recording stopped: %s\n"
                   "  the %lld pictures written before are complete\n",
                   recording_.stopReason.c_str(), static_cast<long long>(recording_.written));
    }
  } else if (recording_.leftOut > 0) {
    // With 5 frames left out, 5 for lack of memory names memory alone, 2 names both causes, and 0
    // names the writers.
    std::fprintf(stderr, "vorquill-grab: %lld frames were left out of the recording: %s\n",
                 static_cast<long long>(recording_.leftOut),
                 recording_.leftOutNoMemory == recording_.leftOut ? "no memory for a copy"
                 : recording_.leftOutNoMemory > 0                ? "the writers fell behind, or no memory for a copy"
                                                                 : "the writers fell behind");
  }
}

int FrameOutputs::ExitCode(int code) const {
  if (!recorder_) return code;
  if (recording_.stopped) return kExitRecordingStopped;
  // Left-out frames replace only success or time-outs; any other failure code is kept, as it says
  // more about the run.
  if (recording_.leftOut > 0 && (code == kExitSuccess || code == kExitTimeOuts)) return kExitFramesLeftOut;
  return code;
}
