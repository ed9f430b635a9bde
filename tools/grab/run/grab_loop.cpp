#include "run/grab_loop.h"

#include <windows.h>

#include <cstring>

#include "stats/clock_ms.h"
#include "run/console_stop.h"
#include "stats/second_stats.h"
#include "cli/status_line.h"
#include "vorquill.h"

namespace {

constexpr double kAsyncWaitMs = 1000;  // an asynchronous grab still busy after this counts as a time-out
// Until this long before a grab is expected to end, the wait sleeps; from there on it yields.
constexpr double kYieldBeforeEndMs = 3;
// What a busy machine may hold the grab thread up by between two of its steps.
constexpr double kStallMarginMs = 2;
// A grab the board never reported running is read again until a new frame is there: first
// after 1 ms, each pause twice the one before, up to this.
constexpr double kLongestRereadPauseMs = 64;

class GrabLoop {
 public:
  GrabLoop(const DriverExports& driver, const GrabOptions& options, size_t frameBytes, std::vector<uint8_t>* last,
           GrabStats* stats, FrameOutputs* outputs, std::FILE* perSecond)
      : driver_(driver),
        options_(options),
        last_(last),
        stats_(stats),
        outputs_(outputs),
        perSecond_(perSecond),
        status_(StartStatusLine(options.quiet || perSecond == stdout)) {
    spare_.resize(frameBytes);
    stats_->asked = options.frames;
    stats_->pipelined = options.method == GrabMethod::kPipelined;
    pipelined_ = stats_->pipelined;
  }

  void Run() {
    if (perSecond_ != nullptr) std::fputs(SecondStats::Header(), perSecond_);
    runStart_ = NowMs();
    while (true) {
      if (!inFlight_ && !StartGrab()) break;
      bool timedOut = false;
      double grabMs = 0;
      if (options_.method == GrabMethod::kSnapshot) {
        driver_.Snapshot();
        timedOut = driver_.DeviceError() == VQ_ERROR_SNAPSHOT_TIMEOUT;
        grabMs = NowMs() - grabStart_;
        inFlight_ = false;
      } else {
        timedOut = !WaitForGrabEnd();
        grabMs = NowMs() - grabStart_;
        inFlight_ = false;
      }
      if (timedOut) {
        CountTimeOut(grabMs, false);
        continue;
      }
      // A snapshot that ended in time had its frame's signal. An asynchronous grab's end is
      // the board's word only when ASyncStatus reported the grab running first: a board that
      // stopped answering (or never started the grab) reads as idle at once.
      const bool answered = options_.method == GrabMethod::kSnapshot || answered_;
      if (!answered) {
        ReadUnanswered(grabMs);
        continue;
      }
      // The next grab starts now, before this frame is read, when a read and its hand-off fit
      // well inside half a grab; otherwise this frame is read first.
      bool next = false;
      if (pipelined_ && PipelineFits()) {
        next = StartGrab();
        // Asked at once, while the board is sure to be busy with it.
        if (next && driver_.ASyncStatus() == VQ_ASYNC_GRABBING) answered_ = true;
      } else if (pipelined_ && handOffMs_ >= 0) {
        ++stats_->tooShortForPipeline;
      }
      ReadAndHandOn(grabMs, next);
    }
    Finish();
  }

 private:
  // False when the run is over: enough grabs, the time is up, or the user or an output asked.
  bool Wanted() {
    if (options_.frames > 0 && stats_->requested >= options_.frames) return false;
    if (StopRequested()) {
      if (!stats_->stoppedByUser) {
        stats_->stoppedByUser = true;
        stats_->stopEvent = StopEventName();
      }
      return false;
    }
    if (options_.durationSeconds > 0 && NowMs() - runStart_ >= options_.durationSeconds * 1000) return false;
    return !outputs_->ShouldStop();
  }

  bool StartGrab() {
    if (!Wanted()) return false;
    ++stats_->requested;
    grabStart_ = NowMs();
    if (options_.method != GrabMethod::kSnapshot) driver_.ASyncCapture();
    answered_ = false;
    inFlight_ = true;
    return true;
  }

  // Polls ASyncStatus until the grab ends; false (after ASyncAbort) when it is still busy
  // after kAsyncWaitMs. Sleeps while the end is far, judged by the last grab's length, and
  // yields near it, so the next grab starts within microseconds of this one's end.
  bool WaitForGrabEnd() {
    while (driver_.ASyncStatus() == VQ_ASYNC_GRABBING) {
      answered_ = true;
      const double elapsed = NowMs() - grabStart_;
      if (elapsed >= kAsyncWaitMs) {
        driver_.ASyncAbort();
        return false;
      }
      if (elapsed < lastGrabMs_ - kYieldBeforeEndMs) {
        Sleep(1);
      } else {
        SwitchToThread();
      }
    }
    return true;
  }

  // A stall of the grab thread up to kStallMarginMs between the next grab's start and the
  // read must not let the next frame come first.
  bool PipelineFits() const { return handOffMs_ >= 0 && handOffMs_ + kStallMarginMs < shortestGrabMs_ / 2; }

