// Pictures played by the board, through the real driver and vorquill-grab, back into the
// files vorquill-grab saves (--record for every frame, --out for the last): every byte as the
// board's conversion rules and the driver's delivery (grey unchanged, colour as R, G, B) say.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "decoded_picture.h"
#include "cli/exit_codes.h"
#include "grab_checks.h"
#include "grab_process.h"
#include "test_pattern.h"
#include "test_pictures.h"

namespace {

// The file vorquill-grab saved, in the layout the driver delivered.
::testing::AssertionResult Saved(const std::string& path, DecodedPicture* picture) {
  std::string error;
  if (!DecodePicture(ReadBytes(path), picture, &error)) return ::testing::AssertionFailure() << path << ": " << error;
  return ::testing::AssertionSuccess();
}

constexpr int32_t kWidth = 40, kHeight = 30;

// In name order: the pattern "shots\*" takes every picture, and the notes file is passed over.
std::vector<TestPicture> Shots() {
  return {MakeTestPicture("1_grey8.pgm", kWidth, kHeight, 1, 8, 11),
          MakeTestPicture("2_rgb16.ppm", kWidth, kHeight, 3, 16, 12),
          MakeTestPicture("3_grey16.png", kWidth, kHeight, 1, 16, 13),
          MakeTestPicture("4_rgba8.png", kWidth, kHeight, 4, 8, 14),
          MakeTestPicture("5_other_size.bmp", 27, 41, 3, 8, 15)};
}

struct RoundTripCase {
  const char* name;
  int32_t bytesPerPixel;
  const char* extension;  // of what vorquill-grab writes
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class GrabPictures : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  TempFolder folder_;
};

TEST_P(GrabPictures, EveryFrameIsItsPictureAsTheBoardStoresItAndTheDriverDelivers) {
  const RoundTripCase& c = GetParam();
  const std::vector<TestPicture> shots = Shots();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_TRUE(CreateDirectoryA((folder_ / "shots").c_str(), nullptr));
  for (const TestPicture& p : shots) ASSERT_TRUE(WriteTestPicture(p, folder_ / ("shots\\" + p.name))) << p.name;
  ASSERT_TRUE(WriteWholeFile(folder_ / "shots\\notes.txt", "where these came from"));
  ASSERT_TRUE(WriteWholeFile(folder_ / "Shots.cam", "Width=40\nHeight=30\nBytesPerPixel=" +
                                                        std::to_string(c.bytesPerPixel) +
                                                        "\nFrameRate=200\nPictures=shots\\*\n"));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "Shots.cam", false));

  // Once through the five and on to the second again, one frame at a time: a pipelined read
  // that a busy machine cannot name is left out, and its number would then show no picture.
  constexpr int kFrames = 7;
  const std::string ext = c.extension;
  const GrabRun run = RunGrab(folder_, "--frames " + std::to_string(kFrames) + " --async --quiet --record rec\\frame-%d." + ext +
                                           " --out last." + ext);
  ASSERT_TRUE(run.finished) << run.output;
  ASSERT_EQ(run.exitCode, static_cast<DWORD>(kExitSuccess)) << run.output;
  for (int n = 0; n <= kFrames; ++n) {
    // Frame n of the run is picture n mod 5; kFrames stands for the --out picture, the last.
    const std::string path = n < kFrames ? folder_ / ("rec\\frame-" + std::to_string(n) + "." + ext) : folder_ / ("last." + ext);
    const TestPicture& shown = shots[static_cast<size_t>((n < kFrames ? n : kFrames - 1) % shots.size())];
    DecodedPicture picture;
    ASSERT_TRUE(Saved(path, &picture));
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    const std::vector<uint8_t> board = ExpectedBoardFrame(shown, kWidth, kHeight, c.bytesPerPixel);
    EXPECT_EQ(picture.pixels, DeliveredFrame(board, kWidth, kHeight, c.bytesPerPixel)) << path << " should be " << shown.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GrabPictures,
                         ::testing::Values(RoundTripCase{"Grey8Pgm", 1, "pgm"}, RoundTripCase{"Grey16Png", 2, "png"},
                                           RoundTripCase{"Rgb24Ppm", 3, "ppm"}, RoundTripCase{"Rgb32Bmp", 4, "bmp"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SampleCase {
  const char* camera;
  const char* picture;  // what the third frame shows
  int32_t bytesPerPixel;
  bool frameCode;
};
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.camera; }

class GrabSamplePictures : public ::testing::TestWithParam<SampleCase> {
 protected:
  TempFolder folder_;
};

// The sample cameras play the pictures shipped beside them, at their own size and depth.
TEST_P(GrabSamplePictures, ThirdFrameIsTheThirdPicture) {
  const SampleCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, c.camera, false));
  const GrabRun run = RunGrab(folder_, "--frames 3 --quiet --out frame.png");
  ASSERT_TRUE(run.finished) << run.output;
  ASSERT_EQ(run.exitCode, static_cast<DWORD>(kExitSuccess)) << run.output;
  EXPECT_NE(run.output.find("Frame     320 x 240 pixels, " + std::to_string(8 * c.bytesPerPixel) + " bits per pixel"),
            std::string::npos)
      << run.output;

  DecodedPicture saved, shipped;
  ASSERT_TRUE(Saved(folder_ / "frame.png", &saved));
  ASSERT_TRUE(Saved(folder_ / c.picture, &shipped));
  ASSERT_EQ(shipped.width, 320);
  ASSERT_EQ(shipped.height, 240);
  // Same size and kind: the board stores the picture as it is, and the driver delivers it so.
  if (c.frameCode) PatternWriteCode(shipped.pixels.data(), 2, 320, 240, c.bytesPerPixel);
  EXPECT_EQ(saved.pixels, shipped.pixels);
}

INSTANTIATE_TEST_SUITE_P(SampleCameras, GrabSamplePictures,
                         ::testing::Values(SampleCase{"Pictures_Label_Rgb24.cam", "pictures\\label\\label_02.png", 3, true},
                                           SampleCase{"Pictures_Slide_Mono16.cam", "pictures\\slide\\slide_02.png", 2,
                                                      false}));

}  // namespace
