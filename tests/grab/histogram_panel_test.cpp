// The histogram panel's arithmetic and pixels: which bins each column shows, bar heights on
// linear and logarithmic counts, grey and colour bars, and the display range's marks.
#include "live/histogram_panel.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks the histogram panel from its arithmetic up to its pixels. Tables test BinsOfColumn, which
// maps a plot column to histogram bins, and BarHeight, which scales a count to rows. The
// DrawHistogram tests then fill a FrameFigures by hand, draw it into a pixel vector and compare
// single columns, read from the top down. Their plots are only 4 or 5 rows high, so that every
// expected row can be written out.
struct ColumnCase {
  const char* name;
  int32_t column, width;
  BinSpan expected;
};

void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

class BinsOfColumnTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(BinsOfColumnTest, CoversTheBinsUnderIt) {
  const ColumnCase& c = GetParam();
  // Both ends of a span are inclusive: {12, 15} is four bins and {64, 64} is one.
  const BinSpan span = BinsOfColumn(c.column, c.width);
  EXPECT_EQ(span.first, c.expected.first);
  EXPECT_EQ(span.last, c.expected.last);
}

// At 100 wide, column 1 covers 2.56 to 5.12 and is given bins 2 to 4; bin 5 is left to column 2,
// which starts at 5.12. At 320 wide, column 81 starts at 81 * 0.8 = 64.8, still bin 64.
INSTANTIATE_TEST_SUITE_P(Widths, BinsOfColumnTest,
                         ::testing::Values(ColumnCase{"OneBinEachAt256", 64, 256, {64, 64}},
                                           ColumnCase{"FourBinsEachAt64", 3, 64, {12, 15}},
                                           // 320 wide: columns 80 and 81 both show bin 64.
                                           ColumnCase{"SharedBinWhenWider", 81, 320, {64, 64}},
                                           ColumnCase{"LastColumnWhenWider", 319, 320, {255, 255}},
                                           // 100 wide: 2.56 bins a column, none left out.
                                           ColumnCase{"UnevenWhenNarrower", 1, 100, {2, 4}},
                                           ColumnCase{"LastColumnWhenNarrower", 99, 100, {253, 255}}),
                         [](const ::testing::TestParamInfo<ColumnCase>& info) { return std::string(info.param.name); });

TEST(BinsOfColumn, EveryBinIsShownAndInOrder) {
  for (int32_t width : {1, 7, 100, 255, 256, 257, 320, 1004}) {
    // The bin after the last one shown. A column may start there, or repeat the bin before it when
    // the plot is wider than the bins; starting any later would leave a bin out.
    int32_t next = 0;
    for (int32_t x = 0; x < width; ++x) {
      const BinSpan span = BinsOfColumn(x, width);
      EXPECT_TRUE(span.first == next || span.first == next - 1) << "width " << width << ", column " << x;
      EXPECT_GE(span.last, span.first);
      next = span.last + 1;
    }
    // The final column has to reach the last bin, or the brightest values would be missing from
    // the plot.
    EXPECT_EQ(next, kHistogramBins) << "width " << width;
  }
}

struct HeightCase {
  const char* name;
  uint32_t count, peak;
  int32_t height;
  bool logCounts;
  int32_t expected;
};

void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.name; }

class BarHeightTest : public ::testing::TestWithParam<HeightCase> {};

TEST_P(BarHeightTest, ScalesToThePeak) {
  const HeightCase& c = GetParam();
  EXPECT_EQ(BarHeight(c.count, c.peak, c.height, c.logCounts), c.expected);
}

// A count of 1 against a peak of 1000000 scales to 0.0001 of a row, so non-zero counts are raised
// to at least one row, while a count of 0 stays at 0. The 1 added inside the logarithm makes an
// empty bin log 1 = 0.
INSTANTIATE_TEST_SUITE_P(
    Counts, BarHeightTest,
    ::testing::Values(HeightCase{"PeakFillsThePlot", 500, 500, 100, false, 100},
                      HeightCase{"LinearThird", 1, 3, 90, false, 30},
                      HeightCase{"EmptyIsNothing", 0, 500, 100, false, 0},
                      // One pixel in a million still shows.
                      HeightCase{"OneCountStillShows", 1, 1000000, 100, false, 1},
                      // log(1 + 9) / log(1 + 999) = 1 / 3.
                      HeightCase{"LogThird", 9, 999, 90, true, 30},
                      HeightCase{"LogPeakFillsThePlot", 999, 999, 90, true, 90},
                      HeightCase{"LogEmptyIsNothing", 0, 999, 90, true, 0}),
    [](const ::testing::TestParamInfo<HeightCase>& info) { return std::string(info.param.name); });

// A plot 256 x 4, one column per bin; the rows of column x from the top.
std::vector<uint32_t> Column(const std::vector<uint32_t>& pixels, int32_t x, int32_t width, int32_t height) {
  std::vector<uint32_t> column;
  // Pixels are stored row by row from the top, so the last entry collected is the bottom row,
  // where the bars stand.
  for (int32_t y = 0; y < height; ++y) column.push_back(pixels[static_cast<size_t>(y) * width + x]);
  return column;
}

