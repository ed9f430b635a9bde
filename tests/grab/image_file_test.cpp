// Writing a picture file: the bytes on disk are the encoded ones, and a file that cannot be
// created is reported; before any grab, whether a frame's picture can be written at all.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pictures/image_writer.h"
#include "temp_folder.h"

namespace {

const std::vector<uint8_t> kRgbPixels = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};

FrameImage RgbImage() {
  FrameImage image;
  image.width = 2;
  image.height = 2;
  image.channels = 3;
  image.pixels = kRgbPixels.data();
  return image;
}

TEST(ImageWriter, WritesTheEncodedBytesToTheFile) {
  TempFolder folder;
  const FrameImage image = RgbImage();
  std::vector<uint8_t> encoded;
  std::string error;
  ASSERT_TRUE(EncodeImage(image, ImageFormat::kPng, &encoded, &error)) << error;
  ASSERT_TRUE(WriteImageFile(folder / "frame.PNG", image, &error)) << error;
  const std::string written = ReadWholeFile(folder / "frame.PNG");
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), encoded);
}

TEST(ImageWriter, ReportsAFileThatCannotBeCreated) {
  TempFolder folder;
  std::string error;
  EXPECT_FALSE(WriteImageFile(folder / "no such folder\\frame.ppm", RgbImage(), &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

// The frame's layout and where its picture goes, checked with no pixels: what vorquill-grab
// knows right after the open.
struct TargetCase {
  const char* name;
  const char* file;  // in the test's folder
  int32_t channels;
  int32_t bytesPerSample;
  bool existing;     // a picture of that name is there already
  bool usable;
  const char* error;  // part of the reason when not usable
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class ImageTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ImageTarget, IsCheckedWithoutPixelsAndLeavesNoTrace) {
  const TargetCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder / c.file;
  if (c.existing) {
    ASSERT_TRUE(WriteWholeFile(path, "earlier picture"));
  }
  FrameImage layout;
  layout.width = 640;
  layout.height = 480;
  layout.channels = c.channels;
  layout.bytesPerSample = c.bytesPerSample;
  std::string error;
  EXPECT_EQ(CheckImageTarget(path, layout, &error), c.usable) << error;
  if (!c.usable) {
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // The check writes nothing: an earlier picture keeps its bytes, and no new file is left.
  if (c.existing) {
    EXPECT_EQ(ReadWholeFile(path), "earlier picture");
  } else {
    EXPECT_FALSE(FileExists(path));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ImageTarget,
    ::testing::Values(TargetCase{"ColourPng", "frame.png", 3, 1, false, true, ""},
                      TargetCase{"Grey16Pgm", "frame.pgm", 1, 2, false, true, ""},
                      TargetCase{"OverAnEarlierPicture", "frame.bmp", 3, 1, true, true, ""},
                      TargetCase{"ColourPgm", "frame.pgm", 3, 1, false, false, "a colour frame cannot be saved as .pgm"},
                      TargetCase{"ColourPgmOverAnEarlierOne", "frame.pgm", 3, 1, true, false, "cannot be saved as .pgm"},
                      TargetCase{"NoSuchFolder", "no such folder\\frame.png", 1, 1, false, false,
                                 "its folder does not exist"},
                      TargetCase{"UnknownType", "frame.jpg", 1, 1, false, false, "unknown picture type"}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST(ImageTarget, AFolderInThePicturesPlaceIsRefused) {
  TempFolder folder;
  ASSERT_TRUE(CreateDirectoryA((folder / "frame.png").c_str(), nullptr));
  FrameImage layout;
  layout.width = 4;
  layout.height = 4;
  std::string error;
  EXPECT_FALSE(CheckImageTarget(folder / "frame.png", layout, &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

}  // namespace
