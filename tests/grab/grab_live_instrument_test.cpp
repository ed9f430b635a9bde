// The live window as an instrument, end to end under a display: the histogram panel, the
// figures and the pixel readout of a known frame, 1:1 and wheel zoom showing single pixels,
// dragging, the saturated tint, a fixed display range, and pause keeping the picture while
// the frame count grows. Read back from the screen and the status bar after keys and mouse
// events.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "grab_checks.h"
#include "grab_process.h"
#include "live/histogram_panel.h"
#include "live/live_view.h"
#include "pictures/image_writer.h"
#include "live_window_checks.h"
#include "test_pattern.h"

namespace {

// The known frame, 64 x 48 grey 8-bit: above row 36 columns alternate 64 and 96, below it 192,
// and the last pixel 255. 1152 pixels each of 64 and 96, 767 of 192, one saturated.
constexpr int32_t kWidth = 64, kHeight = 48;
constexpr uint8_t kEven = 64, kOdd = 96, kLow = 192;

uint8_t Known(int32_t x, int32_t y) {
  if (x == kWidth - 1 && y == kHeight - 1) return 255;
  if (y >= 36) return kLow;
  return x % 2 == 0 ? kEven : kOdd;
}

void WriteKnownCamera(const TempFolder& folder) {
  std::vector<uint8_t> pixels;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) pixels.push_back(Known(x, y));
  }
  FrameImage frame;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.pixels = pixels.data();
  std::string error;
  ASSERT_TRUE(WriteImageFile(folder / "known.pgm", frame, &error)) << error;
  ASSERT_TRUE(WriteWholeFile(folder / "Known.cam", "Width=64\r\nHeight=48\r\nBytesPerPixel=1\r\nFrameRate=10\r\n"
                                                   "Pictures=known.pgm\r\n"));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder, "Known.cam", false));
}

uint32_t Grey(uint32_t level) { return level * 0x010101u; }

void Key(HWND window, WPARAM key) { PostMessageA(window, WM_KEYDOWN, key, 0); }

// The real cursor to client point (x, y): the window sees it move as a user's mouse.
void MoveCursor(HWND window, int32_t x, int32_t y) {
  POINT at{x, y};
  ClientToScreen(window, &at);
  SetCursorPos(at.x, at.y);
}

void Wheel(HWND window, int32_t x, int32_t y, int32_t steps) {
  POINT at{x, y};
  ClientToScreen(window, &at);
  PostMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, steps * WHEEL_DELTA), MAKELPARAM(at.x, at.y));
}

std::string FiguresSay(HWND window, const std::string& part) {
  return Soon([&]() -> std::string {
    const std::string line = FiguresLine(window);
    return Contains(line, part) ? "" : "the figures line says \"" + line + "\", not \"" + part + "\"";
  });
}

// Screen pixel (x, y) shows `expected`.
std::string ScreenShows(HWND window, int32_t x, int32_t y, uint32_t expected) {
  return Soon([&]() -> std::string {
    Capture capture;
    if (!CaptureClient(window, &capture)) return "the client area could not be read";
    if (capture.Pixel(x, y) == expected) return "";
    char text[96];
    std::snprintf(text, sizeof text, "(%d, %d) shows %06X, not %06X", static_cast<int>(x), static_cast<int>(y),
                  capture.Pixel(x, y), expected);
    return text;
  });
}

// Histogram column `x` of the panel `panel` is `rows` rows of `bar` from the bottom, the
// background above.
std::string ColumnShows(HWND window, const ViewRect& panel, int32_t x, int32_t rows, uint32_t bar) {
  return Soon([&]() -> std::string {
    Capture capture;
    if (!CaptureClient(window, &capture)) return "the client area could not be read";
    for (int32_t fromBottom = 0; fromBottom < panel.height; ++fromBottom) {
      const uint32_t expected = fromBottom < rows ? bar : kHistogramBackground;
      const uint32_t got = capture.Pixel(panel.left + x, panel.top + panel.height - 1 - fromBottom);
      if (got != expected) {
        char text[128];
        std::snprintf(text, sizeof text, "histogram column %d, row %d from the bottom: %06X, not %06X (%d rows)",
                      static_cast<int>(x), static_cast<int>(fromBottom), got, expected, static_cast<int>(rows));
        return text;
      }
    }
    return "";
  });
}

class GrabLiveInstrumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
    ASSERT_NO_FATAL_FAILURE(WriteKnownCamera(folder_));
  }
  // Runs vorquill-grab with `arguments` and `user` on its window, shown with a few frames and
  // the cursor away from it, then presses Esc.
  GrabRun RunWindow(const std::string& arguments, const std::function<void(HWND)>& user) {
    const GrabRun run = RunGrab(folder_, arguments, [&](DWORD processId) {
      HWND window = WaitForProcessWindow(processId, kLiveWindowClass, kLiveTitlePrefix, 30000);
      if (window == nullptr) return;
      appeared_ = true;
      SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
      opened_ = WindowAreas(window, true).picture;
      // The window opens wider than the picture, for its status bar; the points below are
      // those of the picture's own width.
      SetClientSize(window, 5 * kWidth, 5 * kHeight + kHistogramPanelHeight + StatusBarHeight(window));
      SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
      WaitForFrames(window, 3);
      user(window);
      Key(window, VK_ESCAPE);
    });
    EXPECT_TRUE(appeared_) << run.output;
    EXPECT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitSuccess)) << run.output;
    return run;
  }
  TempFolder folder_;
  bool appeared_ = false;
  ViewRect opened_;  // the picture area as the window opened
};

// The window opens at 5:1 (a small frame enlarged), so each frame pixel is a 5 x 5 block.
TEST_F(GrabLiveInstrumentTest, HistogramFiguresReadoutAndTint) {
  RunWindow("--live", [this](HWND window) {
    EXPECT_EQ(opened_.height, 5 * kHeight);
    EXPECT_GE(opened_.width, 5 * kWidth);
    const LiveAreas areas = WindowAreas(window, true);
    ASSERT_EQ(areas.picture.width, 5 * kWidth);
    ASSERT_EQ(areas.picture.height, 5 * kHeight);
    const ViewRect panel = areas.histogram;
    ASSERT_EQ(panel.height, kHistogramPanelHeight);
    EXPECT_EQ(FiguresSay(window, "min 64  mean 108.0  max 255  saturated 1"), "");
    EXPECT_EQ(FiguresSay(window, "range auto 0-255    fit"), "");

    // 320 columns for 256 bins: bin b starts at column ceil(b * 1.25). 64 and 96 are the
    // peak; 192 is two thirds of it (67 rows); 128 is empty; the range's ends 0 and 255 are
    // marked at columns 0 and 319.
    const uint32_t grey = kHistogramGrey;
    EXPECT_EQ(ColumnShows(window, panel, 80, panel.height, grey), "");
    EXPECT_EQ(ColumnShows(window, panel, 120, panel.height, grey), "");
    EXPECT_EQ(ColumnShows(window, panel, 240, 67, grey), "");
    EXPECT_EQ(ColumnShows(window, panel, 160, 0, grey), "");
    EXPECT_EQ(ColumnShows(window, panel, 0, panel.height, kHistogramMark), "");
    EXPECT_EQ(ColumnShows(window, panel, 319, panel.height, kHistogramMark), "");
    // Log counts: 192's bar rises to log 769 / log 1153 of the panel, 94 rows.
    Key(window, 'L');
    EXPECT_EQ(ColumnShows(window, panel, 240, 94, grey), "");

    // The pixel under the cursor, in the middle of its 5 x 5 block.
    MoveCursor(window, 13 * 5 + 2, 7 * 5 + 2);
    EXPECT_EQ(FiguresSay(window, "x 13 y 7: 96"), "");
    MoveCursor(window, 20 * 5 + 4, 40 * 5);
    EXPECT_EQ(FiguresSay(window, "x 20 y 40: 192"), "");
    MoveCursor(window, 12 * 5, 7 * 5 + 4);
    EXPECT_EQ(FiguresSay(window, "x 12 y 7: 64"), "");

    // The saturated pixel, white until tinted.
    EXPECT_EQ(ScreenShows(window, 63 * 5 + 2, 47 * 5 + 2, 0xFFFFFF), "");
    Key(window, 'O');
    EXPECT_EQ(ScreenShows(window, 63 * 5 + 2, 47 * 5 + 2, 0xFF0000), "");
    EXPECT_EQ(ScreenShows(window, 62 * 5 + 2, 47 * 5 + 2, Grey(kLow)), "");

    // Without the panel the picture has the whole area: 320 x 240 centred in 320 x 340.
    Key(window, 'H');
    EXPECT_EQ(ScreenShows(window, 160, 25, 0x000000), "");
    EXPECT_EQ(ScreenShows(window, 1, 50 + 1, Grey(kEven)), "");
    EXPECT_EQ(ScreenShows(window, 160, 50 + 240 + 20, 0x000000), "");
  });
}