constexpr uint32_t kBack = kHistogramBackground;

TEST(DrawHistogram, GreyBarsStandOnTheBottom) {
  FrameFigures figures;
  figures.channels = 1;
  // The peak of 40 fills the 4 rows, so a row is worth 10 counts: 20 gives 2 rows, and 1 gives a
  // tenth of a row, raised to one.
  figures.bins[0][10] = 40;
  figures.bins[0][20] = 20;
  figures.bins[0][30] = 1;
  std::vector<uint32_t> pixels;
  DrawHistogram(figures, 256, 4, false, nullptr, &pixels);
  ASSERT_EQ(pixels.size(), 256u * 4u);
  const uint32_t g = kHistogramGrey;
  EXPECT_EQ(Column(pixels, 10, 256, 4), (std::vector<uint32_t>{g, g, g, g}));
  EXPECT_EQ(Column(pixels, 20, 256, 4), (std::vector<uint32_t>{kBack, kBack, g, g}));
  EXPECT_EQ(Column(pixels, 30, 256, 4), (std::vector<uint32_t>{kBack, kBack, kBack, g}));
  EXPECT_EQ(Column(pixels, 11, 256, 4), (std::vector<uint32_t>{kBack, kBack, kBack, kBack}));
  // Logarithmic: the count of 20 rises to 3 rows (log 21 / log 41 of 4 is 3.3).
  DrawHistogram(figures, 256, 4, true, nullptr, &pixels);
  EXPECT_EQ(Column(pixels, 20, 256, 4), (std::vector<uint32_t>{kBack, g, g, g}));
}

TEST(DrawHistogram, NarrowColumnsShowTheirLargestBin) {
  FrameFigures figures;
  figures.channels = 1;
  figures.bins[0][12] = 1;
  // The largest bin, 4, is also the peak, so the bar fills the plot. Showing the first bin, or the
  // average of 5 / 4 = 1.25, would give a single row.
  figures.bins[0][14] = 4;  // column 3 of 64 holds bins 12 to 15
  std::vector<uint32_t> pixels;
  DrawHistogram(figures, 64, 4, false, nullptr, &pixels);
  const uint32_t g = kHistogramGrey;
  EXPECT_EQ(Column(pixels, 3, 64, 4), (std::vector<uint32_t>{g, g, g, g}));
}

TEST(DrawHistogram, ColoursAddWhereChannelsOverlap) {
  FrameFigures figures;
  // All three channels share one peak, 4, so their heights compare: green's 2 is half the plot
  // although it is green's own largest count. From the top, bin 5 reads red, red, red + green =
  // yellow, and all three = white.
  figures.channels = 3;
  figures.bins[0][5] = 4;  // red to the top
  figures.bins[1][5] = 2;  // green half way
  figures.bins[2][5] = 1;  // blue one row
  figures.bins[2][6] = 4;
  std::vector<uint32_t> pixels;
  DrawHistogram(figures, 256, 4, false, nullptr, &pixels);
  EXPECT_EQ(Column(pixels, 5, 256, 4), (std::vector<uint32_t>{0xFF0000, 0xFF0000, 0xFFFF00, 0xFFFFFF}));
  EXPECT_EQ(Column(pixels, 6, 256, 4), (std::vector<uint32_t>{0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}));
}

TEST(DrawHistogram, MarksTheDisplayRangeAtItsBins) {
  FrameFigures figures;
  figures.channels = 1;
  // With a full scale of 65535 a bin holds 256 values: 1000 / 256 = 3.9 falls in bin 3 and 40000 /
  // 256 = 156.25 in bin 156.
  figures.fullScale = 65535;
  figures.bins[0][100] = 3;
  std::vector<uint32_t> pixels;
  // 16 bits: 1000 is in bin 3, 40000 in bin 156.
  const DisplayRange range{1000, 40000};
  DrawHistogram(figures, 256, 4, false, &range, &pixels);
  const std::vector<uint32_t> mark(4, kHistogramMark);
  // A mark takes the full height of its column, even where the bin is empty.
  EXPECT_EQ(Column(pixels, 3, 256, 4), mark);
  EXPECT_EQ(Column(pixels, 156, 256, 4), mark);
  EXPECT_EQ(Column(pixels, 4, 256, 4), std::vector<uint32_t>(4, kBack));
  // 512 wide: each bin has two columns; the mark is on the first.
  DrawHistogram(figures, 512, 4, false, &range, &pixels);
  // Bin 3 covers columns 6 and 7 at this width.
  EXPECT_EQ(Column(pixels, 6, 512, 4), mark);
  EXPECT_EQ(Column(pixels, 7, 512, 4), std::vector<uint32_t>(4, kBack));
}

TEST(DrawHistogram, BeforeTheFirstFrameOnlyBackground) {
  std::vector<uint32_t> pixels;
  const DisplayRange range{0, 255};
  // Default figures stand for no frame yet. The range passed must leave no marks, and the vector
  // is still sized to 30 * 5 = 150 pixels.
  DrawHistogram(FrameFigures(), 30, 5, true, &range, &pixels);
  EXPECT_EQ(pixels, std::vector<uint32_t>(150, kBack));
}

}  // namespace
