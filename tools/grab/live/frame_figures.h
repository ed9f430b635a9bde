// What the live window measures in the frame it shows: a histogram per channel, the darkest,
// mean and brightest sample and the pixels at the format's maximum, and the text the status
// bar shows for them and for the pixel under the cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "live/frame_slot.h"
#include "pictures/image_writer.h"

inline constexpr int32_t kHistogramBins = 256;

struct FrameFigures {
  int32_t channels = 0;      // 1 grey, 3 R G B; 0 before the first frame
  uint32_t fullScale = 255;  // the format's maximum sample: 255, or 65535 for 16-bit grey
  // Per channel; a sample s falls in bin s * 256 / (fullScale + 1): one level per bin at
  // 8 bits, 256 levels per bin at 16.
  std::array<std::array<uint32_t, kHistogramBins>, 3> bins{};
  uint32_t minimum = 0;  // over every sample of every channel
  uint32_t maximum = 0;
  double mean = 0;
  int64_t saturated = 0;  // pixels with a sample at fullScale
};

// One pass over the frame's pixels; a frame without pixels gives channels 0.
void MeasureFrame(const FrameImage& frame, FrameFigures* figures);

// "min 64  mean 108.0  max 255  saturated 1"; empty before the first frame.
std::string FiguresText(const FrameFigures& figures);

// The pixel at (x, y) of `frame`: "x 13 y 7: 96" (grey, at its own bit depth) or
// "x 13 y 7: R 255 G 0 B 0".
std::string PixelText(const FrameImage& frame, int32_t x, int32_t y);

// The same for given sample values: `values` holds one (grey) or three (R, G, B).
std::string PixelValuesText(int32_t channels, int32_t x, int32_t y, const uint32_t* values);

// "recording: 118 written, 0 left out", "recording stopped: 40 written, 0 left out"; empty when
// the run does not record.
std::string RecordingText(const LiveRecording& recording);
