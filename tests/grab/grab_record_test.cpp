// vorquill-grab --record end to end: every frame the board produced is on disk as its own
// picture, byte for byte, or listed as left out; a picture that cannot be written stops the
// recording with exit code 8 and leaves the earlier pictures whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>

#include "cli/exit_codes.h"
#include "expected_frame.h"
#include "grab_checks.h"
#include "grab_process.h"
#include "recording/frame_queue.h"
#include "recording/recorder.h"
#include "tiff_read.h"

namespace {

// The path at which the tests look for picture n, for example shots\frame-000005.png for 5. Its
// six digits must agree with the %06d in the --record arguments.
std::string ShotName(int64_t n, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "shots\\frame-%06d.%s", static_cast<int>(n), extension);
  return name;
}

// The numbers after "left out ... numbers " ("5, 7-9"); `complete` false when the list ends
// with "...".
std::set<int64_t> LeftOutNumbers(const std::string& output, bool* complete) {
  // With no "left out" line in the summary the result is an empty set that counts as complete.
  std::set<int64_t> numbers;
  *complete = true;
  // The newline and the two spaces bind the search to the summary's own line rather than to the
  // same words elsewhere in the output.
  const size_t line = output.find("\n  left out ");
  if (line == std::string::npos) return numbers;
  const size_t at = output.find("numbers ", line);
  const size_t end = output.find('\n', line + 1);
  // The 8 is the length of "numbers ", so the list starts at its first digit and stops before the
  // line's newline.
  std::string list = output.substr(at + 8, end - at - 8);
  for (size_t pos = 0; pos < list.size();) {
    // The program shortened its list here, so numbers missing from the set prove nothing; callers
    // learn that through complete.
    if (list.compare(pos, 3, "...") == 0) {
      *complete = false;
      break;
    }
    char* next = nullptr;
    const long long first = std::strtoll(list.c_str() + pos, &next, 10);
    long long last = first;
    // A dash makes a range. "5, 7-9" first gives 5 to 5, then 7 to 9, so the set becomes 5, 7, 8,
    // 9.
    if (*next == '-') last = std::strtoll(next + 1, &next, 10);
    for (long long n = first; n <= last; ++n) numbers.insert(n);
    pos = static_cast<size_t>(next - list.c_str());
    while (pos < list.size() && (list[pos] == ',' || list[pos] == ' ' || list[pos] == '\r')) ++pos;
  }
  return numbers;
}

// A picture is written under a temporary .part name, so a match after the run means that one was
// begun and not finished.
bool AnyPartFile(const TempFolder& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder / "shots\\*.part").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

// The size and depth must be those of the camera file, as the expected pixels are worked out from
// them.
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
  // A pipelined read the grab loop could not name (held up for half a frame on a loaded
  // machine) is left out and its frame number stays unused: no picture has it, none is listed.
  const int readsLeftOut =
      Contains(run.output, "\n  reads left out ") ? SummaryNumber(run.output, "reads left out") : 0;
  const int delivered = SummaryNumber(run.output, "frames delivered");
  EXPECT_EQ(delivered + readsLeftOut, c.frames) << run.output;
  const int written = SummaryNumber(run.output, "frames written");
  bool complete = true;
  const std::set<int64_t> leftOut = LeftOutNumbers(run.output, &complete);
  const int leftOutCount = Contains(run.output, "\n  left out ") ? SummaryNumber(run.output, "left out") : 0;
  EXPECT_EQ(written + leftOutCount, delivered) << run.output;
  if (complete) {
    EXPECT_EQ(static_cast<int>(leftOut.size()), leftOutCount) << run.output;
  }
  const GrabExitCode code = leftOutCount > 0 ? kExitFramesLeftOut : readsLeftOut > 0 ? kExitTimeOuts : kExitSuccess;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(code)) << run.output;
  if (Contains(c.options, "--no-drop")) {
    EXPECT_EQ(leftOutCount, 0) << "--no-drop waits for the writers\n" << run.output;
  }
  EXPECT_TRUE(Contains(run.output, "  write rate        ")) << run.output;

  int found = 0;
  int unlisted = 0;  // missing without being listed: the reads left out, when the list is complete
  for (int64_t n = 0; n < c.frames; ++n) {
    const std::string path = folder_ / ShotName(n, c.extension);
    if (!FileExists(path)) {
      if (complete && leftOut.count(n) == 0) ++unlisted;
      continue;
    }
    ++found;
    EXPECT_EQ(leftOut.count(n), 0u) << "frame " << n << " is on disk but reported left out";
    // Each grab asks the board for one frame: picture n is the board's frame n.
    EXPECT_TRUE(IsPatternFrame(path, c.width, c.height, c.bytesPerPixel, static_cast<uint32_t>(n)));
  }
  EXPECT_EQ(found, written);
  if (complete) {
    EXPECT_EQ(unlisted, readsLeftOut) << "pictures missing that no count explains\n" << run.output;
  }
  EXPECT_FALSE(AnyPartFile(folder_));
}

