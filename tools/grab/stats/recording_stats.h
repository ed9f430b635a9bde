// What a recording did, and its summary lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NumberRange {
  int64_t first = 0;
  int64_t last = 0;
};

// Numbers in ascending order, kept as ranges; past `kMaxLeftOutRanges` ranges only counted.
inline constexpr size_t kMaxLeftOutRanges = 64;

struct RecordingStats {
  int64_t offered = 0;    // frames the grab handed to the recording
  int64_t written = 0;    // pictures complete on disk
  int64_t leftOut = 0;    // refused because the queue was full (the writers fell behind) or no memory was left
  int64_t leftOutNoMemory = 0;  // of those, refused for lack of memory for the frame's copy
  int64_t unwritten = 0;  // queued or offered after the recording stopped
  std::vector<NumberRange> leftOutRanges;
  bool rangesComplete = true;  // false once more ranges came than are kept
  uint64_t bytesWritten = 0;
  double busySeconds = 0;  // time at least one writer was busy with a frame
  int writers = 1;
  bool stack = false;      // a TIFF stack, not numbered pictures
  int64_t stackPages = 0;  // pages in the stack's files, all whole
  int64_t stackFiles = 0;  // files holding them
  std::string stackRemoved;  // a stack file removed because its first page could not be written
  bool stopped = false;    // a picture could not be written
  std::string stopReason;  // why, naming the picture
};

// Counts frame `number` as left out; numbers arrive in ascending order.
void NoteLeftOut(RecordingStats* stats, int64_t number);

// "17", "20-23, 40" ...; ends with ", ..." when ranges were dropped.
std::string FormatRanges(const RecordingStats& stats);

// The recording's lines for the summary block.
std::string FormatRecordingSummary(const RecordingStats& stats, const std::string& pattern);
