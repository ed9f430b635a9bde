// The live window as a test sees it: its client area read back from the screen, its title's
// counts, its status bar's lines and where it puts the picture and the histogram panel.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "live/view_transform.h"

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The window's client area as the screen shows it.
struct Capture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top first
  uint32_t Pixel(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
  Rgb At(int32_t x, int32_t y) const {
    const uint32_t p = Pixel(x, y);
    return Rgb{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
  }
};
bool CaptureClient(HWND window, Capture* capture);

std::string TextOf(HWND window);

// The status bar's lines: figures, readout and view on top; keys or messages under it.
std::string FiguresLine(HWND window);
std::string MessageLine(HWND window);
int32_t StatusBarHeight(HWND window);

// Status bar line `barId`: "" when its text fits its width in its own font; otherwise both.
std::string BarCut(HWND window, int barId);

// Gives the window a client area of `width` x `height`.
void SetClientSize(HWND window, int32_t width, int32_t height);

// The client area above the status bar, split as the window splits it.
LiveAreas WindowAreas(HWND window, bool histogramShown);

struct TitleSample {
  DWORD tick;
  long long delivered;
  double perSecond;
};

// "vorquill-grab live - 320 x 240 RGB 8-bit - 12 frames, 9.9 fps, 0 time-outs"
bool ParseTitle(const std::string& title, TitleSample* sample);
long long FramesInTitle(HWND window);  // -1 when the title has none
bool WaitForFrames(HWND window, long long frames);

// The screen shows what the window drew a moment later (Wine hands its drawing to the X server
// from the window's own thread, later on a loaded machine): `check` is tried a few times until
// it returns "" (all right); its last finding otherwise.
std::string Soon(const std::function<std::string()>& check);
