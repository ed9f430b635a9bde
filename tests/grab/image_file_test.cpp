// Writing a picture file: the bytes on disk are the encoded ones, and a file that cannot be
// created is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_writer.h"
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

}  // namespace
