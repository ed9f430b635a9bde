// The live window's pixels: every frame layout, display range and tint to B, G, R, 0 as a table,
// and the rectangle that keeps the frame's aspect ratio in any window.
#include "live/display_pixels.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr DisplayRange kAuto{0, 0};  // in the table: the window's automatic range

struct PixelCase {
  const char* name;
  int32_t channels, bytesPerSample;
  std::vector<uint8_t> frame;       // 2 x 1 pixels as the driver delivers them
  DisplayRange range;               // kAuto: AutoRange of the frame
  bool tint;
  std::vector<uint32_t> expected;   // 0x00RRGGBB: bytes B, G, R, 0 in memory
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class DisplayPixelsTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(DisplayPixelsTest, ConvertsToScreenOrder) {
  const PixelCase& c = GetParam();
  FrameImage image;
  image.width = 2;
  image.height = 1;
  image.channels = c.channels;
  image.bytesPerSample = c.bytesPerSample;
  image.pixels = c.frame.data();
  FrameFigures figures;
  MeasureFrame(image, &figures);
  const bool automatic = c.range.low == kAuto.low && c.range.high == kAuto.high;
  std::vector<uint32_t> out{0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
  ToDisplayPixels(image, automatic ? AutoRange(image, figures) : c.range, c.tint, out.data());
  EXPECT_EQ(out[2], 0xDEADBEEFu) << "wrote past the frame";
  out.resize(2);
  EXPECT_EQ(out, c.expected);
  // The bytes a DIB reads: blue first.
  const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
  EXPECT_EQ(bytes[0], c.expected[0] & 0xFF);
  EXPECT_EQ(bytes[2], (c.expected[0] >> 16) & 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DisplayPixelsTest,
    ::testing::Values(
        // Delivered R, G, B: red stays red, blue stays blue.
        PixelCase{"ColourKeepsItsColours", 3, 1, {255, 0, 0, 0, 0, 255}, kAuto, false, {0xFF0000, 0x0000FF}},
        PixelCase{"ColourIgnoresARange", 3, 1, {10, 20, 30, 40, 50, 60}, {100, 200}, false, {0x0A141E, 0x28323C}},
        PixelCase{"Grey8AsItIs", 1, 1, {77, 200}, kAuto, false, {0x4D4D4D, 0xC8C8C8}},
        // 1000 and 3000, little-endian: the frame's own range becomes black to white.
        PixelCase{"Grey16StretchedToItsRange", 1, 2, {0xE8, 0x03, 0xB8, 0x0B}, kAuto, false, {0x000000, 0xFFFFFF}},
        // One level everywhere: its high byte, 0x12.
        PixelCase{"Grey16OfOneLevel", 1, 2, {0x34, 0x12, 0x34, 0x12}, kAuto, false, {0x121212, 0x121212}},
        // Fixed 1000:3000: 500 is below (black), 2000 the middle, 127.5 rounded up.
        PixelCase{"Grey16FixedRange", 1, 2, {0xF4, 0x01, 0xD0, 0x07}, {1000, 3000}, false, {0x000000, 0x808080}},
        // 4000 is above the fixed range: white, whatever the frame's own range.
        PixelCase{"Grey16FixedRangeClipsAbove", 1, 2, {0xD0, 0x07, 0xA0, 0x0F}, {1000, 3000}, false, {0x808080, 0xFFFFFF}},
        // 8-bit over 50:100: 75 is the middle (128), 40 black.
        PixelCase{"Grey8FixedRange", 1, 1, {75, 40}, {50, 100}, false, {0x808080, 0x000000}},
        // A range above 255 leaves every 8-bit sample black.
        PixelCase{"Grey8RangeAboveItsScale", 1, 1, {255, 0}, {300, 1000}, false, {0x000000, 0x000000}},
        PixelCase{"Grey8SaturatedRed", 1, 1, {255, 254}, kAuto, true, {0xFF0000, 0xFEFEFE}},
        PixelCase{"Grey8SaturatedUntintedIsWhite", 1, 1, {255, 254}, kAuto, false, {0xFFFFFF, 0xFEFEFE}},
        // 65535 is the format's maximum; 65534 is not, though the range shows it white.
        PixelCase{"Grey16SaturatedRed", 1, 2, {0xFF, 0xFF, 0xFE, 0xFF}, {0, 1000}, true, {0xFF0000, 0xFFFFFF}},
        PixelCase{"ColourAnySampleAtFullIsRed", 3, 1, {10, 255, 30, 254, 254, 254}, kAuto, true, {0xFF0000, 0xFEFEFE}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

TEST(DisplayPixels, Grey16MiddleLevelsScaleLinearly) {
  // 100, 150, 200 over a range of 100 to 200: the middle sample lands on 128 (127.5 rounded).
  const std::vector<uint8_t> frame = {100, 0, 150, 0, 200, 0};
  FrameImage image;
  image.width = 3;
  image.height = 1;
  image.bytesPerSample = 2;
  image.pixels = frame.data();
  std::vector<uint32_t> out(3);
  ToDisplayPixels(image, DisplayRange{100, 200}, false, out.data());
  EXPECT_EQ(out, (std::vector<uint32_t>{0x000000, 0x808080, 0xFFFFFF}));
}

TEST(DisplayPixels, AutoRangeIsTheFramesOwnOnlyFor16BitGrey) {
  FrameFigures figures;
  figures.channels = 1;
  figures.minimum = 1200;
  figures.maximum = 4100;
  FrameImage grey16;
  grey16.bytesPerSample = 2;
  const DisplayRange own = AutoRange(grey16, figures);
  EXPECT_EQ(own.low, 1200u);
  EXPECT_EQ(own.high, 4100u);
  figures.minimum = 12;
  figures.maximum = 41;
  for (const FrameImage& layout : {FrameImage{0, 0, 1, 1, nullptr}, FrameImage{0, 0, 3, 1, nullptr}}) {
    const DisplayRange whole = AutoRange(layout, figures);
    EXPECT_EQ(whole.low, 0u);
    EXPECT_EQ(whole.high, 255u);
  }
}

struct FitCase {
  const char* name;
  int32_t frameWidth, frameHeight, areaWidth, areaHeight;
  ViewRect expected;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FitFrameTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitFrameTest, KeepsTheAspectRatioCentred) {
  const FitCase& c = GetParam();
  const ViewRect r = FitFrame(c.frameWidth, c.frameHeight, c.areaWidth, c.areaHeight);
  EXPECT_EQ(r.left, c.expected.left);
  EXPECT_EQ(r.top, c.expected.top);
  EXPECT_EQ(r.width, c.expected.width);
  EXPECT_EQ(r.height, c.expected.height);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, FitFrameTest,
    ::testing::Values(FitCase{"SameShape", 640, 480, 320, 240, {0, 0, 320, 240}},
                      FitCase{"WideAreaBarsLeftAndRight", 1004, 1004, 800, 300, {250, 0, 300, 300}},
                      FitCase{"TallAreaBarsAboveAndBelow", 640, 480, 400, 600, {0, 150, 400, 300}},
                      FitCase{"Enlarged", 128, 96, 512, 400, {0, 8, 512, 384}},
                      FitCase{"RoundsToTheNearestPixel", 3, 2, 100, 100, {0, 16, 100, 67}},
                      FitCase{"TinyAreaStillOnePixel", 2048, 16, 10, 10, {0, 4, 10, 1}},
                      FitCase{"EmptyArea", 640, 480, 0, 100, {0, 0, 0, 0}},
                      FitCase{"EmptyFrame", 0, 480, 640, 480, {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

}  // namespace
