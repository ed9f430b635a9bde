// The board's test picture and camera file format: portable code, also run natively under
// the sanitizers.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "camera_file.h"
#include "test_pattern.h"

namespace {

struct Geometry {
  int32_t width, height, bytesPerPixel;
  uint32_t frame;
};
void PrintTo(const Geometry& g, std::ostream* os) {
  *os << g.width << "x" << g.height << "x" << g.bytesPerPixel << " frame " << g.frame;
}

// Makes the buffer one byte longer than the frame and leaves 0xEE there as a guard: 20 x 10 x 3
// gives 600 bytes of picture and the guard at index 600.
std::vector<uint8_t> Filled(const Geometry& g) {
  std::vector<uint8_t> bytes(static_cast<size_t>(g.width) * g.height * g.bytesPerPixel + 1, 0xEE);
  FillPattern(bytes.data(), g.frame, g.width, g.height, g.bytesPerPixel);
  return bytes;
}

class PatternFill : public ::testing::TestWithParam<Geometry> {};

TEST_P(PatternFill, EveryByteIsTheFormulaAndNothingBeyond) {
  const Geometry g = GetParam();
  const std::vector<uint8_t> bytes = Filled(g);
  // Runs on through lines, pixels and bytes without gaps, so the loops also establish that lines
  // carry no padding. After them it stands at the guard byte.
  size_t i = 0;
  for (int32_t y = 0; y < g.height; ++y) {
    for (int32_t x = 0; x < g.width; ++x) {
      for (int32_t k = 0; k < g.bytesPerPixel; ++k, ++i) {
        ASSERT_EQ(bytes[i], PatternByte(g.frame, x, y, k, g.bytesPerPixel, g.width, g.height))
            << "x " << x << " y " << y << " k " << k;
      }
    }
  }
  EXPECT_EQ(bytes[i], 0xEE) << "wrote past the frame";
}

TEST_P(PatternFill, FrameCodeReadsBack) {
  const Geometry g = GetParam();
  uint32_t code = 0;
  // Reading must succeed exactly when the picture has at least 3 lines, so the lower ones check
  // the refusal and then return early.
  ASSERT_EQ(PatternReadCode(Filled(g).data(), g.width, g.height, g.bytesPerPixel, &code), g.height >= 3);
  if (g.height < 3) return;
  // A line narrower than 32 pixels holds only as many bits as it has pixels: 20 wide gives the
  // mask 0xFFFFF. The case for 32 and more is separate because shifting a 32-bit value by 32 is
  // undefined.
  const uint32_t mask = g.width >= 32 ? 0xFFFFFFFFu : (1u << g.width) - 1;
  EXPECT_EQ(code, g.frame & mask);
}

// Widths 31 and 33 lie on either side of the 32 code bits: frame 0xFFFFFFFF reads back as
// 0x7FFFFFFF at 31, while 1u << 31 survives whole at 33. The 1 x 1 and 7 x 2 pictures are too low
// to carry a code.
INSTANTIATE_TEST_SUITE_P(Geometries, PatternFill,
                         ::testing::Values(Geometry{640, 480, 1, 0}, Geometry{640, 480, 2, 7},
                                           Geometry{640, 480, 3, 12345}, Geometry{640, 480, 4, 0xDEADBEEF},
                                           Geometry{20, 10, 3, 5}, Geometry{1, 1, 3, 3}, Geometry{7, 2, 4, 9},
                                           Geometry{31, 3, 2, 0xFFFFFFFF}, Geometry{33, 5, 1, 1u << 31}));

TEST(Pattern, FirstBarIsPureRedStoredBlueFirst) {
  for (int32_t bpp : {3, 4}) {
    const Geometry g{640, 480, bpp, 40};  // stripe far from the first pixel
    const std::vector<uint8_t> bytes = Filled(g);
    EXPECT_EQ(bytes[0], 0) << bpp;
    EXPECT_EQ(bytes[1], 0) << bpp;
    EXPECT_EQ(bytes[2], 255) << bpp;
    // Only the four-byte layout has this byte, and it is 255 rather than left as it was.
    if (bpp == 4) {
      EXPECT_EQ(bytes[3], 255);
    }
  }
}

// A picture with equal first and third bytes would look the same with red and blue swapped; this
// keeps such a swap visible at each pixel of the bars.
TEST(Pattern, BarsDifferInFirstAndThirdByteEverywhere) {
  const Geometry g{96, 30, 3, 3};
  const std::vector<uint8_t> bytes = Filled(g);
  for (int32_t y = 0; y < PatternBarsHeight(g.height); ++y) {
    for (int32_t x = 0; x < g.width; ++x) {
      const size_t p = (static_cast<size_t>(y) * g.width + x) * 3;
      ASSERT_NE(bytes[p], bytes[p + 2]) << "x " << x << " y " << y;
    }
  }
}

TEST(Pattern, BottomIsARampAndTheStripeMovesOneWidthPerFrame) {
  // At width 256 the level x * 255 / 255 is x itself, so each step of the ramp is exactly one grey
  // level.
  const int32_t width = 256, height = 9;
  const int32_t y = height - 2;  // ramp line above the frame code
  const int32_t stripe = PatternStripeWidth(width);
  for (uint32_t frame = 0; frame < 3; ++frame) {
    for (int32_t x = 0; x < width; ++x) {
      // The stripe covers [frame * stripe, (frame + 1) * stripe), so successive frames touch
      // without overlapping. Inside it the ramp is inverted: level 10 becomes 245.
      const bool inStripe = x >= static_cast<int32_t>(frame) * stripe && x < static_cast<int32_t>(frame + 1) * stripe;
      const uint8_t level = static_cast<uint8_t>(x * 255 / (width - 1));
      ASSERT_EQ(PatternByte(frame, x, y, 0, 1, width, height), inStripe ? 255 - level : level)
          << "frame " << frame << " x " << x;
    }
  }
}

TEST(Pattern, GreyDepthsShowTheSamePicture) {
  for (int32_t x : {0, 120, 300, 639}) {
    const PatternRgb c = PatternColour(3, x, 10, 640, 480);
    EXPECT_EQ(PatternByte(3, x, 10, 0, 1, 640, 480), PatternGrey(c));
    // In the two-byte layout the second byte is the grey and the first its complement, so a grey
    // of 100 is stored as 155, 100.
    EXPECT_EQ(PatternByte(3, x, 10, 1, 2, 640, 480), PatternGrey(c));
    EXPECT_EQ(PatternByte(3, x, 10, 0, 2, 640, 480), 255 - PatternGrey(c));
  }
}

struct CameraCase {
  const char* name;
  const char* text;
  bool ok;
  // Ignored when ok is false, which is why the refused rows leave it empty.
  CameraConfig expected;
};
void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.name; }

