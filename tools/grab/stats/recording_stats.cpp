#include "stats/recording_stats.h"

#include <cstdio>

#include "stats/grab_stats.h"

void NoteLeftOut(RecordingStats* stats, int64_t number) {
  ++stats->leftOut;
  std::vector<NumberRange>& ranges = stats->leftOutRanges;
  if (!ranges.empty() && ranges.back().last + 1 == number) {
    ranges.back().last = number;
  } else if (ranges.size() < kMaxLeftOutRanges) {
    ranges.push_back({number, number});
  } else {
    stats->rangesComplete = false;
  }
}

std::string FormatRanges(const RecordingStats& stats) {
  std::string text;
  for (const NumberRange& range : stats.leftOutRanges) {
    if (!text.empty()) text += ", ";
    text += std::to_string(range.first);
    if (range.last != range.first) text.append("-").append(std::to_string(range.last));
  }
  if (!stats.rangesComplete) text += ", ...";
  return text;
}

std::string FormatRecordingSummary(const RecordingStats& stats, const std::string& pattern) {
  char line[256];
  std::snprintf(line, sizeof line, "  %-16s  %lld of %lld", "frames written", static_cast<long long>(stats.written),
                static_cast<long long>(stats.offered));
  std::string text = line;
  text.append(" (").append(pattern).append(")\n");
  if (stats.leftOut > 0) {
    std::snprintf(line, sizeof line, "  %-16s  %lld, the writers fell behind: numbers ", "left out",
                  static_cast<long long>(stats.leftOut));
    text.append(line).append(FormatRanges(stats)).append("\n");
    if (stats.leftOutNoMemory > 0) {
      std::snprintf(line, sizeof line, "  %-16s  %lld of them for lack of memory for a copy (CSV: left out (no memory))\n",
                    "", static_cast<long long>(stats.leftOutNoMemory));
      text += line;
    }
  }
  if (stats.stack) {
    std::snprintf(line, sizeof line, "  %-16s  %lld page%s in %lld file%s, each page whole\n", "stack",
                  static_cast<long long>(stats.stackPages), stats.stackPages == 1 ? "" : "s",
                  static_cast<long long>(stats.stackFiles), stats.stackFiles == 1 ? "" : "s");
    text += line;
    if (!stats.stackRemoved.empty()) {
      text += "  " + std::string(16, ' ') + "  " + stats.stackRemoved +
              " removed: its first page could not be written\n";
    }
  }
  if (stats.unwritten > 0) {
    std::snprintf(line, sizeof line, "  %-16s  %lld, the recording had stopped\n", "not written",
                  static_cast<long long>(stats.unwritten));
    text += line;
  }
  const double perSecond = stats.busySeconds > 0 ? static_cast<double>(stats.written) / stats.busySeconds : 0;
  // A stack's pages are the frame's own bytes: its writers only write.
  std::snprintf(line, sizeof line, "  %-16s  %.1f pictures/s, %s (%d writer%s, %s)\n", "write rate", perSecond,
                FormatRate(stats.bytesWritten, stats.busySeconds).c_str(), stats.writers,
                stats.writers == 1 ? "" : "s", stats.stack ? "writing pages" : "encoding and writing");
  text += line;
  return text;
}
