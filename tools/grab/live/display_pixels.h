// A frame made ready for the screen: 32-bit pixels in the order a top-down Windows DIB wants
// them, grey frames mapped through a display range, and the rectangle that shows the frame
// whole in a window, aspect ratio kept.
#pragma once

#include <cstdint>
#include <string_view>

#include "live/frame_figures.h"
#include "pictures/image_writer.h"

// The grey samples shown from black to white: `low` and below black, `high` and above white,
// linear between. low == high shows that one level's high byte (16-bit) or itself (8-bit).
struct DisplayRange {
  uint32_t low = 0;
  uint32_t high = 255;
};

// What "auto" shows: 8-bit grey as it is (0..255), 16-bit grey stretched over the frame's own
// darkest to brightest sample (from `figures` of that frame).
DisplayRange AutoRange(const FrameImage& layout, const FrameFigures& figures);

// "LO:HI", whole numbers with 0 <= LO < HI <= 65535. False when it is not.
bool ParseDisplayRange(std::string_view text, DisplayRange* range);

// Each of the frame's width x height pixels into `out` as bytes B, G, R, 0. Colour keeps its
// colours (`range` unused); grey goes through `range`. With `tintSaturated`, pixels with a
// sample at the format's maximum (255, or 65535) are shown pure red.
void ToDisplayPixels(const FrameImage& frame, const DisplayRange& range, bool tintSaturated, uint32_t* out);

struct ViewRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The largest rectangle of the frame's aspect ratio inside an area of `areaWidth` x
// `areaHeight`, centred; empty when either is empty.
ViewRect FitFrame(int32_t frameWidth, int32_t frameHeight, int32_t areaWidth, int32_t areaHeight);
