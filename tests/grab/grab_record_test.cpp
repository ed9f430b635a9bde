// vorquill-grab --record end to end: every frame the board produced is on disk as its own
// picture, byte for byte, or listed as left out; a picture that cannot be written stops the
// recording with exit code 8 and leaves the earlier pictures whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>

#include "exit_codes.h"
#include "grab_checks.h"
#include "grab_process.h"

namespace {

std::string ShotName(int64_t n, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "shots\\frame-%06d.%s", static_cast<int>(n), extension);
  return name;
}

// The numbers after "left out ... numbers " ("5, 7-9"); `complete` false when the list ends
// with "...".
std::set<int64_t> LeftOutNumbers(const std::string& output, bool* complete) {
  std::set<int64_t> numbers;
  *complete = true;
  const size_t line = output.find("\n  left out ");
  if (line == std::string::npos) return numbers;
  const size_t at = output.find("numbers ", line);
  const size_t end = output.find('\n', line + 1);
  std::string list = output.substr(at + 8, end - at - 8);
  for (size_t pos = 0; pos < list.size();) {
    if (list.compare(pos, 3, "...") == 0) {
      *complete = false;
      break;
    }
    char* next = nullptr;
    const long long first = std::strtoll(list.c_str() + pos, &next, 10);
    long long last = first;
    if (*next == '-') last = std::strtoll(next + 1, &next, 10);
    for (long long n = first; n <= last; ++n) numbers.insert(n);
    pos = static_cast<size_t>(next - list.c_str());
    while (pos < list.size() && (list[pos] == ',' || list[pos] == ' ' || list[pos] == '\r')) ++pos;
  }
  return numbers;
}

bool AnyPartFile(const TempFolder& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder / "shots\\*.part").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

struct RecordCase {
  const char* name;
  const char* camera;
  int32_t width, height, bytesPerPixel;
  int32_t frames;
  const char* extension;
  const char* options;  // more arguments
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class GrabRecordTest : public ::testing::TestWithParam<RecordCase> {
 protected:
  TempFolder folder_;
};

TEST_P(GrabRecordTest, EveryFrameIsWrittenOrReportedLeftOut) {
  const RecordCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, c.camera, false));
  const GrabRun run = RunGrab(folder_, "--frames " + std::to_string(c.frames) + " --record shots/frame-%06d." +
                                           c.extension + " " + c.options);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(SummaryNumber(run.output, "frames delivered"), c.frames) << run.output;
  const int written = SummaryNumber(run.output, "frames written");
  bool complete = true;
  const std::set<int64_t> leftOut = LeftOutNumbers(run.output, &complete);
  const int leftOutCount = Contains(run.output, "\n  left out ") ? SummaryNumber(run.output, "left out") : 0;
  EXPECT_EQ(written + leftOutCount, c.frames) << run.output;
  if (complete) {
    EXPECT_EQ(static_cast<int>(leftOut.size()), leftOutCount) << run.output;
  }
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(leftOutCount == 0 ? kExitSuccess : kExitFramesLeftOut)) << run.output;
  EXPECT_TRUE(Contains(run.output, "  write rate        ")) << run.output;

  int found = 0;
  for (int64_t n = 0; n < c.frames; ++n) {
    const std::string path = folder_ / ShotName(n, c.extension);
    if (!FileExists(path)) {
      EXPECT_TRUE(!complete || leftOut.count(n) == 1) << "frame " << n << " is missing and not reported\n" << run.output;
      continue;
    }
    ++found;
    EXPECT_EQ(leftOut.count(n), 0u) << "frame " << n << " is on disk but reported left out";
    // Each grab asks the board for one frame: picture n is the board's frame n.
    EXPECT_TRUE(IsPatternFrame(path, c.width, c.height, c.bytesPerPixel, static_cast<uint32_t>(n)));
  }
  EXPECT_EQ(found, written);
  EXPECT_FALSE(AnyPartFile(folder_));
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, GrabRecordTest,
    ::testing::Values(RecordCase{"Fast2000fpsPng", "Fast_2000fps.cam", 128, 96, 3, 100, "png", ""},
                      RecordCase{"Fast2000fpsPpmAsync", "Fast_2000fps.cam", 128, 96, 3, 100, "ppm", "--async"},
                      RecordCase{"Mono16Pgm", "Mono16_640x480.cam", 640, 480, 2, 20, "pgm", ""},
                      RecordCase{"Mono8Png", "Mono8_640x480.cam", 640, 480, 1, 20, "png", "--quiet"},
                      RecordCase{"Rgb32Bmp", "Rgb32_640x480.cam", 640, 480, 4, 20, "bmp", ""},
                      // PNG of 6.7 MB frames is slower to write than the board delivers: the
                      // queue fills and frames are left out, each one listed.
                      RecordCase{"LargePngFallsBehind", "Large_Rgb24_2048x1088.cam", 2048, 1088, 3, 40, "png", ""}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

struct StopCase {
  const char* name;
  void (*prepare)(const TempFolder& folder);
  const char* camera;
  const char* pattern;
  bool grabs;                         // false: refused before grabbing
  std::vector<const char*> messages;  // each must appear in the output
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class GrabRecordStopTest : public ::testing::TestWithParam<StopCase> {
 protected:
  TempFolder folder_;
};

TEST_P(GrabRecordStopTest, StopsWithItsCodeAndKeepsWhatWasWritten) {
  const StopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, c.camera, false));
  c.prepare(folder_);
  const GrabRun run = RunGrab(folder_, std::string("--frames 50 --record ") + c.pattern);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitRecordingStopped)) << run.output;
  for (const char* message : c.messages) EXPECT_TRUE(Contains(run.output, message)) << message << "\n" << run.output;
  EXPECT_EQ(Contains(run.output, "Grabbing"), c.grabs) << run.output;
  if (!c.grabs) return;
  for (int64_t n = 0; n < 5; ++n) {
    EXPECT_TRUE(IsPatternFrame(folder_ / ShotName(n, "png"), 128, 96, 3, static_cast<uint32_t>(n)));
  }
  for (int64_t n = 5; n < 50; ++n) EXPECT_FALSE(FileExists(folder_ / ShotName(n, "png"))) << n;
}

INSTANTIATE_TEST_SUITE_P(
    Stops, GrabRecordStopTest,
    ::testing::Values(
        // Picture 5 cannot be created (a folder holds its temporary name).
        StopCase{"APictureCannotBeWritten",
                 [](const TempFolder& f) {
                   CreateDirectoryA((f / "shots").c_str(), nullptr);
                   CreateDirectoryA((f / "shots\\frame-000005.png.part").c_str(), nullptr);
                 },
                 "Fast_2000fps.cam", "shots\\frame-%06d.png", true,
                 {"the recording stopped: cannot create ", "shots\\frame-000005.png",
                  "the 5 pictures written before are complete"}},
        StopCase{"FolderIsAFile", [](const TempFolder& f) { WriteWholeFile(f / "shots", "a file"); },
                 "Fast_2000fps.cam", "shots\\frame-%06d.png", false, {"--record ", "cannot write in the folder shots"}},
        StopCase{"ColourAsPgm", [](const TempFolder&) {}, "Fast_2000fps.cam", "frame-%d.pgm", false,
                 {"a colour frame cannot be saved as .pgm"}}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
