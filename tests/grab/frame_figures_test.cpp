// What the live window measures in a frame, as a table of small frames: the histogram bins,
// the darkest, mean and brightest sample, the saturated pixels, and the status bar's text for
// them and for one pixel.
#include "live/frame_figures.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

FrameImage Frame(int32_t width, int32_t height, int32_t channels, int32_t bytesPerSample,
                 const std::vector<uint8_t>& pixels) {
  FrameImage frame;
  frame.width = width;
  frame.height = height;
  frame.channels = channels;
  frame.bytesPerSample = bytesPerSample;
  frame.pixels = pixels.data();
  return frame;
}

struct FiguresCase {
  const char* name;
  int32_t width, height, channels, bytesPerSample;
  std::vector<uint8_t> pixels;
  uint32_t fullScale;
  std::vector<std::map<int, uint32_t>> bins;  // per channel: the bins that are not empty
  const char* text;                           // FiguresText
};

void PrintTo(const FiguresCase& c, std::ostream* os) { *os << c.name; }

class FrameFiguresTest : public ::testing::TestWithParam<FiguresCase> {};

TEST_P(FrameFiguresTest, MeasuresEverySample) {
  const FiguresCase& c = GetParam();
  FrameFigures figures;
  figures.bins[0][7] = 99;  // left from an earlier frame: must not survive
  MeasureFrame(Frame(c.width, c.height, c.channels, c.bytesPerSample, c.pixels), &figures);
  ASSERT_EQ(figures.channels, static_cast<int32_t>(c.bins.size()));
  EXPECT_EQ(figures.fullScale, c.fullScale);
  for (size_t channel = 0; channel < 3; ++channel) {
    for (int bin = 0; bin < kHistogramBins; ++bin) {
      uint32_t expected = 0;
      if (channel < c.bins.size()) {
        const auto found = c.bins[channel].find(bin);
        if (found != c.bins[channel].end()) expected = found->second;
      }
      EXPECT_EQ(figures.bins[channel][bin], expected) << "channel " << channel << ", bin " << bin;
    }
  }
  EXPECT_EQ(FiguresText(figures), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameFiguresTest,
    ::testing::Values(
        FiguresCase{"Grey8", 3, 2, 1, 1, {0, 10, 10, 200, 255, 255}, 255,
                    {{{0, 1}, {10, 2}, {200, 1}, {255, 2}}}, "min 0  mean 121.7  max 255  saturated 2"},
        // 16 bits: 256 levels a bin. 255 and 256 fall in bins 0 and 1; 65535 is saturated,
        // 65280 (bin 255 too) is not.
        FiguresCase{"Grey16BinsOf256Levels", 4, 1, 1, 2, {0xFF, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF}, 65535,
                    {{{0, 1}, {1, 1}, {255, 2}}}, "min 255  mean 32831.5  max 65535  saturated 1"},
        FiguresCase{"Grey16OfOneLevel", 2, 2, 1, 2, {0xE8, 0x03, 0xE8, 0x03, 0xE8, 0x03, 0xE8, 0x03}, 65535,
                    {{{3, 4}}}, "min 1000  mean 1000.0  max 1000  saturated 0"},
        // R, G, B each their own histogram; figures over all samples; a pixel with any sample
        // at 255 is saturated once.
        FiguresCase{"ColourPerChannel", 2, 1, 3, 1, {255, 0, 255, 10, 20, 30}, 255,
                    {{{255, 1}, {10, 1}}, {{0, 1}, {20, 1}}, {{255, 1}, {30, 1}}},
                    "min 0  mean 95.0  max 255  saturated 1"}),
    [](const ::testing::TestParamInfo<FiguresCase>& info) { return std::string(info.param.name); });

TEST(FrameFigures, NoFrameNoFigures) {
  FrameFigures figures;
  MeasureFrame(Frame(0, 10, 1, 1, {}), &figures);
  EXPECT_EQ(figures.channels, 0);
  EXPECT_EQ(FiguresText(figures), "");
}

struct PixelTextCase {
  const char* name;
  int32_t channels, bytesPerSample;
  int32_t x, y;
  const char* text;
};

void PrintTo(const PixelTextCase& c, std::ostream* os) { *os << c.name; }

class PixelTextTest : public ::testing::TestWithParam<PixelTextCase> {};

// A 3 x 2 frame whose bytes count up from 1: pixel (x, y) starts at byte (y * 3 + x) * size.
TEST_P(PixelTextTest, NamesThePixelAndItsValueAtItsOwnDepth) {
  const PixelTextCase& c = GetParam();
  std::vector<uint8_t> pixels(static_cast<size_t>(6 * c.channels * c.bytesPerSample));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(PixelText(Frame(3, 2, c.channels, c.bytesPerSample, pixels), c.x, c.y), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, PixelTextTest,
    ::testing::Values(PixelTextCase{"Grey8", 1, 1, 2, 1, "x 2 y 1: 6"},
                      // Bytes 11 and 12 little-endian: 12 * 256 + 11.
                      PixelTextCase{"Grey16", 1, 2, 2, 1, "x 2 y 1: 3083"},
                      PixelTextCase{"Colour", 3, 1, 1, 0, "x 1 y 0: R 4 G 5 B 6"},
                      PixelTextCase{"RightOfTheFrame", 1, 1, 3, 0, ""},
                      PixelTextCase{"BelowTheFrame", 1, 1, 0, 2, ""},
                      PixelTextCase{"LeftOfTheFrame", 3, 1, -1, 0, ""}),
    [](const ::testing::TestParamInfo<PixelTextCase>& info) { return std::string(info.param.name); });

// The widest readout a frame can show is made from values alone, in the same words.
TEST(PixelValuesText, SpeaksAsTheReadout) {
  const uint32_t white[3] = {255, 255, 255};
  EXPECT_EQ(PixelValuesText(3, 319, 239, white), "x 319 y 239: R 255 G 255 B 255");
  const uint32_t top[1] = {65535};
  EXPECT_EQ(PixelValuesText(1, 0, 9999, top), "x 0 y 9999: 65535");
}

TEST(RecordingText, SaysWhetherItRecordsAndWhatItWrote) {
  EXPECT_EQ(RecordingText(LiveRecording{}), "");
  EXPECT_EQ(RecordingText(LiveRecording{true, false, 118, 0}), "recording: 118 written, 0 left out");
  EXPECT_EQ(RecordingText(LiveRecording{true, true, 40, 2}), "recording stopped: 40 written, 2 left out");
}

}  // namespace