TEST_F(GrabLiveInstrumentTest, OneToOneAndZoomShowSinglePixels) {
  RunWindow("--live", [](HWND window) {
    EXPECT_EQ(FiguresSay(window, "fit"), "");
    // 1:1: the 64 x 48 frame centred in 320 x 240, at (128, 96), one screen pixel each.
    Key(window, 'Z');
    EXPECT_EQ(FiguresSay(window, "1:1"), "");
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(ScreenShows(window, 128 + x, 96, Grey(Known(x, 0))), "") << x;
    EXPECT_EQ(ScreenShows(window, 127, 96, 0x000000), "") << "the band left of the frame";
    EXPECT_EQ(ScreenShows(window, 128 + 63, 96 + 47, 0xFFFFFF), "") << "the last pixel";
    EXPECT_EQ(ScreenShows(window, 128 + 64, 96 + 47, 0x000000), "") << "the band right of the frame";
    MoveCursor(window, 128 + 13, 96 + 7);
    EXPECT_EQ(FiguresSay(window, "x 13 y 7: 96"), "");

    // Six wheel steps in about frame pixel (32, 24): 8:1, that pixel still under the cursor,
    // the frame's corner at (160.5 - 32.5 * 8, 120.5 - 24.5 * 8) = (-99.5, -75.5), rounded
    // away from zero: each frame pixel an 8 x 8 block.
    MoveCursor(window, 160, 120);
    EXPECT_EQ(FiguresSay(window, "x 32 y 24: 64"), "");
    Wheel(window, 160, 120, 6);
    EXPECT_EQ(FiguresSay(window, "x 32 y 24: 64    range auto 0-255    8:1"), "");
    EXPECT_EQ(ScreenShows(window, 156, 120, Grey(kEven)), "") << "first column of pixel 32";
    EXPECT_EQ(ScreenShows(window, 163, 120, Grey(kEven)), "") << "last column of pixel 32";
    EXPECT_EQ(ScreenShows(window, 164, 120, Grey(kOdd)), "") << "pixel 33";
    EXPECT_EQ(ScreenShows(window, 155, 120, Grey(kOdd)), "") << "pixel 31";

    // Dragging 40 pixels right: pixel 32 moves with the cursor (its first column from 156 to
    // 196, where pixel 37 was), and pixel 27 comes under (160, 120).
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(160, 120));
    MoveCursor(window, 200, 120);
    EXPECT_EQ(ScreenShows(window, 196, 120, Grey(kEven)), "") << "the picture did not follow the drag";
    EXPECT_EQ(FiguresSay(window, "x 32 y 24"), "") << "the same pixel moved with the cursor";
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(200, 120));
    MoveCursor(window, 160, 120);
    EXPECT_EQ(FiguresSay(window, "x 27 y 24: 96"), "");

    // Wheel out all the way: fit. Z from a zoom other than 1:1: fit again.
    Wheel(window, 160, 120, -20);
    EXPECT_EQ(FiguresSay(window, "    fit"), "");
    Key(window, 'Z');
    EXPECT_EQ(FiguresSay(window, "    1:1"), "");
    Wheel(window, 160, 120, 1);
    EXPECT_EQ(FiguresSay(window, "    3:2"), "");
    Key(window, 'Z');
    EXPECT_EQ(FiguresSay(window, "    fit"), "");
    EXPECT_EQ(ScreenShows(window, 13 * 5 + 2, 7 * 5 + 2, Grey(kOdd)), "");
  });
}