// The large camera's frames are 2048 x 1088 x 3 = 6,684,672 bytes each. Its row passes whether or
// not the writers keep up, since the test demands only that the accounts agree; the row with
// --no-drop demands that nothing is missing.
INSTANTIATE_TEST_SUITE_P(
    Cameras, GrabRecordTest,
    ::testing::Values(RecordCase{"Fast2000fpsPng", "Fast_2000fps.cam", 128, 96, 3, 100, "png", ""},
                      RecordCase{"Fast2000fpsPpmAsync", "Fast_2000fps.cam", 128, 96, 3, 100, "ppm", "--async"},
                      RecordCase{"Mono16Pgm", "Mono16_640x480.cam", 640, 480, 2, 20, "pgm", ""},
                      RecordCase{"Mono8Png", "Mono8_640x480.cam", 640, 480, 1, 20, "png", "--quiet"},
                      RecordCase{"Rgb32Bmp", "Rgb32_640x480.cam", 640, 480, 4, 20, "bmp", ""},
                      // The README's example, every frame kept whatever the machine.
                      RecordCase{"DefaultCameraEveryFrame", "A202k_P48SC.cam", 1004, 1004, 3, 30, "png", "--no-drop"},
                      // PNG of 6.7 MB frames is slower to write than the board delivers: the
                      // queue fills and frames are left out, each one listed.
                      RecordCase{"LargePngFallsBehind", "Large_Rgb24_2048x1088.cam", 2048, 1088, 3, 40, "png", ""}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// The row's prepare function runs after the folder is laid out and before the program starts, so
// it can put obstacles in the way of the recording.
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
  // The word "Grabbing" shows that the run got past its checks, so it must appear in just those
  // rows that fail later.
  EXPECT_EQ(Contains(run.output, "Grabbing"), c.grabs) << run.output;
  if (!c.grabs) return;
  // The five pictures, the png type and the 128 x 96 x 3 shape belong to the one row that grabs.
  // Another such row has to fail at picture 5 with the same camera, or these numbers must move
  // into StopCase.
  for (int64_t n = 0; n < 5; ++n) {
    EXPECT_TRUE(IsPatternFrame(folder_ / ShotName(n, "png"), 128, 96, 3, static_cast<uint32_t>(n)));
  }
  // Nothing from the failed number on may be left, although 50 frames were asked for.
  for (int64_t n = 5; n < 50; ++n) EXPECT_FALSE(FileExists(folder_ / ShotName(n, "png"))) << n;
}

INSTANTIATE_TEST_SUITE_P(
    Stops, GrabRecordStopTest,
    ::testing::Values(
        // Picture 5 cannot be created (a folder holds its temporary name).
        StopCase{"APictureCannotBeWritten",
                 [](const TempFolder& f) {
                   // CreateDirectoryA makes one level at a time, so the outer folder has to come
                   // first.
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

// The -1 values cannot occur in a good line, so a line that could not be read fails the
// comparisons instead of passing as frame 0.
struct CsvLine {
  int64_t frame = -1;
  int64_t hostMicros = -1;
  double grabMs = -1;
  std::string file;
};

std::vector<CsvLine> ReadCsv(const std::string& path, std::string* header) {
  std::vector<CsvLine> lines;
  std::string text = ReadWholeFile(path);
  // The loop ends at the text's size, so a final newline adds no empty line to the result.
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first line goes to the caller and not into the result, so the number of entries equals
    // the number of frames listed.
    if (at == 0) {
      *header = line;
      continue;
    }
    CsvLine parsed;
    char file[512] = {};
    // The last field takes the rest of the line, spaces and commas included, and its limit of 511
    // leaves room for the terminator. If fewer than four fields are read, the file name stays
    // empty and the caller's comparison fails.
    if (std::sscanf(line.c_str(), "%lld,%lld,%lf,%511[^\n]", reinterpret_cast<long long*>(&parsed.frame),
                    reinterpret_cast<long long*>(&parsed.hostMicros), &parsed.grabMs, file) == 4) {
      parsed.file = file;
    }
    lines.push_back(parsed);
  }
  return lines;
}

// --record NAME.tif: one stack, every page the board's frame of its number, byte for byte as
// ReadFrame delivered it, and a CSV line for every frame naming the stack.
struct StackCase {
  const char* name;
  const char* camera;
  int32_t width, height, bytesPerPixel;
  int32_t frames;
};

void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class GrabRecordStackTest : public ::testing::TestWithParam<StackCase> {
 protected:
  TempFolder folder_;
};

TEST_P(GrabRecordStackTest, EveryFrameIsAPageAndALineOfTheCsv) {
  const StackCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, c.camera, false));
  const GrabRun run = RunGrab(folder_, "--frames " + std::to_string(c.frames) + " --no-drop --record stack\\run.tif");
  ASSERT_TRUE(run.finished) << run.output;
  // A grab thread held up for half a frame (a loaded machine) cannot tell which frame a
  // pipelined read held: that read is left out, counted, and its frame number stays unused.
  // Every frame delivered is a page, and each page is the frame its CSV line names.
  const int leftOut = Contains(run.output, "\n  reads left out ") ? SummaryNumber(run.output, "reads left out") : 0;
  const int delivered = SummaryNumber(run.output, "frames delivered");
  EXPECT_EQ(delivered + leftOut, c.frames) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(leftOut == 0 ? kExitSuccess : kExitTimeOuts)) << run.output;
  EXPECT_EQ(SummaryNumber(run.output, "frames written"), delivered) << run.output;
  EXPECT_TRUE(Contains(run.output, "  frame times       stack\\run.csv")) << run.output;

  std::string error;
  const std::vector<TiffPage> pages = ReadPages(folder_ / "stack\\run.tif", &error);
  EXPECT_TRUE(error.empty()) << error;
  std::string header;
  const std::vector<CsvLine> csv = ReadCsv(folder_ / "stack\\run.csv", &header);
  EXPECT_EQ(header, "frame,host_us,grab_ms,file");
  ASSERT_EQ(pages.size(), static_cast<size_t>(delivered));
  ASSERT_EQ(csv.size(), static_cast<size_t>(delivered));
  const int32_t bytesDelivered = c.bytesPerPixel >= 3 ? 3 : c.bytesPerPixel;
  for (size_t n = 0; n < pages.size(); ++n) {
    const TiffPage& page = pages[n];
    EXPECT_EQ(page.width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(page.height, static_cast<uint32_t>(c.height));
    EXPECT_EQ(page.samples * page.bits / 8, bytesDelivered);
    const auto frame = static_cast<uint32_t>(csv[n].frame);
    EXPECT_TRUE(page.pixels == ExpectedHostFrame(frame, c.width, c.height, c.bytesPerPixel))
        << "page " << n << " is not the board's frame " << frame;
    EXPECT_EQ(csv[n].file, "stack\\run.tif");
    EXPECT_GT(csv[n].grabMs, 0.0);
    if (n > 0) {
      EXPECT_GT(csv[n].frame, csv[n - 1].frame) << "line " << n;
      EXPECT_GT(csv[n].hostMicros, csv[n - 1].hostMicros) << "line " << n;
    }
  }
  if (leftOut == 0 && !csv.empty()) {
    EXPECT_EQ(csv.back().frame, c.frames - 1) << "no read left out: the frames numbered without a gap";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, GrabRecordStackTest,
    ::testing::Values(StackCase{"Mono8", "Mono8_640x480.cam", 640, 480, 1, 12},
                      StackCase{"Mono16", "Mono16_640x480.cam", 640, 480, 2, 12},
                      StackCase{"Rgb32AsRgb", "Rgb32_640x480.cam", 640, 480, 4, 12},
                      StackCase{"Fast2000fps", "Fast_2000fps.cam", 128, 96, 3, 200}),
    [](const ::testing::TestParamInfo<StackCase>& info) { return std::string(info.param.name); });

class GrabRecordRunsTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

// Counts matches in one folder without going deeper. Since FindFirstFileA fails when nothing
// matches, a missing folder also counts as 0.
int CountFiles(const TempFolder& folder, const char* pattern) {
  int count = 0;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder / pattern).c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    ++count;
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return count;
}

// A second run into the folder of the first is refused before it grabs, naming the first
// file in the way; --overwrite removes the earlier run's files, so none of them is left.
TEST_F(GrabRecordRunsTest, NeverMix) {
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "Fast_2000fps.cam", false));
  const GrabRun first = RunGrab(folder_, "--frames 8 --record shots/frame-%06d.png");
  ASSERT_EQ(first.exitCode, static_cast<DWORD>(kExitSuccess)) << first.output;
  ASSERT_EQ(CountFiles(folder_, "shots\\frame-*.png"), 8);

  const GrabRun again = RunGrab(folder_, "--frames 3 --record shots/frame-%06d.png");
  ASSERT_TRUE(again.finished) << again.output;
  EXPECT_EQ(again.exitCode, static_cast<DWORD>(kExitWriteFailed)) << again.output;
  EXPECT_TRUE(Contains(again.output, "shots/frame-000000.png is there already (9 files of an earlier run)"))
      << again.output;
  EXPECT_TRUE(Contains(again.output, "--overwrite")) << again.output;
  EXPECT_FALSE(Contains(again.output, "Grabbing")) << again.output;
  EXPECT_EQ(CountFiles(folder_, "shots\\frame-*.png"), 8);

  // --overwrite on a camera the board refuses: the run ends before its first frame, and the
  // earlier run is as it was.
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "NoSuch.cam", true));
  const GrabRun refused = RunGrab(folder_, "--frames 3 --overwrite --record shots/frame-%06d.png");
  ASSERT_TRUE(refused.finished) << refused.output;
  EXPECT_EQ(refused.exitCode, static_cast<DWORD>(kExitStepRefused)) << refused.output;
  EXPECT_FALSE(Contains(refused.output, "Removed")) << refused.output;
  EXPECT_EQ(CountFiles(folder_, "shots\\frame-*.png"), 8);
  for (int64_t n = 0; n < 8; ++n) EXPECT_TRUE(IsPatternFrame(folder_ / ShotName(n, "png"), 128, 96, 3, n));
  std::string earlierHeader;
  EXPECT_EQ(ReadCsv(folder_ / "shots\\frame.csv", &earlierHeader).size(), 8u);
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "Fast_2000fps.cam", false));

  const GrabRun replaced = RunGrab(folder_, "--frames 3 --overwrite --record shots/frame-%06d.png");
  ASSERT_TRUE(replaced.finished) << replaced.output;
  EXPECT_EQ(replaced.exitCode, static_cast<DWORD>(kExitSuccess)) << replaced.output;
  EXPECT_TRUE(Contains(replaced.output, "Removed   9 files of an earlier run (--overwrite), the first frame grabbed"))
      << replaced.output;
  EXPECT_EQ(CountFiles(folder_, "shots\\frame-*.png"), 3);
  for (int64_t n = 0; n < 3; ++n) EXPECT_TRUE(IsPatternFrame(folder_ / ShotName(n, "png"), 128, 96, 3, n));
  std::string header;
  EXPECT_EQ(ReadCsv(folder_ / "shots\\frame.csv", &header).size(), 3u);

  // A stack is its own run: the pictures do not stand in its way.
  const GrabRun stack = RunGrab(folder_, "--frames 2 --record shots/frame.tif");
  EXPECT_EQ(stack.exitCode, static_cast<DWORD>(kExitWriteFailed)) << "its CSV is the pictures' CSV\n" << stack.output;
  EXPECT_TRUE(Contains(stack.output, "shots/frame.csv is there already")) << stack.output;
}

