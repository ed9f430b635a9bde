// What a camera file states of its frames, as vorquill-grab reads it to tell, without the
// driver's log, whether the board took the file: the values it finds, and how a frame the
// driver reports is compared with them.
#include "driver/camera_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct StatedCase {
  const char* name;
  const char* text;
  int32_t width, height, bytesPerPixel;
  const char* words;  // DescribeStated
};

void PrintTo(const StatedCase& c, std::ostream* os) { *os << c.name; }

class CameraGeometryRead : public ::testing::TestWithParam<StatedCase> {};

TEST_P(CameraGeometryRead, FindsWhatTheFileStates) {
  const StatedCase& c = GetParam();
  const StatedGeometry stated = ReadStatedGeometry(c.text);
  EXPECT_EQ(stated.width, c.width);
  EXPECT_EQ(stated.height, c.height);
  EXPECT_EQ(stated.bytesPerPixel, c.bytesPerPixel);
  EXPECT_EQ(stated.Any(), c.width > 0 || c.height > 0 || c.bytesPerPixel > 0);
  EXPECT_EQ(DescribeStated(stated), c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CameraGeometryRead,
    ::testing::Values(
        StatedCase{"SampleCamera", "; 48 fps colour\r\nWidth=1004\r\nHeight=1004\r\nBytesPerPixel=3\r\nFrameRate=48\r\n",
                   1004, 1004, 3, "1004 x 1004 pixels, 3 bytes per pixel"},
        StatedCase{"KeysInAnyCaseWithSpaces", "  width = 640 ; the sensor\n\tHEIGHT=480\nbytesperpixel= 1\n", 640, 480, 1,
                   "640 x 480 pixels, 1 byte per pixel"},
        // A picture camera may take its size from its first picture: only the depth is stated.
        StatedCase{"PicturesWithoutSize", "BytesPerPixel=2\nPictures=slide\nFrameRate=10\n", 0, 0, 2,
                   "2 bytes per pixel"},
        StatedCase{"WidthAlone", "Width=320\n", 320, 0, 0, "320 pixels wide"},
        StatedCase{"OneLine", "Height=1\n", 0, 1, 0, "1 line"},
        // An unknown key is the board's to refuse; the sizes beside it are still what the file says.
        StatedCase{"UnknownKeyBeside", "Width=800\nHeight=600\nBytesPerPixel=1\nShutter=5\n", 800, 600, 1,
                   "800 x 600 pixels, 1 byte per pixel"},
        StatedCase{"ValuesThatAreNoSize", "Width=wide\nHeight=-480\nBytesPerPixel=0\n", 0, 0, 0, ""},
        StatedCase{"NumberWithTail", "Width=640px\nHeight=480\n", 0, 480, 0, "480 lines"},
        // A file in another form states nothing, whatever a line of it looks like.
        StatedCase{"AnotherForm", "[Camera]\nWidth=640\nHeight=480\n", 0, 0, 0, ""},
        StatedCase{"Empty", "", 0, 0, 0, ""}),
    [](const ::testing::TestParamInfo<StatedCase>& info) { return std::string(info.param.name); });

struct CompareCase {
  const char* name;
  StatedGeometry stated;
  int32_t width, height, bitDepth;  // reported
  const char* difference;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class CameraGeometryCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CameraGeometryCompare, NamesEveryValueThatDiffers) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(GeometryDifference(c.stated, c.width, c.height, c.bitDepth), c.difference);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, CameraGeometryCompare,
    ::testing::Values(CompareCase{"Same", {1004, 1004, 3}, 1004, 1004, 24, ""},
                      CompareCase{"SizeDiffers", {800, 600, 1}, 640, 480, 8, "800 x 600 pixels stated, 640 x 480 reported"},
                      CompareCase{"HeightAloneDiffers", {640, 240, 1}, 640, 480, 8,
                                  "640 x 240 pixels stated, 640 x 480 reported"},
                      CompareCase{"DepthDiffers", {640, 480, 2}, 640, 480, 8,
                                  "2 bytes per pixel stated, 8 bits per pixel reported"},
                      CompareCase{"Both", {2048, 1088, 3}, 640, 480, 8,
                                  "2048 x 1088 pixels stated, 640 x 480 reported, 3 bytes per pixel stated, 8 bits per "
                                  "pixel reported"},
                      // What is not stated is not compared.
                      CompareCase{"OnlyDepthStated", {0, 0, 1}, 640, 480, 8, ""},
                      CompareCase{"OnlyDepthStatedDiffers", {0, 0, 3}, 320, 240, 16,
                                  "3 bytes per pixel stated, 16 bits per pixel reported"},
                      CompareCase{"NothingStated", {}, 640, 480, 8, ""}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

}  // namespace
