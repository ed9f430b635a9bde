// The live window's histogram panel drawn into 32-bit pixels (0x00RRGGBB, rows top first): one
// column per screen pixel, each showing the largest count of the bins it covers, grey frames in
// light grey, colour frames' R, G and B in their colours (added where they overlap), and the
// display range's ends marked.
#pragma once

#include <cstdint>
#include <vector>

#include "live/display_pixels.h"
#include "live/frame_figures.h"

inline constexpr uint32_t kHistogramBackground = 0x202020;
inline constexpr uint32_t kHistogramGrey = 0xC8C8C8;
inline constexpr uint32_t kHistogramMark = 0xFFC000;

// The bins column `column` of a plot `width` wide shows, first to last: several per column
// when the plot is narrower than 256, one (shared by neighbours) when it is wider.
struct BinSpan {
  int32_t first = 0;
  int32_t last = 0;
};
BinSpan BinsOfColumn(int32_t column, int32_t width);

// Rows a bar of `count` takes in a plot `height` high whose tallest bar holds `peak`: linear, or
// by log(1 + count) with `logCounts`. Any count above zero takes at least one row.
int32_t BarHeight(uint32_t count, uint32_t peak, int32_t height, bool logCounts);

// Draws `figures`' histogram into `pixels` (resized to width x height). `marks`, when given, is
// the display range (in samples), drawn as a line at the first column of each end's bin.
void DrawHistogram(const FrameFigures& figures, int32_t width, int32_t height, bool logCounts,
                   const DisplayRange* marks, std::vector<uint32_t>* pixels);
