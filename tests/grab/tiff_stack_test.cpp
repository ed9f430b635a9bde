// --record NAME.tif: every frame a page of one stack, in frame order, byte for byte the board's
// frame as the driver delivered it; a stack that would pass its limit goes on in NAME-001.tif, and the CSV
// says which file each frame is in. The native build reads the stacks back with libtiff, an
// independent reader; the Windows build with the tests' own small reader (tiff_read.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "expected_frame.h"
#include "recording/recorder.h"
#include "scratch_folder.h"
#include "pictures/tiff_pages.h"
#include "tiff_read.h"

namespace {

// Only the shape is set here. Whoever needs a picture points `pixels` at its own buffer, as the
// single-page test does.
FrameImage Layout(int32_t width, int32_t height, int32_t channels, int32_t bytesPerSample) {
  FrameImage layout;
  layout.width = width;
  layout.height = height;
  layout.channels = channels;
  layout.bytesPerSample = bytesPerSample;
  return layout;
}

// Frame n of the board's pattern as ReadFrame delivers it in this layout.
std::vector<uint8_t> FrameBytes(const FrameImage& layout, int64_t n) {
  // The last argument comes out as the bytes of a whole pixel: 3 for colour, otherwise 1 or 2 for
  // grey.
  return ExpectedHostFrame(static_cast<uint32_t>(n), layout.width, layout.height,
                           layout.channels == 3 ? 3 : layout.bytesPerSample);
}

::testing::AssertionResult PageHoldsFrame(const TiffPage& page, const FrameImage& layout, int64_t n) {
  // Compression 1 is uncompressed; photometric 2 is RGB and 1 is grey with 0 as black. A 16-bit
  // grey page must say 16 bits and one sample.
  if (page.width != static_cast<uint32_t>(layout.width) || page.height != static_cast<uint32_t>(layout.height) ||
      page.samples != layout.channels || page.bits != 8 * layout.bytesPerSample || page.compression != 1 ||
      page.photometric != (layout.channels == 3 ? 2 : 1)) {
    return ::testing::AssertionFailure() << "page of frame " << n << ": " << page.width << " x " << page.height << ", "
                                         << page.samples << " samples of " << page.bits << " bits, photometric "
                                         << page.photometric << ", compression " << page.compression;
  }
  // The vectors are compared with their sizes, so padding at the end of a row would fail as well
  // as a wrong byte.
  if (page.pixels != FrameBytes(layout, n)) return ::testing::AssertionFailure() << "page of frame " << n << " differs";
  return ::testing::AssertionSuccess();
}

// Returns the last column of each row after the header. It cuts at the last comma and undoes no
// quoting, which is enough for paths without commas or quotes.
std::vector<std::string> CsvFiles(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> files;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) files.push_back(line.substr(line.rfind(',') + 1));
  return files;
}

struct StackCase {
  const char* name;
  FrameImage layout;
  int pagesPerFile;  // 0: no limit
  std::vector<int> filePages;  // pages in run.tif, run-001.tif, ...
};

void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class TiffStackTest : public ::testing::TestWithParam<StackCase> {};

TEST_P(TiffStackTest, EveryFrameIsAPageInFrameOrder) {
  const StackCase& c = GetParam();
  ScratchFolder folder;
  RecordPlan plan;
  // The test does not create "runs", yet expects Start to succeed and the files to be there.
  plan.stack = folder / "runs/run.tif";
  plan.name = NumberedBeside(plan.stack, 3);
  plan.csv = folder / "runs/run.csv";
  plan.writers = 3;
  // Ten frames go through a queue of two with three writers, so the check that all ten are written
  // rests on this setting.
  plan.noDrop = true;
  plan.queueFrames = 2;
  // The limit is the exact size of a full file, so a file that just reaches it must still take its
  // last page. With 4 pages a file, ten frames split into 4, 4 and 2.
  if (c.pagesPerFile > 0) plan.stackLimit = kTiffHeaderBytes + TiffPageBytes(c.layout) * c.pagesPerFile;
  Recorder recorder(plan, c.layout);
  std::string error;
  ASSERT_TRUE(recorder.Start(&error)) << error;
  constexpr int kFrames = 10;
  // The vector is a temporary that is gone after this statement, so the recorder must be done with
  // the pointer when Offer returns.
  for (int64_t n = 0; n < kFrames; ++n) recorder.Offer(FrameBytes(c.layout, n).data(), n);
  // Finish comes before any reading, as the files are only compared once the recording has ended.
  const RecordingStats stats = recorder.Finish();
  EXPECT_EQ(stats.written, kFrames);
  EXPECT_FALSE(stats.stopped) << stats.stopReason;

  const std::vector<std::string> csv = CsvFiles(plan.csv);
  ASSERT_EQ(csv.size(), static_cast<size_t>(kFrames));
  // Runs on across the files, so the first page of run-001.tif must be the frame after the last
  // page of run.tif. The page counts of each case add up to kFrames, which keeps the index into
  // `csv` in range.
  int64_t frame = 0;
  for (size_t file = 0; file < c.filePages.size(); ++file) {
    const std::string path = file == 0 ? plan.stack : NumberedPath(plan.name, static_cast<int64_t>(file));
    const std::vector<TiffPage> pages = ReadPages(path, &error);
    EXPECT_TRUE(error.empty()) << error;
    ASSERT_EQ(pages.size(), static_cast<size_t>(c.filePages[file])) << path;
    for (const TiffPage& page : pages) {
      EXPECT_TRUE(PageHoldsFrame(page, c.layout, frame)) << path;
      EXPECT_EQ(csv[static_cast<size_t>(frame)], path) << "frame " << frame;
      ++frame;
    }
  }
  EXPECT_EQ(frame, kFrames);
  // The number after the last expected file: with {4, 4, 2} that is run-003.tif, which must not
  // exist.
  EXPECT_FALSE(std::ifstream(NumberedPath(plan.name, static_cast<int64_t>(c.filePages.size())))) << "a file too many";
}