// --stats: a line for every second, whose frames add up to the run's.
TEST_F(GrabRecordRunsTest, StatsGiveALineASecond) {
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "Mono8_640x480.cam", false));
  const GrabRun run = RunGrab(folder_, "--frames 120 --stats seconds.csv");
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitSuccess)) << run.output;
  const std::string text = ReadWholeFile(folder_ / "seconds.csv");
  // Searching backwards from position 0 can match only at the start, so the header must be the
  // very first line.
  ASSERT_EQ(text.rfind("seconds,frames,fps,mb_per_s,time_outs,grab_median_ms,grab_p99_ms,grab_worst_ms\n", 0), 0u)
      << text;
  int lines = 0;
  long long frames = 0;
  double lastSecond = 0;
  for (size_t at = text.find('\n') + 1, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    double seconds = 0, fps = 0, mb = 0, median = 0, p99 = 0, worst = 0;
    long long count = 0, timeOuts = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "%lf,%lld,%lf,%lf,%lld,%lf,%lf,%lf", &seconds, &count, &fps, &mb,
                          &timeOuts, &median, &p99, &worst),
              8)
        << text;
    // Times must grow from line to line, and the first must be above 0.
    EXPECT_GT(seconds, lastSecond);
    // By definition the median cannot exceed the 99th percentile, nor that the worst; a broken
    // order would point to mixed-up columns or bad sorting.
    EXPECT_LE(median, p99);
    EXPECT_LE(p99, worst);
    EXPECT_EQ(timeOuts, 0);
    lastSecond = seconds;
    frames += count;
    ++lines;
  }
  // 120 frames at 50 a second: two whole seconds and a part.
  EXPECT_GE(lines, 2) << text;
  // The sum comes out at 120 only if the last, partial second gets its line as well.
  EXPECT_EQ(frames, 120) << text;
}

}  // namespace

