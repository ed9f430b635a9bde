#include "stats/grab_stats.h"

#include <algorithm>
#include <cstdio>

void NoteGrabTime(GrabStats* stats, double ms) {
  stats->worstGrabMs = std::max(stats->worstGrabMs, ms);
  if (stats->grabsTimed++ % stats->grabStride != 0) return;
  stats->grabMs.push_back(ms);
  if (stats->grabMs.size() < kMaxGrabTimes) return;
  // Keep every other one, and from now on every other one of those that come.
  size_t kept = 0;
  for (size_t i = 0; i < stats->grabMs.size(); i += 2) stats->grabMs[kept++] = stats->grabMs[i];
  stats->grabMs.resize(kept);
  stats->grabStride *= 2;
}

double MedianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
  return (lower + upper) / 2;
}

double WorstOf(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::string FormatRate(uint64_t bytes, double seconds) {
  if (bytes == 0 || seconds <= 0) return "-";
  const double rate = static_cast<double>(bytes) / seconds;
  char text[64];
  if (rate >= 1e9) {
    std::snprintf(text, sizeof text, "%.2f GB/s", rate / 1e9);
  } else if (rate >= 1e6) {
    std::snprintf(text, sizeof text, "%.1f MB/s", rate / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.0f kB/s", rate / 1e3);
  }
  return text;
}

double SteadyFramesPerSecond(const GrabStats& stats, bool* fromSeconds) {
  if (stats.secondRates.size() >= 3) {
    if (fromSeconds != nullptr) *fromSeconds = true;
    return MedianOf(std::vector<double>(stats.secondRates.begin() + 2, stats.secondRates.end()));
  }
  if (fromSeconds != nullptr) *fromSeconds = false;
  return stats.runSeconds > 0 ? stats.delivered / stats.runSeconds : 0;
}

std::string FormatSummary(const GrabStats& stats, bool asyncGrab) {
  const char* step = asyncGrab ? "capture" : "snapshot";
  char line[256];
  std::string text = "Summary\n";
  if (stats.stoppedByUser) {
    std::snprintf(line, sizeof line, "  stopped           by the user after %d of %s frames (%s)\n",
                  static_cast<int>(stats.delivered),
                  stats.asked > 0 ? std::to_string(stats.asked).c_str() : "unlimited", stats.stopEvent.c_str());
    text += line;
  }
  std::snprintf(line, sizeof line, "  frames delivered  %d of %d\n", static_cast<int>(stats.delivered),
                static_cast<int>(stats.requested));
  text += line;
  if (stats.asked > stats.requested && !stats.stoppedByUser) {
    std::snprintf(line, sizeof line, "  frames asked for  %d (the run ended before)\n", static_cast<int>(stats.asked));
    text += line;
  }
  bool fromSeconds = false;
  const double fps = SteadyFramesPerSecond(stats, &fromSeconds);
  std::snprintf(line, sizeof line, "  frames per second %.1f (%s)\n", fps,
                fromSeconds ? "median of the seconds after the first two" : "over the whole run, under 3 s");
  text += line;
  if (stats.pipelined) {
    std::snprintf(line, sizeof line, "  grabbing          the next grab started before the ReadFrame of %d of %d frames",
                  static_cast<int>(stats.pipelinedReads), static_cast<int>(stats.requested));
    text += line;
    if (stats.tooShortForPipeline > 0) {
      std::snprintf(line, sizeof line, "; %d read first (a read and its hand-off did not fit in half a grab)",
                    static_cast<int>(stats.tooShortForPipeline));
      text += line;
    }
    text += "\n";
    if (stats.oneAtATimeFrom >= 0) {
      std::snprintf(line, sizeof line, "                    one frame at a time from frame %lld: %s\n",
                    static_cast<long long>(stats.oneAtATimeFrom), stats.oneAtATimeWhy.c_str());
      text += line;
    }
    if (stats.settledReads > 0) {
      std::snprintf(line, sizeof line,
                    "  reads settled     %d (the next frame could have come during the read: read again)\n",
                    static_cast<int>(stats.settledReads));
      text += line;
    }
  }
  if (stats.unnamedReads > 0) {
    std::snprintf(line, sizeof line, "  reads left out    %d (which frame they held could not be told)\n",
                  static_cast<int>(stats.unnamedReads));
    text += line;
  }
  std::snprintf(line, sizeof line, "  time-outs         %d\n", static_cast<int>(stats.timeOuts));
  text += line;
  if (stats.emptyReads > 0) {
    std::snprintf(line, sizeof line, "  empty reads       %d (ReadFrame returned 0)\n", static_cast<int>(stats.emptyReads));
    text += line;
  }
  if (stats.mixedReads > 0) {
    std::snprintf(line, sizeof line, "  mixed reads       %d (the log's \"Read Mixed\" lines: the board refilled the frame during every copy)\n",
                  static_cast<int>(stats.mixedReads));
    text += line;
  }
  std::snprintf(line, sizeof line, "  %-16s  median %.1f ms, worst %.1f ms\n", (std::string(step) + " time").c_str(),
                MedianOf(stats.grabMs), std::max(WorstOf(stats.grabMs), stats.worstGrabMs));
  text += line;
  const double perFrame = stats.delivered > 0 ? static_cast<double>(stats.readBytes) / stats.delivered : 0;
  std::snprintf(line, sizeof line, "  ReadFrame         %s (%.2f MB per frame)\n",
                FormatRate(stats.readBytes, stats.readSeconds).c_str(), perFrame / 1e6);
  text += line;
  return text;
}
