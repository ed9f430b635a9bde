// A frame made ready for the screen: 32-bit pixels in the order a top-down Windows DIB wants
// them, and the rectangle that shows the frame whole in a window, aspect ratio kept.
#pragma once

#include <cstdint>
#include <vector>

#include "image_writer.h"

// Each pixel as bytes B, G, R, 0. Colour keeps its colours; 8-bit grey is shown as it is;
// 16-bit grey is stretched from the frame's own darkest to its brightest sample onto 0..255
// (a frame of one level shows that level's high byte).
void ToDisplayPixels(const FrameImage& frame, std::vector<uint32_t>* out);

struct ViewRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The largest rectangle of the frame's aspect ratio inside an area of `areaWidth` x
// `areaHeight`, centred; empty when either is empty.
ViewRect FitFrame(int32_t frameWidth, int32_t frameHeight, int32_t areaWidth, int32_t areaHeight);
