// The live window's pixels: every frame layout to B, G, R, 0 as a table, and the rectangle that
// keeps the frame's aspect ratio in any window.
#include "display_pixels.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct PixelCase {
  const char* name;
  int32_t channels, bytesPerSample;
  std::vector<uint8_t> frame;       // 2 x 1 pixels as the driver delivers them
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
  std::vector<uint32_t> out{0xDEADBEEF};
  ToDisplayPixels(image, &out);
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
        PixelCase{"ColourKeepsItsColours", 3, 1, {255, 0, 0, 0, 0, 255}, {0xFF0000, 0x0000FF}},
        PixelCase{"Grey8AsItIs", 1, 1, {77, 200}, {0x4D4D4D, 0xC8C8C8}},
        // 1000 and 3000, little-endian: the frame's own range becomes black to white.
        PixelCase{"Grey16StretchedToItsRange", 1, 2, {0xE8, 0x03, 0xB8, 0x0B}, {0x000000, 0xFFFFFF}},
        // One level everywhere: its high byte, 0x12.
        PixelCase{"Grey16OfOneLevel", 1, 2, {0x34, 0x12, 0x34, 0x12}, {0x121212, 0x121212}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

TEST(DisplayPixels, Grey16MiddleLevelsScaleLinearly) {
  // 100, 150, 200 over a range of 100 to 200: the middle sample lands on 128 (127.5 rounded).
  const std::vector<uint8_t> frame = {100, 0, 150, 0, 200, 0};
  FrameImage image;
  image.width = 3;
  image.height = 1;
  image.bytesPerSample = 2;
  image.pixels = frame.data();
  std::vector<uint32_t> out;
  ToDisplayPixels(image, &out);
  EXPECT_EQ(out, (std::vector<uint32_t>{0x000000, 0x808080, 0xFFFFFF}));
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
