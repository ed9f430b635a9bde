#include "live_window_checks.h"

#include <cstdio>

#include "live/live_view.h"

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
  info.bmiHeader.biHeight = -capture->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  const bool copied = bitmap != nullptr && BitBlt(memory, 0, 0, capture->width, capture->height, source, 0, 0, SRCCOPY);
  GdiFlush();
  if (copied) {
    const auto* p = static_cast<const uint32_t*>(bits);
    capture->pixels.assign(p, p + static_cast<size_t>(capture->width) * capture->height);
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, source);
  return copied;
}

std::string TextOf(HWND window) {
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
  POINT top{bar.left, bar.top};
  ScreenToClient(window, &top);
  return client.bottom - top.y;
}

LiveAreas WindowAreas(HWND window, bool histogramShown) {
  RECT client{};
  GetClientRect(window, &client);
  return SplitLiveArea(client.right, client.bottom - StatusBarHeight(window), histogramShown);
}

bool ParseTitle(const std::string& title, TitleSample* sample) {
  const size_t dash = title.rfind(" - ");
  if (dash == std::string::npos) return false;
  long long timeOuts = 0;
  return std::sscanf(title.c_str() + dash + 3, "%lld frames, %lf fps, %lld time-outs", &sample->delivered,
                     &sample->perSecond, &timeOuts) == 3;
}

long long FramesInTitle(HWND window) {
  TitleSample sample{};
  return ParseTitle(TextOf(window), &sample) ? sample.delivered : -1;
}

bool WaitForFrames(HWND window, long long frames) {
  for (int i = 0; i < 1500; ++i) {
    if (FramesInTitle(window) >= frames) return true;
    Sleep(10);
  }
  return false;
}

std::string Soon(const std::function<std::string()>& check) {
  std::string problem;
  for (int look = 0; look < 30; ++look) {
    problem = check();
    if (problem.empty()) break;
    Sleep(100);
  }
  return problem;
}