namespace {

// --no-drop with frames of 113 MB: the queue and the writers stay within what the 32-bit
// process can hold, and a frame that finds no room waits for it, so every frame is written.
TEST(GrabRecordHugeFrames, NoDropWritesEveryFrameWithinTheProcesssMemory) {
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder, DriverCopy::kReal, true));
  ASSERT_TRUE(WriteWholeFile(folder / "Huge_Rgb24_8192x4608.cam", "Width=8192\r\nHeight=4608\r\nBytesPerPixel=3\r\nFrameRate=30\r\n"));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder, "Huge_Rgb24_8192x4608.cam", false));
  constexpr int kFrames = 12;
  const GrabRun run = RunGrab(folder, "--frames " + std::to_string(kFrames) + " --no-drop --record big/f-%02d.ppm",
                              nullptr, 240000);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitSuccess)) << run.output;
  EXPECT_TRUE(Contains(run.output, "frames written    " + std::to_string(kFrames) + " of " + std::to_string(kFrames)))
      << run.output;
  // The program is large-address-aware and runs on a 64-bit system: its plan for 4 GB of
  // address space, on the processors this test may use (which it inherits).
  const RecordMemoryPlan plan =
      PlanRecordMemory(size_t{8192} * 4608 * 3, RecordProcessors(), true, kRecordMemoryBytesLargeAddressSpace);
  EXPECT_TRUE(Contains(run.output, "(" + std::to_string(plan.writers) + (plan.writers == 1 ? " writer, " : " writers, ")))
      << run.output;
  for (int n : {0, kFrames - 1}) {
    char name[32];
    std::snprintf(name, sizeof name, "big\\f-%02d.ppm", n);
    EXPECT_TRUE(IsPatternFrame(folder / name, 8192, 4608, 3, static_cast<uint32_t>(n))) << name;
  }
}

}  // namespace
