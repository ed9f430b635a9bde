/*
 * Turns the bin counts of a measured frame into a bar chart in a pixel buffer. DrawHistogram finds
 * one peak over the frame's channels, so their bars share a scale, then asks BinsOfColumn which
 * bins a column covers and BarHeight how tall the largest of them stands. Marks use the same
 * column mapping, so they line up with the bars.
 */
#include "live/histogram_panel.h"

#include <algorithm>
#include <cmath>

BinSpan BinsOfColumn(int32_t column, int32_t width) {
  BinSpan span;
  if (width <= 0) return span;
  span.first = static_cast<int32_t>(static_cast<int64_t>(column) * kHistogramBins / width);
  const int32_t next = static_cast<int32_t>(static_cast<int64_t>(column + 1) * kHistogramBins / width);
  // At width 100, column 1 starts at bin 2 and column 2 at bin 5, so column 1 shows bins 2 to 4.
  // At width 512, columns 0 and 1 both start at bin 0, and the max keeps last from falling below
  // first.
  span.last = std::max(span.first, next - 1);
  return span;
}

int32_t BarHeight(uint32_t count, uint32_t peak, int32_t height, bool logCounts) {
  if (count == 0 || peak == 0 || height <= 0) return 0;
  const double share = logCounts ? std::log1p(static_cast<double>(count)) / std::log1p(static_cast<double>(peak))
                                 : static_cast<double>(count) / static_cast<double>(peak);
  const auto rows = static_cast<int32_t>(std::lround(share * height));
  // A count of 1 under a peak of 1000 rounds to 0 of 100 rows and is raised to 1; with logCounts
  // it takes 10.
  return std::clamp(rows, 1, height);
}

void DrawHistogram(const FrameFigures& figures, int32_t width, int32_t height, bool logCounts,
                   const DisplayRange* marks, std::vector<uint32_t>* pixels) {
  if (width <= 0 || height <= 0) {
    pixels->clear();
    return;
  }
  pixels->assign(static_cast<size_t>(width) * static_cast<size_t>(height), kHistogramBackground);
  const int32_t channels = figures.channels;
  uint32_t peak = 0;
  for (int32_t c = 0; c < channels; ++c) {
    peak = std::max(peak, *std::max_element(figures.bins[c].begin(), figures.bins[c].end()));
  }
  static constexpr uint32_t kChannelColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  int32_t markColumns[2] = {-1, -1};
  if (marks != nullptr && channels > 0) {
    const uint64_t levels = static_cast<uint64_t>(figures.fullScale) + 1;
    const uint32_t ends[2] = {std::min(marks->low, figures.fullScale), std::min(marks->high, figures.fullScale)};
    for (int e = 0; e < 2; ++e) {
      const auto bin = static_cast<int32_t>(ends[e] * static_cast<uint64_t>(kHistogramBins) / levels);
      // Takes the first column whose last bin reaches the mark's bin. With 16-bit samples a mark
      // at 1000 falls in bin 3 (1000 * 256 / 65536, rounded down).
      for (int32_t x = 0; x < width && markColumns[e] < 0; ++x) {
        if (BinsOfColumn(x, width).last >= bin) markColumns[e] = x;
      }
    }
  }
  for (int32_t x = 0; x < width; ++x) {
    const BinSpan span = BinsOfColumn(x, width);
    int32_t rows[3] = {0, 0, 0};
    for (int32_t c = 0; c < channels; ++c) {
      const auto& bins = figures.bins[c];
      const uint32_t count = *std::max_element(bins.begin() + span.first, bins.begin() + span.last + 1);
      rows[c] = BarHeight(count, peak, height, logCounts);
    }
    const bool marked = x == markColumns[0] || x == markColumns[1];
    for (int32_t fromBottom = 0; fromBottom < height; ++fromBottom) {
      uint32_t colour = 0;
      if (channels == 1) {
        colour = fromBottom < rows[0] ? kHistogramGrey : 0;
      } else {
        for (int32_t c = 0; c < channels; ++c) colour |= fromBottom < rows[c] ? kChannelColours[c] : 0;
      }
      // A mark replaces the bars over the column's full height, so it stays visible inside a tall
      // bar.
      if (marked) colour = kHistogramMark;
      if (colour != 0) (*pixels)[static_cast<size_t>(height - 1 - fromBottom) * width + x] = colour;
    }
  }
}