  void ReadAndHandOn(double grabMs, bool nextRunning) {
    ReadAndHandOnTimed(grabMs, nextRunning);
    handOffMs_ = NowMs() - lastReadStart_;
  }

  void ReadAndHandOnTimed(double grabMs, bool nextRunning) {
    const double readStart = NowMs();
    lastReadStart_ = readStart;
    int32_t bytes = driver_.ReadFrame(last_->data());
    double readEnd = NowMs();
    lastGrabMs_ = grabMs;
    NoteShortest(grabMs);
    if (bytes <= 0) {
      ++stats_->emptyReads;
      Note(grabMs, 0, false);
      return;
    }
    if (nextRunning) {
      ++stats_->pipelinedReads;
      // The next frame's signal may replace the current frame before the board reports that
      // grab's end. The read is this frame only if the next grab still runs after it and the
      // read ended sooner after the next grab's start than half the shortest grab of the run.
      const bool running = driver_.ASyncStatus() == VQ_ASYNC_GRABBING;
      if (running) answered_ = true;
      const bool soon = readEnd - grabStart_ < shortestGrabMs_ / 2;
      if (!running || !soon) {
        ++stats_->settledReads;
        // A second read once the next grab has ended, with none in flight, holds the next
        // frame; bytes equal to it mean the first read held it too, and this frame was never
        // read.
        const bool ended = !running || WaitForGrabEnd();
        inFlight_ = false;
        const double nextMs = NowMs() - grabStart_;
        if (!ended) {
          HandOn(last_->data(), bytes, readEnd - readStart, readEnd, grabMs);  // the next frame never came
          KeepDelivered(bytes);
          CountTimeOut(nextMs, false);
          return;
        }
        const int32_t again = driver_.ReadFrame(spare_.data());
        const double againEnd = NowMs();
        const bool same = again == bytes && std::memcmp(spare_.data(), last_->data(), static_cast<size_t>(bytes)) == 0;
        if (same && !answered_) {
          // The board never reported the next grab running, and no new frame came: the first
          // read held this frame, and the next grab waits for a frame of its own.
          HandOn(last_->data(), bytes, readEnd - readStart, readEnd, grabMs);
          KeepDelivered(bytes);
          ReadUnanswered(nextMs);
          return;
        }
        NoteShortest(nextMs);
        if (again == bytes && !same) {
          HandOn(last_->data(), bytes, readEnd - readStart, readEnd, grabMs);
        } else {
          ++stats_->unnamedReads;
          Note(grabMs, 0, false);
        }
        if (again > 0) {
          std::memcpy(last_->data(), spare_.data(), static_cast<size_t>(again));
          lastInSpare_ = false;
          earlierBytes_ = again;  // the frame delivered last, in both buffers
          haveEarlier_ = true;
          HandOn(last_->data(), again, againEnd - readEnd, againEnd, nextMs);
        } else {
          ++stats_->emptyReads;
          Note(nextMs, 0, false);
        }
        return;
      }
      if (haveEarlier_ && bytes == earlierBytes_ &&
          std::memcmp(last_->data(), spare_.data(), static_cast<size_t>(bytes)) == 0) {
        // The bytes of the frame before: the board reported the grab's end before this
        // frame's signal. The read is not this frame's.
        ++stats_->unnamedReads;
        Note(grabMs, 0, false);
        GrabOneAtATimeFrom("a read held the frame before again (the board reports a grab's end before its frame)");
        // The grab started for the next frame goes on; it is waited for as in one at a time.
        return;
      }
    }
    HandOn(last_->data(), bytes, readEnd - readStart, readEnd, grabMs);
    KeepDelivered(bytes);
  }

  // The frame just handed on from *last_ is kept to compare the next read with (asynchronous
  // grabs); the next read goes into the other buffer.
  void KeepDelivered(int32_t bytes) {
    if (options_.method == GrabMethod::kSnapshot) {
      lastInSpare_ = false;
      return;
    }
    last_->swap(spare_);
    lastInSpare_ = true;
    earlierBytes_ = bytes;
    haveEarlier_ = true;
  }

  // A frame no frame before it had: bytes, and not those of the frame delivered last.
  bool IsNew(const uint8_t* pixels, int32_t bytes) const {
    if (bytes <= 0) return false;
    return !haveEarlier_ || bytes != earlierBytes_ || std::memcmp(pixels, spare_.data(), static_cast<size_t>(bytes)) != 0;
  }

  // The grab in flight ended without ASyncStatus ever reporting it running: a board that
  // stopped answering (every call fails and the status reads as idle) or one that did not
  // start the grab. Its read is a frame only when it is new; otherwise it is read again, with
  // growing pauses, until a new frame is there or the grab has waited its time-out. So a board
  // gone silent is never taken for one that keeps sending its last frame.
  void ReadUnanswered(double grabMs) {
    double readStart = NowMs();
    lastReadStart_ = readStart;
    int32_t bytes = driver_.ReadFrame(last_->data());
    double pause = 1;
    while (!IsNew(last_->data(), bytes)) {
      if (NowMs() - grabStart_ >= kAsyncWaitMs) {
        driver_.ASyncAbort();
        CountTimeOut(NowMs() - grabStart_, true);
        return;
      }
      Sleep(static_cast<DWORD>(pause));
      pause = pause * 2 < kLongestRereadPauseMs ? pause * 2 : kLongestRereadPauseMs;
      readStart = NowMs();
      lastReadStart_ = readStart;
      grabMs = readStart - grabStart_;
      bytes = driver_.ReadFrame(last_->data());
    }
    const double readEnd = NowMs();
    lastGrabMs_ = grabMs;
    HandOn(last_->data(), bytes, readEnd - readStart, readEnd, grabMs);
    KeepDelivered(bytes);
    handOffMs_ = NowMs() - readStart;
  }

