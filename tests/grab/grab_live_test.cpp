// vorquill-grab --live end to end, under a display: the window appears with its title, its
// client area (read back from the screen) shows the board's picture in its colours at the
// frame's aspect ratio, the frame rate it shows is the rate frames arrive, Space or S saves the
// frame shown, and Esc or the close button ends the run with the summary and exit code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "live/display_pixels.h"
#include "grab_checks.h"
#include "grab_process.h"
#include "live/live_view.h"
#include "live_window_checks.h"
#include "test_pattern.h"
#include "wait_until.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr int32_t kRate = 10;  // frames per second: slow enough for a loaded machine to keep up

void WriteLiveCamera(const TempFolder& folder, int32_t bytesPerPixel) {
  const std::string text = "Width=" + std::to_string(kWidth) + "\r\nHeight=" + std::to_string(kHeight) +
                           "\r\nBytesPerPixel=" + std::to_string(bytesPerPixel) +
                           "\r\nFrameRate=" + std::to_string(kRate) + "\r\n";
  ASSERT_TRUE(WriteWholeFile(folder / "Live.cam", text));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder, "Live.cam", false));
}

// What the window shows for pattern colour `c` of a frame of `bytesPerPixel`.
Rgb Shown(PatternRgb c, int32_t bytesPerPixel) {
  if (bytesPerPixel >= 3) return Rgb{c.r, c.g, c.b};
  const int grey = PatternGrey(c);
  return Rgb{grey, grey, grey};
}

bool Near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1; }

// Bar `bar` of the picture as the screen shows it: of four samples 15 frame pixels apart, the
// moving stripe (10 pixels wide) can cover one; the other three must show the bar's colour.
std::string CheckBar(const Capture& capture, const ViewRect& fit, int32_t bar, int32_t bytesPerPixel) {
  const Rgb expected = Shown(kPatternBars[bar], bytesPerPixel);
  const int32_t y = fit.top + fit.height / 3;
  int matches = 0;
  std::string seen;
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t frameX = bar * kWidth / kPatternBarCount + 4 + 15 * k;
    const int32_t x = fit.left + static_cast<int32_t>((frameX + 0.5) * fit.width / kWidth);
    const Rgb got = capture.At(x, y);
    if (Near(got, expected)) ++matches;
    seen += " (" + std::to_string(got.r) + "," + std::to_string(got.g) + "," + std::to_string(got.b) + ")";
  }
  if (matches >= 3) return "";
  return "bar " + std::to_string(bar) + " should be (" + std::to_string(expected.r) + "," +
         std::to_string(expected.g) + "," + std::to_string(expected.b) + "), the screen shows" + seen;
}

// The picture area's content: bars 0 (red) and 4 (blue) where the aspect-kept rectangle puts
// them, black beside it. Empty when all is right.
std::string CheckPicture(HWND window, int32_t bytesPerPixel) {
  Capture capture;
  if (!CaptureClient(window, &capture)) return "the client area could not be read";
  const ViewRect area = WindowAreas(window, true).picture;
  const ViewRect fit = FitFrame(kWidth, kHeight, area.width, area.height);
  if (fit.width <= 0) return "no room for the picture";
  for (int32_t bar : {0, 4}) {
    const std::string problem = CheckBar(capture, fit, bar, bytesPerPixel);
    if (!problem.empty()) return problem + " in a " + std::to_string(area.width) + " x " + std::to_string(area.height) + " area";
  }
  if (fit.left >= 4) {
    const Rgb side = capture.At(fit.left / 2, area.height / 2);
    if (side.r != 0 || side.g != 0 || side.b != 0) return "the band beside the picture is not black";
  }
  return "";
}

std::string CheckPictureSoon(HWND window, int32_t bytesPerPixel) {
  return Soon([&] { return CheckPicture(window, bytesPerPixel); });
}

// Watches the title for `ms`, keeping one sample each time it changes.
std::vector<TitleSample> WatchTitle(HWND window, DWORD ms) {
  std::vector<TitleSample> samples;
  std::string last;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms && IsWindow(window)) {
    const std::string title = TextOf(window);
    TitleSample sample{GetTickCount(), 0, 0};
    if (title != last && ParseTitle(title, &sample)) samples.push_back(sample);
    last = title;
    Sleep(5);
  }
  return samples;
}

struct LiveSeen {
  bool appeared = false;
  std::string title;
  std::string pictureAtFirst;  // CheckPicture's findings: empty when right
  std::string pictureWide;
  std::vector<TitleSample> samples;
};