// Grey8OddBytes has 5 x 3 = 15 bytes of pixels a page, an odd number, while TIFF wants each
// directory at an even offset. OnePagePerFile puts the limit at a single page, so that each frame
// after the first opens a new file.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffStackTest,
    ::testing::Values(StackCase{"Grey8OddBytes", Layout(5, 3, 1, 1), 0, {10}},
                      StackCase{"Grey16", Layout(7, 4, 1, 2), 0, {10}},
                      StackCase{"Rgb", Layout(6, 5, 3, 1), 0, {10}},
                      // A full stack goes on in the next file.
                      StackCase{"SplitAtTheLimit", Layout(6, 5, 3, 1), 4, {4, 4, 2}},
                      StackCase{"OnePagePerFile", Layout(3, 3, 1, 2), 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}),
    [](const ::testing::TestParamInfo<StackCase>& info) { return std::string(info.param.name); });

TEST(TiffPicture, OutWritesOnePage) {
  ScratchFolder folder;
  const FrameImage layout = Layout(9, 2, 3, 1);
  // Must outlive `image`, which only points into it.
  std::vector<uint8_t> pixels = FrameBytes(layout, 4);
  FrameImage image = layout;
  image.pixels = pixels.data();
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(EncodeImage(image, ImageFormat::kTiff, &bytes, &error)) << error;
  // The temporary stream is closed at the end of the statement, so the whole file is on disk
  // before ReadPages opens it. Binary mode keeps a pixel byte of 10 from growing into two bytes on
  // Windows.
  std::ofstream(folder / "one.tif", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
  const std::vector<TiffPage> pages = ReadPages(folder / "one.tif", &error);
  EXPECT_TRUE(error.empty()) << error;
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(PageHoldsFrame(pages[0], layout, 4));
}

}  // namespace

#ifndef _WIN32
namespace {

// A stack whose first page finds a full disk (the stack's name leads to /dev/full, which takes
// nothing) is removed, not left with a header that points at a page that is not there; the
// figures say no page is in it.
TEST(TiffStackFullDisk, FirstPageThatCannotBeWrittenLeavesNoStack) {
  ScratchFolder folder;
  FrameImage layout;
  layout.width = 5;
  layout.height = 3;
  layout.channels = 3;
  layout.bytesPerSample = 1;
  std::filesystem::create_directories(folder.path() / "runs");
  std::filesystem::create_symlink("/dev/full", folder.path() / "runs" / "run.tif");
  RecordPlan plan;
  plan.stack = folder / "runs/run.tif";
  plan.name = NumberedBeside(plan.stack, 3);
  plan.writers = 2;
  Recorder recorder(plan, layout);
  std::string error;
  ASSERT_TRUE(recorder.Start(&error)) << error;
  for (int64_t n = 0; n < 3; ++n) recorder.Offer(FrameBytes(layout, n).data(), n);
  const RecordingStats stats = recorder.Finish();
  EXPECT_TRUE(stats.stopped);
  EXPECT_NE(stats.stopReason.find("No space left on device"), std::string::npos) << stats.stopReason;
  EXPECT_EQ(stats.written, 0);
  EXPECT_EQ(stats.stackPages, 0);
  EXPECT_EQ(stats.stackFiles, 0);
  EXPECT_EQ(stats.stackRemoved, plan.stack);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder.path() / "runs" / "run.tif")));
  const std::string summary = FormatRecordingSummary(stats, plan.stack);
  EXPECT_NE(summary.find("0 pages in 0 files"), std::string::npos) << summary;
  EXPECT_NE(summary.find("removed: its first page could not be written"), std::string::npos) << summary;
}

}  // namespace
#endif