  // A grab that delivered no frame in its time; `unanswered`: ASyncStatus never reported it
  // running.
  void CountTimeOut(double grabMs, bool unanswered) {
    ++stats_->timeOuts;
    ++stats_->trailingTimeOuts;
    if (unanswered) ++stats_->trailingUnanswered;
    outputs_->NoteTimeOut();
    Note(grabMs, 0, true);
  }

  void NoteShortest(double grabMs) {
    if (grabMs < shortestGrabMs_) shortestGrabMs_ = grabMs;
  }

  void GrabOneAtATimeFrom(const char* why) {
    if (!pipelined_) return;
    pipelined_ = false;
    stats_->oneAtATimeFrom = stats_->delivered;
    stats_->oneAtATimeWhy = why;
  }

  void HandOn(const uint8_t* pixels, int32_t bytes, double readMs, double readEnd, double grabMs) {
    ++stats_->delivered;
    stats_->trailingTimeOuts = 0;
    stats_->trailingUnanswered = 0;
    stats_->readBytes += static_cast<uint64_t>(bytes);
    stats_->readSeconds += readMs / 1000.0;
    const FrameTimes times{static_cast<int64_t>((readEnd - runStart_) * 1000.0), grabMs};
    // The board's own count of the frame: the reads left out took their numbers with them.
    outputs_->Deliver(pixels, stats_->delivered - 1 + stats_->unnamedReads, readEnd, times);
    Note(grabMs, static_cast<uint64_t>(bytes), false);
  }

  // Counts one grab in the per-second lines and redraws the status line when its turn came.
  void Note(double grabMs, uint64_t bytes, bool timedOut) {
    NoteGrabTime(stats_, grabMs);
    const double now = NowMs();
    const std::string line = seconds_.Note(now - runStart_, grabMs, bytes, timedOut);
    if (perSecond_ != nullptr && !line.empty()) {
      std::fputs(line.c_str(), perSecond_);
      std::fflush(perSecond_);
    }
    if (status_.enabled) ShowStatus(&status_, StatusText(now), now);
  }

  std::string StatusText(double now) const {
    char of[16] = "";
    if (options_.frames > 0) std::snprintf(of, sizeof of, "/%d", static_cast<int>(options_.frames));
    const double elapsed = (now - runStart_) / 1000.0;
    char text[192];
    std::snprintf(text, sizeof text, "grabbed %d%s  %.0f fps  time-outs %d", static_cast<int>(stats_->delivered),
                  of, elapsed > 0 ? stats_->delivered / elapsed : 0.0, static_cast<int>(stats_->timeOuts));
    return text + outputs_->ProgressText();
  }

  void Finish() {
    if (lastInSpare_) last_->swap(spare_);
    const double now = NowMs();
    stats_->runSeconds = (now - runStart_) / 1000.0;
    const std::string line = seconds_.Flush(now - runStart_);
    if (perSecond_ != nullptr) std::fputs(line.c_str(), perSecond_);
    stats_->secondRates = seconds_.rates();
    if (status_.enabled) ShowStatus(&status_, StatusText(now), now);
    EndStatusLine(&status_);
  }

  const DriverExports& driver_;
  const GrabOptions& options_;
  std::vector<uint8_t>* last_;
  GrabStats* stats_;
  FrameOutputs* outputs_;
  std::FILE* perSecond_;
  StatusLine status_;
  SecondStats seconds_;
  std::vector<uint8_t> spare_;  // the frame before (pipelined), or a second read
  int32_t earlierBytes_ = 0;
  bool haveEarlier_ = false;
  bool lastInSpare_ = false;    // the frame delivered last is in spare_, not *last_
  bool pipelined_ = false;
  bool inFlight_ = false;
  bool answered_ = false;     // ASyncStatus reported the grab in flight running
  double runStart_ = 0;
  double grabStart_ = 0;
  double lastGrabMs_ = 0;
  double shortestGrabMs_ = 1e300;
  double handOffMs_ = -1;      // the last read and hand-off, from ReadFrame's call to the frame queued; -1 before one
  double lastReadStart_ = 0;  // of the grabs that ended, from ASyncCapture to the reported end
};

}  // namespace

void RunGrabLoop(const DriverExports& driver, const GrabOptions& options, size_t frameBytes,
                 std::vector<uint8_t>* lastFrame, GrabStats* stats, FrameOutputs* outputs, std::FILE* perSecond) {
  GrabLoop(driver, options, frameBytes, lastFrame, stats, outputs, perSecond).Run();
}