struct LiveCase {
  const char* name;
  int32_t bytesPerPixel;
  const char* format;  // in the title
  bool async;
  bool closeButton;    // false: Esc
  bool watchRate;
};

void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.name; }

class GrabLiveTest : public ::testing::TestWithParam<LiveCase> {
 protected:
  TempFolder folder_;
};

void EndRun(HWND window, bool closeButton) {
  if (closeButton) {
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else {
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
  }
}

TEST_P(GrabLiveTest, ShowsThePatternAtTheRateFramesArriveAndEndsWithTheSummary) {
  const LiveCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteLiveCamera(folder_, c.bytesPerPixel));
  LiveSeen seen;
  const GrabRun run = RunGrab(folder_, std::string("--live") + (c.async ? " --async" : ""), [&](DWORD processId) {
    HWND window = WaitForProcessWindow(processId, kLiveWindowClass, kLiveTitlePrefix, 30000);
    if (window == nullptr) return;
    seen.appeared = true;
    seen.title = TextOf(window);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    WaitForFrames(window, 3);
    seen.pictureAtFirst = CheckPictureSoon(window, c.bytesPerPixel);
    if (c.watchRate) seen.samples = WatchTitle(window, 5000);
    // A wide window: the picture keeps its shape between black bands.
    RECT frame{0, 0, 800, 300 + kHistogramPanelHeight + StatusBarHeight(window)};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(window, HWND_TOP, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE);
    seen.pictureWide = CheckPictureSoon(window, c.bytesPerPixel);
    EndRun(window, c.closeButton);
  });
  ASSERT_TRUE(run.finished) << run.output;
  ASSERT_TRUE(seen.appeared) << run.output;
  EXPECT_EQ(seen.title.rfind(std::string(kLiveTitlePrefix) + "320 x 240 " + c.format + " - ", 0), 0u) << seen.title;
  EXPECT_EQ(seen.pictureAtFirst, "");
  EXPECT_EQ(seen.pictureWide, "");
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitSuccess)) << run.output;
  EXPECT_TRUE(Contains(run.output, "Grabbing  until the window closes")) << run.output;
  const int delivered = SummaryNumber(run.output, "frames delivered");
  EXPECT_TRUE(Contains(run.output, "frames delivered  " + std::to_string(delivered) + " of " + std::to_string(delivered)))
      << run.output;
  if (!c.watchRate) return;

  // From the second second on: the rate the title shows against the rate its frame count
  // actually grew at, and against the board's.
  std::vector<TitleSample> steady;
  for (const TitleSample& s : seen.samples) {
    if (s.delivered >= kRate * 2) steady.push_back(s);
  }
  ASSERT_GE(steady.size(), 6u) << "the title changed " << seen.samples.size() << " times";
  EXPECT_GE(delivered, steady.back().delivered);
  const double actual = (steady.back().delivered - steady.front().delivered) * 1000.0 /
                        static_cast<double>(steady.back().tick - steady.front().tick);
  std::vector<double> shown;
  for (const TitleSample& s : steady) shown.push_back(s.perSecond);
  std::nth_element(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(shown.size() / 2), shown.end());
  const double median = shown[shown.size() / 2];
  EXPECT_NEAR(median, actual, 0.1 * actual) << "frames arrived at " << actual << " per second";
  EXPECT_NEAR(median, kRate, 0.1 * kRate);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GrabLiveTest,
    ::testing::Values(LiveCase{"ColourEsc", 3, "RGB 8-bit", false, false, true},
                      LiveCase{"Colour32AsyncCloseButton", 4, "RGB 8-bit", true, true, false},
                      LiveCase{"Grey8Esc", 1, "grey 8-bit", false, false, false},
                      LiveCase{"Grey16AsyncCloseButton", 2, "grey 16-bit", true, true, true}),
    [](const ::testing::TestParamInfo<LiveCase>& info) { return std::string(info.param.name); });

