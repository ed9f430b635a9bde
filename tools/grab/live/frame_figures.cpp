/*
 * Gathers a frame's statistics in one pass and words them, single pixels and the recording's
 * progress as short status texts. MeasureFrame fills the figures that FiguresText prints;
 * PixelText finds one pixel's samples and leaves the wording to PixelValuesText, which can also be
 * called with samples already at hand. An empty string means there is nothing to show.
 */
#include "live/frame_figures.h"

#include <algorithm>
#include <cstdio>

namespace {

// Samples are stored low byte first: 0x34, 0x12 reads as 0x1234.
uint32_t Sample16(const uint8_t* p) { return p[0] | (static_cast<uint32_t>(p[1]) << 8); }

}  // namespace

void MeasureFrame(const FrameImage& frame, FrameFigures* figures) {
  *figures = FrameFigures();
  const size_t pixels = frame.width > 0 && frame.height > 0
                            ? static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)
                            : 0;
  if (pixels == 0 || frame.pixels == nullptr) return;
  figures->channels = frame.channels == 3 ? 3 : 1;
  const bool wide = figures->channels == 1 && frame.bytesPerSample == 2;
  figures->fullScale = wide ? 0xFFFF : 0xFF;
  // The histogram counts 16-bit samples by their high byte, so 0x1234 falls into bin 0x12; 8-bit
  // samples are their own bin.
  const int shift = wide ? 8 : 0;
  const uint32_t full = figures->fullScale;
  // Starting at the opposite extremes lets the first sample set both.
  uint32_t low = full;
  uint32_t high = 0;
  // 64 bits wide, because 65538 samples of 65535 already overflow 32 bits.
  uint64_t sum = 0;
  int64_t saturated = 0;
  const uint8_t* p = frame.pixels;
  if (figures->channels == 3) {
    for (size_t i = 0; i < pixels; ++i, p += 3) {
      bool atFull = false;
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = p[c];
        ++figures->bins[c][v];
        low = std::min(low, v);
        high = std::max(high, v);
        sum += v;
        atFull |= v == full;
      }
      // Counts pixels, not samples: a white pixel with three full channels adds one.
      saturated += atFull;
    }
  } else {
    auto& bins = figures->bins[0];
    for (size_t i = 0; i < pixels; ++i) {
      const uint32_t v = wide ? Sample16(p + 2 * i) : p[i];
      ++bins[v >> shift];
      low = std::min(low, v);
      high = std::max(high, v);
      sum += v;
      saturated += v == full;
    }
  }
  figures->minimum = low;
  figures->maximum = high;
  // The sum runs over samples, so one pixel of 10, 20, 60 has the mean 90 / 3 = 30.
  figures->mean = static_cast<double>(sum) / static_cast<double>(pixels * figures->channels);
  figures->saturated = saturated;
}

std::string FiguresText(const FrameFigures& figures) {
  if (figures.channels == 0) return "";
  char text[128];
  std::snprintf(text, sizeof text, "min %u  mean %.1f  max %u  saturated %lld", figures.minimum, figures.mean,
                figures.maximum, static_cast<long long>(figures.saturated));
  return text;
}

std::string PixelText(const FrameImage& frame, int32_t x, int32_t y) {
  if (frame.pixels == nullptr || x < 0 || y < 0 || x >= frame.width || y >= frame.height) return "";
  // In a frame 640 wide, x 5 y 2 is pixel 1285, at byte 3855 in colour or 2570 in 16-bit grey.
  const size_t index = static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x);
  uint32_t values[3] = {};
  if (frame.channels == 3) {
    const uint8_t* p = frame.pixels + 3 * index;
    for (int c = 0; c < 3; ++c) values[c] = p[c];
  } else {
    values[0] = frame.bytesPerSample == 2 ? Sample16(frame.pixels + 2 * index) : frame.pixels[index];
  }
  return PixelValuesText(frame.channels, x, y, values);
}

// `values` must hold three entries when `channels` is 3; otherwise only the first is read.
std::string PixelValuesText(int32_t channels, int32_t x, int32_t y, const uint32_t* values) {
  char text[96];
  if (channels == 3) {
    std::snprintf(text, sizeof text, "x %d y %d: R %u G %u B %u", static_cast<int>(x), static_cast<int>(y), values[0],
                  values[1], values[2]);
  } else {
    std::snprintf(text, sizeof text, "x %d y %d: %u", static_cast<int>(x), static_cast<int>(y), values[0]);
  }
  return text;
}

std::string RecordingText(const LiveRecording& recording) {
  if (!recording.on) return "";
  char text[96];
  // A stopped recording keeps its counts in the text; only the leading words change.
  std::snprintf(text, sizeof text, "%s: %lld written, %lld left out", recording.stopped ? "recording stopped" : "recording",
                static_cast<long long>(recording.written), static_cast<long long>(recording.leftOut));
  return text;
}