class CameraText : public ::testing::TestWithParam<CameraCase> {};

TEST_P(CameraText, ParsesOrRefusesWhole) {
  const CameraCase& c = GetParam();
  CameraConfig camera;
  camera.width = -5;  // untouched on failure
  EXPECT_EQ(ParseCameraText(c.text, &camera), c.ok);
  // Apart from the width set above, these are the values a fresh CameraConfig holds, so a refusal
  // must leave all six fields alone, including any read before the bad line.
  const CameraConfig expected = c.ok ? c.expected : CameraConfig{-5, 480, 1, 50.0, "", false};
  EXPECT_EQ(camera.width, expected.width);
  EXPECT_EQ(camera.height, expected.height);
  EXPECT_EQ(camera.bytesPerPixel, expected.bytesPerPixel);
  EXPECT_DOUBLE_EQ(camera.frameRate, expected.frameRate);
  EXPECT_EQ(camera.pictures, expected.pictures);
  EXPECT_EQ(camera.frameCode, expected.frameCode);
}

// Most refused rows spoil a single thing in an otherwise good file. HugeHeight does not fit in 32
// bits and must be refused, not wrapped; DefaultRate leaves out the rate and gets 50.
INSTANTIATE_TEST_SUITE_P(
    Files, CameraText,
    ::testing::Values(
        CameraCase{"Full", "; c\r\nWidth=1004\r\nHeight=1004\r\nBytesPerPixel=3\r\nFrameRate=48\r\nPattern=Bars\r\n", true,
                   {1004, 1004, 3, 48.0, "", false}},
        CameraCase{"SpacesCaseComments", "  width = 20 ; w\n\nHEIGHT=10\nbytesperpixel=4\nframerate=2.5", true, {20, 10, 4, 2.5, "", false}},
        CameraCase{"DefaultRate", "Width=8\nHeight=8\nBytesPerPixel=1", true, {8, 8, 1, 50.0, "", false}},
        CameraCase{"Empty", "", false, {}},
        CameraCase{"MissingDepth", "Width=8\nHeight=8\n", false, {}},
        CameraCase{"UnknownKey", "Width=8\nHeight=8\nBytesPerPixel=1\nGain=3\n", false, {}},
        CameraCase{"NoEquals", "Width=8\nHeight 8\nBytesPerPixel=1\n", false, {}},
        CameraCase{"DepthFive", "Width=8\nHeight=8\nBytesPerPixel=5\n", false, {}},
        CameraCase{"ZeroWidth", "Width=0\nHeight=8\nBytesPerPixel=1\n", false, {}},
        CameraCase{"HugeHeight", "Width=8\nHeight=99999999999\nBytesPerPixel=1\n", false, {}},
        CameraCase{"TrailingJunk", "Width=8x\nHeight=8\nBytesPerPixel=1\n", false, {}},
        CameraCase{"ZeroRate", "Width=8\nHeight=8\nBytesPerPixel=1\nFrameRate=0\n", false, {}},
        CameraCase{"OtherPattern", "Width=8\nHeight=8\nBytesPerPixel=1\nPattern=Noise\n", false, {}},
        // Pictures: the size may come from the first picture (0 until then), each side alone.
        CameraCase{"PicturesSizeFromFirst", "BytesPerPixel=3\nPictures = frames\\*.png \nFrameCode=1\n", true,
                   {0, 0, 3, 50.0, "frames\\*.png", true}},
        CameraCase{"PicturesWidthOnly", "Width=8\nBytesPerPixel=2\nPictures=C:\\shots\nFrameCode=0\n", true,
                   {8, 0, 2, 50.0, "C:\\shots", false}},
        CameraCase{"PicturesWithPattern", "Width=8\nHeight=4\nBytesPerPixel=1\nPattern=Bars\nPictures=a.png\n", true,
                   {8, 4, 1, 50.0, "a.png", false}},
        CameraCase{"PicturesEmpty", "BytesPerPixel=1\nPictures=\n", false, {}},
        CameraCase{"PicturesNeedDepth", "Pictures=a.png\n", false, {}},
        CameraCase{"FrameCodeTwo", "Width=8\nHeight=8\nBytesPerPixel=1\nFrameCode=2\n", false, {}},
        CameraCase{"NoSizeNoPictures", "Height=8\nBytesPerPixel=1\nFrameCode=1\n", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
