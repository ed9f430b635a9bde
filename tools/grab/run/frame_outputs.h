// What a run does with each delivered frame besides counting it: shows it (--live) and
// records it (--record). The grab loop calls in here between grabs and nothing in here calls
// the driver, so the driver's calls all stay on the grab loop's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/grab_options.h"
#include "live/live_view.h"
#include "pictures/image_writer.h"
#include "recording/recorder.h"

class FrameOutputs {
 public:
  // --record: refuses (false, exit code in `code`, the reason printed) to start among the files
  // of an earlier run under the same names. With --overwrite it notes them, and they are
  // removed only once the first frame is grabbed, so a run that fails before (a driver that
  // does not open, a camera the board refuses) leaves the earlier run as it was. Called before
  // the driver is opened.
  bool CheckEarlierRun(const GrabOptions& options, int* code);

  // Opens the window and starts the recording as `options` ask, for frames of `layout`. On
  // failure prints the reason and returns false with the exit code in `code`.
  bool Start(const GrabOptions& options, const FrameImage& layout, int* code);

  // Frame `number` (from 0) arrived in `pixels` at `nowMs`; `times` go to the recording's CSV.
  void Deliver(const uint8_t* pixels, int64_t number, double nowMs, const FrameTimes& times);
  void NoteTimeOut();

  // True when the grab should end now: the user closed the window, or a recording without a
  // window stopped.
  bool ShouldStop();

  // The status line's part: "  written 12  left out 0  queue 3/16" while recording.
  std::string ProgressText();

  // Closes the window and writes the rest of the recording.
  void Finish();

  // True when the user closed the window (Esc or the close button): the run ended as asked,
  // whatever timed out on the way. Known after Finish.
  bool EndedByUser() const { return endedByUser_; }

  // The summary's recording lines (empty without --record), and the lines printed after it.
  std::string SummaryLines() const;
  void PrintResults() const;

  // `code` from the grab and the pictures, raised by the recording's outcome: 8 (stopped) wins
  // over everything, 9 (frames left out) over 6.
  int ExitCode(int code) const;

 private:
  bool ReplaceEarlierRun();
  // Grab thread: the recording's counts to the window, which shows them.
  void NoteRecording();

  std::unique_ptr<LiveView> live_;
  std::unique_ptr<Recorder> recorder_;
  std::string pattern_;
  std::string csvName_;
  bool stopShown_ = false;
  bool endedByUser_ = false;
  RecordingStats recording_;
  std::vector<std::string> saved_;
  std::vector<std::string> earlier_;  // an earlier run's files, removed at the first frame
  bool firstFrameSeen_ = false;
};