// --range 64:192 shows 64 black, 96 a quarter up, 192 white, and marks both ends; R makes it
// auto (8-bit: as it is), R again fixes what auto showed.
TEST_F(GrabLiveInstrumentTest, FixedRangeFromTheCommandLineAndTheKey) {
  RunWindow("--live --range 64:192", [](HWND window) {
    EXPECT_EQ(FiguresSay(window, "range fixed 64-192"), "");
    EXPECT_EQ(ScreenShows(window, 2, 2, 0x000000), "");
    EXPECT_EQ(ScreenShows(window, 5 + 2, 2, Grey(64)), "");  // (96 - 64) * 255 / 128, rounded
    EXPECT_EQ(ScreenShows(window, 2, 40 * 5, 0xFFFFFF), "");
    const ViewRect panel = WindowAreas(window, true).histogram;
    EXPECT_EQ(ColumnShows(window, panel, 80, panel.height, kHistogramMark), "");
    EXPECT_EQ(ColumnShows(window, panel, 240, panel.height, kHistogramMark), "");
    EXPECT_EQ(ColumnShows(window, panel, 0, 0, kHistogramGrey), "");
    Key(window, 'R');
    EXPECT_EQ(FiguresSay(window, "range auto 0-255"), "");
    EXPECT_EQ(ScreenShows(window, 5 + 2, 2, Grey(kOdd)), "");
    Key(window, 'R');
    EXPECT_EQ(FiguresSay(window, "range fixed 0-255"), "");
  });
}

// The picture area's pixels.
std::vector<uint32_t> Picture(HWND window) {
  Capture capture;
  std::vector<uint32_t> picture;
  if (!CaptureClient(window, &capture)) return picture;
  const ViewRect area = WindowAreas(window, true).picture;
  for (int32_t y = area.top; y < area.top + area.height; ++y) {
    for (int32_t x = area.left; x < area.left + area.width; ++x) picture.push_back(capture.Pixel(x, y));
  }
  return picture;
}

// The board's test picture, whose stripe moves with every frame: paused, the picture stays
// while the title's count grows, and Space saves the frame on screen; resumed, it moves again.
TEST(GrabLivePause, KeepsThePictureWhileTheCountGrowsAndSavesIt) {
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder, DriverCopy::kReal, true));
  ASSERT_TRUE(WriteWholeFile(folder / "Live.cam", "Width=320\r\nHeight=240\r\nBytesPerPixel=3\r\nFrameRate=10\r\n"));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder, "Live.cam", false));
  long long pausedAt = -1, later = -1;
  bool same = false, movedAgain = false;
  std::string paused, saved;
  const GrabRun run = RunGrab(folder, "--live", [&](DWORD processId) {
    HWND window = WaitForProcessWindow(processId, kLiveWindowClass, kLiveTitlePrefix, 30000);
    if (window == nullptr) return;
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    WaitForFrames(window, 3);
    Key(window, 'P');
    paused = FiguresSay(window, "paused");
    // The window drew its last frame before it took the P, but the X server puts another
    // process's drawing on the screen in its own time, with nothing a test can wait for.
    Sleep(300);
    const std::vector<uint32_t> frozen = Picture(window);
    pausedAt = FramesInTitle(window);
    WaitForFrames(window, pausedAt + 5);  // the grab goes on meanwhile
    later = FramesInTitle(window);
    same = !frozen.empty() && Picture(window) == frozen;
    Key(window, VK_SPACE);
    for (int i = 0; i < 500 && MessageLine(window).rfind("Saved ", 0) != 0; ++i) Sleep(10);
    saved = MessageLine(window);
    Key(window, 'P');
    movedAgain = Soon([&]() -> std::string { return Picture(window) != frozen ? "" : "still frozen"; }).empty();
    Key(window, VK_ESCAPE);
  });
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitSuccess)) << run.output;
  EXPECT_EQ(paused, "");
  EXPECT_GE(later, pausedAt + 5) << "the grab goes on while paused";
  EXPECT_TRUE(same) << "the picture changed while paused";
  EXPECT_TRUE(movedAgain) << "the picture did not move after P again";
  // "Saved frame-000012.png (frame 12)": a frame from before the pause.
  int number = -1;
  ASSERT_EQ(std::sscanf(saved.c_str(), "Saved frame-%d.png", &number), 1) << saved;
  EXPECT_LT(number, pausedAt);
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", number);
  EXPECT_TRUE(IsPatternFrame(folder / name, 320, 240, 3, static_cast<uint32_t>(number)));
}

}  // namespace