struct SaveCase {
  const char* name;
  WPARAM key;
  const char* out;     // --out, or empty
  const char* prefix;  // of the saved picture's name
  const char* extension;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class GrabLiveSaveTest : public ::testing::TestWithParam<SaveCase> {
 protected:
  TempFolder folder_;
};

TEST_P(GrabLiveSaveTest, SavesTheFrameShownAndSaysSo) {
  const SaveCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteLiveCamera(folder_, 3));
  std::string status;
  const std::string out = *c.out ? std::string(" --out ") + c.out : "";
  const GrabRun run = RunGrab(folder_, "--live" + out, [&](DWORD processId) {
    HWND window = WaitForProcessWindow(processId, kLiveWindowClass, kLiveTitlePrefix, 30000);
    if (window == nullptr) return;
    WaitForFrames(window, 3);
    // A frame to save: the window has shown one once its figures line has the frame's figures.
    WaitUntil([&] { return FiguresLine(window).find("mean ") != std::string::npos; });
    PostMessageA(window, WM_KEYDOWN, c.key, 0);
    for (int i = 0; i < 500 && MessageLine(window).rfind("Saved ", 0) != 0; ++i) Sleep(10);
    status = MessageLine(window);
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitSuccess)) << run.output;
  // "Saved shot-000012.bmp (frame 12)"
  int number = -1;
  const std::string start = std::string("Saved ") + c.prefix;
  ASSERT_EQ(status.rfind(start, 0), 0u) << status;
  ASSERT_EQ(std::sscanf(status.c_str() + start.size(), "%d", &number), 1) << status;
  char name[64];
  std::snprintf(name, sizeof name, "%s%06d.%s", c.prefix, number, c.extension);
  EXPECT_EQ(status, std::string("Saved ") + name + " (frame " + std::to_string(number) + ")");
  EXPECT_TRUE(Contains(run.output, "Saved     " + (folder_ / name) + " (frame " + std::to_string(number) + ")"))
      << run.output;
  EXPECT_TRUE(IsPatternFrame(folder_ / name, kWidth, kHeight, 3, static_cast<uint32_t>(number)));
  if (*c.out) {
    EXPECT_TRUE(FileExists(folder_ / c.out)) << "the last frame, as without --live";
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, GrabLiveSaveTest,
                         ::testing::Values(SaveCase{"SWithoutOut", 'S', "", "frame-", "png"},
                                           SaveCase{"SpaceBesideOut", VK_SPACE, "shot.bmp", "shot-", "bmp"}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// The slow camera's snapshots time out (a frame due 500 ms after the grab): the title counts
// them; a window the user closes ends the run as asked (exit 0), a run that reaches its
// --frames count is judged as without --live (exit 6).
struct TimeOutCase {
  const char* name;
  const char* arguments;
  bool userCloses;
  GrabExitCode code;
};

void PrintTo(const TimeOutCase& c, std::ostream* os) { *os << c.name; }

class GrabLiveTimeOutTest : public ::testing::TestWithParam<TimeOutCase> {
 protected:
  TempFolder folder_;
};

TEST_P(GrabLiveTimeOutTest, CountsTimeOutsInTheTitle) {
  const TimeOutCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "Slow_2fps.cam", false));
  long long shownTimeOuts = -1;
  const GrabRun run = RunGrab(folder_, c.arguments, [&](DWORD processId) {
    HWND window = WaitForProcessWindow(processId, kLiveWindowClass, kLiveTitlePrefix, 30000);
    if (window == nullptr || !c.userCloses) return;
    for (int i = 0; i < 1000 && shownTimeOuts < 1; ++i) {
      const std::string title = TextOf(window);
      const size_t at = title.rfind(" fps, ");
      if (at != std::string::npos) shownTimeOuts = std::atoll(title.c_str() + at + 6);
      Sleep(10);
    }
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(c.code)) << run.output;
  EXPECT_GE(SummaryNumber(run.output, "time-outs"), 1) << run.output;
  if (c.userCloses) {
    EXPECT_GE(shownTimeOuts, 1) << "the title never showed a time-out";
  }
}

INSTANTIATE_TEST_SUITE_P(
    SlowCamera, GrabLiveTimeOutTest,
    ::testing::Values(TimeOutCase{"ClosedByTheUser", "--live --snapshot", true, kExitSuccess},
                      TimeOutCase{"FramesReached", "--live --snapshot --frames 3", false, kExitTimeOuts}),
    [](const ::testing::TestParamInfo<TimeOutCase>& info) { return std::string(info.param.name); });

// A small frame's window opens wide enough for its status bar at its longest: the recording's
// counts, the readout of the frame's last pixel, log counts and pause on the figures line, the
// keys under it. While it records, the figures line and the title say what was written and
// left out, and the counts go on growing while the picture is paused.
struct BarCase {
  const char* name;
  int32_t bytesPerPixel;
  bool record;
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

class GrabLiveBarTest : public ::testing::TestWithParam<BarCase> {
 protected:
  TempFolder folder_;
};

// "recording: 12 written, 0 left out" at the figures line's start; -1 when it is not there.
long long WrittenShown(HWND window) {
  long long written = -1, leftOut = -1;
  return std::sscanf(FiguresLine(window).c_str(), "recording: %lld written, %lld left out", &written, &leftOut) == 2
             ? written
             : -1;
}

TEST_P(GrabLiveBarTest, OpensWideEnoughForItsWholeStatusBar) {
  const BarCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteLiveCamera(folder_, c.bytesPerPixel));
  std::string readout, keysCut, figuresCut, figures, title;
  long long pausedWritten = -1, laterWritten = -1;
  const GrabRun run = RunGrab(folder_, std::string("--live") + (c.record ? " --record shots\\f-%03d.png" : ""),
                              [&](DWORD processId) {
    HWND window = WaitForProcessWindow(processId, kLiveWindowClass, kLiveTitlePrefix, 30000);
    if (window == nullptr) return;
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    WaitForFrames(window, 3);
    keysCut = BarCut(window, kLiveMessageBarId);
    // The cursor on the frame's last pixel, wherever the picture sits in the wider area.
    const ViewRect area = WindowAreas(window, true).picture;
    const ViewRect fit = FitFrame(kWidth, kHeight, area.width, area.height);
    POINT at{fit.left + fit.width - 1, fit.top + fit.height - 1};
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    readout = Soon([&]() -> std::string {
      return Contains(FiguresLine(window), "x 319 y 239: ") ? "" : "no readout: " + FiguresLine(window);
    });
    PostMessageA(window, WM_KEYDOWN, 'L', 0);
    PostMessageA(window, WM_KEYDOWN, 'P', 0);
    WaitUntil([&] { return Contains(FiguresLine(window), "log counts    paused"); });
    if (c.record) {
      pausedWritten = WrittenShown(window);
      WaitUntil([&] { return WrittenShown(window) >= pausedWritten + 3; });
      laterWritten = WrittenShown(window);
    }
    figures = FiguresLine(window);
    figuresCut = BarCut(window, kLiveFiguresBarId);
    title = TextOf(window);
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitSuccess)) << run.output;
  EXPECT_EQ(readout, "");
  EXPECT_EQ(keysCut, "");
  EXPECT_EQ(figuresCut, "");
  EXPECT_TRUE(Contains(figures, "x 319 y 239: ")) << figures;
  EXPECT_TRUE(Contains(figures, "log counts    paused")) << figures;
  if (!c.record) {
    EXPECT_FALSE(Contains(figures, "recording")) << figures;
    EXPECT_FALSE(Contains(title, "recording")) << title;
    return;
  }
  EXPECT_EQ(figures.rfind("recording: ", 0), 0u) << figures;
  EXPECT_TRUE(Contains(figures, " left out    min ")) << figures;
  EXPECT_TRUE(Contains(title, " time-outs, recording: ")) << title;
  EXPECT_GE(pausedWritten, 1) << figures;
  EXPECT_GE(laterWritten, pausedWritten + 3) << "the counts stopped with the picture";
  EXPECT_GE(SummaryNumber(run.output, "frames written"), laterWritten) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Frames, GrabLiveBarTest,
                         ::testing::Values(BarCase{"ColourRecording", 3, true}, BarCase{"Grey16Recording", 2, true},
                                           BarCase{"Grey8", 1, false}),
                         [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

// --live with --frames ends by itself; with --record every frame shown is also on disk.
TEST(GrabLive, EndsAfterItsFramesAndRecordsThem) {
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteLiveCamera(folder, 3));
  bool appeared = false;
  const GrabRun run = RunGrab(folder, "--live --frames 15 --record shots\\f-%02d.ppm", [&](DWORD processId) {
    appeared = WaitForProcessWindow(processId, kLiveWindowClass, kLiveTitlePrefix, 30000) != nullptr;
  });
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_TRUE(appeared);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitSuccess)) << run.output;
  EXPECT_TRUE(Contains(run.output, "frames delivered  15 of 15")) << run.output;
  EXPECT_TRUE(Contains(run.output, "frames written    15 of 15")) << run.output;
  for (int n = 0; n < 15; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "shots\\f-%02d.ppm", n);
    EXPECT_TRUE(IsPatternFrame(folder / name, kWidth, kHeight, 3, static_cast<uint32_t>(n)));
  }
}

}  // namespace
