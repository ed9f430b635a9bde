/*
 * Inspects a live window through Win32 calls and reports what a test can compare: pixels copied
 * from its client area, text of its title and status bar controls, and areas worked out from their
 * rectangles. No state is kept between calls, so a result describes the window only at that
 * moment. BarCut measures a line's text first and then searches captured pixels for letters,
 * repeating that search through Soon. WaitForFrames polls the title, which ParseTitle turns into
 * numbers.
 */
#include "live_window_checks.h"

#include <cstdio>

#include "live/live_view.h"

// An empty client area fails before any GDI object exists and leaves `capture` as it was. If the
// copy fails later, width and height are already new while `pixels` keeps its old content, so use
// `capture` only after true.
bool CaptureClient(HWND window, Capture* capture) {
  RECT client;
  if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return false;
  capture->width = client.right;
  capture->height = client.bottom;
  HDC source = GetDC(window);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = capture->width;
  // A negative height makes the bitmap top-down, which puts row 0 at the top as Capture::Pixel
  // expects.
  info.bmiHeader.biHeight = -capture->height;
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a pixel the rows need no padding, so the pixels can be copied below as one run of
  // width * height.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  const bool copied = bitmap != nullptr && BitBlt(memory, 0, 0, capture->width, capture->height, source, 0, 0, SRCCOPY);
  // GDI may batch its calls; the blit has to be finished before `bits` is read directly.
  GdiFlush();
  if (copied) {
    const auto* p = static_cast<const uint32_t*>(bits);
    capture->pixels.assign(p, p + static_cast<size_t>(capture->width) * capture->height);
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the previous one goes back
  // first.
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, source);
  return copied;
}

std::string TextOf(HWND window) {
  // Longer text is cut to 511 characters and the terminating zero.
  char text[512] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

std::string FiguresLine(HWND window) { return TextOf(GetDlgItem(window, kLiveFiguresBarId)); }
std::string MessageLine(HWND window) { return TextOf(GetDlgItem(window, kLiveMessageBarId)); }

int32_t StatusBarHeight(HWND window) {
  RECT client{};
  RECT bar{};
  GetClientRect(window, &client);
  GetWindowRect(GetDlgItem(window, kLiveFiguresBarId), &bar);
  // GetWindowRect answers in screen coordinates. With a client height of 480 and the figures line
  // starting at client row 440, the result is 40, which takes in whatever lies below that line
  // too.
  POINT top{bar.left, bar.top};
  ScreenToClient(window, &top);
  return client.bottom - top.y;
}

std::string BarCut(HWND window, int barId) {
  HWND bar = GetDlgItem(window, barId);
  if (bar == nullptr) return "no status bar line " + std::to_string(barId);
  const std::string text = TextOf(bar);
  RECT room{};
  GetClientRect(bar, &room);
  // The bar's font handle belongs to the program's process; the font is the stock GUI font,
  // which this process has too.
  HDC dc = GetDC(bar);
  const HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, previous);
  ReleaseDC(bar, dc);
  if (size.cx > room.right) {
    return "\"" + text + "\" is " + std::to_string(size.cx) + " pixels wide, its line " + std::to_string(room.right);
  }
  // And on the screen: the line's last columns are its background, not letters cut short.
  return Soon([&]() -> std::string {
    Capture capture;
    if (!CaptureClient(window, &capture)) return "the client area could not be read";
    RECT place{};
    GetWindowRect(bar, &place);
    POINT corner{place.left, place.top};
    ScreenToClient(window, &corner);
    const int32_t right = corner.x + room.right;
    if (corner.y < 0 || corner.y + room.bottom > capture.height || right > capture.width) return "the line is off the client area";
    // The line's top left pixel stands for the background, so it must not be covered by a letter.
    const uint32_t background = capture.Pixel(corner.x, corner.y);
    int32_t ink = -1;
    for (int32_t y = corner.y; y < corner.y + room.bottom; ++y) {
      for (int32_t x = corner.x; x < right; ++x) {
        if (capture.Pixel(x, y) != background && x > ink) ink = x;
      }
    }
    if (ink < 0) return "the line \"" + text + "\" shows nothing";
    // The last four columns must be background: for a line from column 0 with a width of 200, ink
    // at 196 is reported and ink at 195 passes.
    if (ink >= right - 4) return "the line \"" + text + "\" has letters up to its last column " + std::to_string(ink);
    return "";
  });
}

void SetClientSize(HWND window, int32_t width, int32_t height) {
  RECT frame{0, 0, width, height};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  // The adjusted rectangle starts at negative coordinates, so the outer size is the difference of
  // its edges. SWP_NOMOVE makes the 0, 0 position ignored.
  SetWindowPos(window, HWND_TOP, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE);
}

// `histogramShown` has to match the window's present state, which is not read from the window
// here.
LiveAreas WindowAreas(HWND window, bool histogramShown) {
  RECT client{};
  GetClientRect(window, &client);
  return SplitLiveArea(client.right, client.bottom - StatusBarHeight(window), histogramShown);
}

bool ParseTitle(const std::string& title, TitleSample* sample) {
  // The last separator is the one before the counts, since the title has others earlier. A false
  // result may still leave some fields written, and `tick` is not set here.
  const size_t dash = title.rfind(" - ");
  if (dash == std::string::npos) return false;
  long long timeOuts = 0;
  return std::sscanf(title.c_str() + dash + 3, "%lld frames, %lf fps, %lld time-outs", &sample->delivered,
                     &sample->perSecond, &timeOuts) == 3;
}

long long FramesInTitle(HWND window) {
  TitleSample sample{};
  // Being below zero, -1 keeps WaitForFrames waiting for any count from 0 up while the title has
  // no figures.
  return ParseTitle(TextOf(window), &sample) ? sample.delivered : -1;
}

bool WaitForFrames(HWND window, long long frames) {
  // 1500 looks with 10 ms between them give the window at least about 15 seconds.
  for (int i = 0; i < 1500; ++i) {
    if (FramesInTitle(window) >= frames) return true;
    Sleep(10);
  }
  return false;
}

std::string Soon(const std::function<std::string()>& check) {
  std::string problem;
  // Up to 30 looks, 100 ms apart, take about 3 seconds plus the time spent in `check`.
  for (int look = 0; look < 30; ++look) {
    problem = check();
    if (problem.empty()) break;
    Sleep(100);
  }
  return problem;
}
