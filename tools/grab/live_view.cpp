/*
 * Shows grabbed frames in a window that lives on its own thread. Start launches Run, which creates
 * the window, reports the outcome under startLock_ and then pumps messages; a timer takes the
 * newest frame from the slot, converts it to 32-bit pixels and repaints. The frame buffers belong
 * to the window thread, while the message text and the list of saved pictures are shared under
 * messageLock_. Close and ShowMessage reach the window through posted messages, and Close joins
 * the thread, which the destructor relies on.
 */
#include "live_view.h"

#include <cstdio>

#include "clock_ms.h"
#include "display_pixels.h"
#include "driver_exports.h"

namespace {

constexpr UINT_PTR kDrawTimer = 1;
constexpr UINT kShowMessage = WM_APP + 1;  // message_ changed
constexpr DWORD kTitleEveryMs = 250;
constexpr int32_t kMinViewWidth = 320;
constexpr const char* kKeysHint = "Space or S saves the frame shown, Esc ends";

// One draw per display refresh at most.
UINT DrawPeriodMs() {
  HDC screen = GetDC(nullptr);
  const int refresh = screen != nullptr ? GetDeviceCaps(screen, VREFRESH) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  // Whole milliseconds: 60 Hz gives 16 and 144 Hz gives 6. A reported rate of 0 or 1 stands for
  // the hardware's default, so 60 is assumed.
  return static_cast<UINT>(1000 / (refresh > 1 ? refresh : 60));
}

// The picture area the window opens with: the frame at 1:1 (small frames enlarged by a whole
// factor), shrunk to three quarters of the work area when it is larger.
SIZE InitialViewSize(const FrameImage& layout) {
  // These values remain in use if the work area cannot be read.
  RECT work{0, 0, 1024, 768};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int32_t maxWidth = (work.right - work.left) * 3 / 4;
  const int32_t maxHeight = (work.bottom - work.top) * 3 / 4;
  // Rounded up, so the enlarged width reaches the minimum: 100 gives (320 + 99) / 100 = 4 and a
  // width of 400. The frame's width must be above zero, as it is the divisor.
  const int32_t factor = layout.width < kMinViewWidth ? (kMinViewWidth + layout.width - 1) / layout.width : 1;
  int32_t width = layout.width * factor;
  int32_t height = layout.height * factor;
  if (width > maxWidth || height > maxHeight) {
    const ViewRect fit = FitFrame(width, height, maxWidth, maxHeight);
    width = fit.width;
    height = fit.height;
  }
  return SIZE{width, height};
}

std::string FormatName(const FrameImage& layout) {
  char text[96];
  std::snprintf(text, sizeof text, "%d x %d %s %d-bit", static_cast<int>(layout.width),
                static_cast<int>(layout.height), layout.channels == 3 ? "RGB" : "grey",
                8 * static_cast<int>(layout.bytesPerSample));
  return text;
}

}  // namespace

// display_ is reserved but left empty, because Paint takes an empty display_ to mean that no frame
// has come yet. shown_ has its full size from the start, so Save goes by shownNumber_ instead.
LiveView::LiveView(const FrameImage& layout, const NumberedName& saveName)
    : layout_(layout), saveName_(saveName), slot_(FrameImageBytes(layout)), shown_(FrameImageBytes(layout)) {
  // Every buffer is taken here, where a failure can still be reported: the window thread
  // allocates nothing per frame.
  display_.reserve(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height));
}

// Destroying a std::thread that is still joinable ends the program, so the join has to happen
// first.
LiveView::~LiveView() { Close(); }

bool LiveView::Start(std::string* error) {
  thread_ = std::thread(&LiveView::Run, this);
  std::unique_lock<std::mutex> hold(startLock_);
  // The condition is checked under the lock, so it does not matter if Run finishes before this
  // wait begins or if the wait wakes early.
  started_.wait(hold, [this] { return startDone_; });
  if (!startError_.empty()) {
    *error = startError_;
    hold.unlock();
    // Run returns right after a failed creation, so this is short. Afterwards thread_ is not
    // joinable and Close has no window to post to or thread to wait for.
    thread_.join();
    return false;
  }
  return true;
}

void LiveView::Run() {
  // The window has to be created on this thread, because Windows queues a window's messages for
  // the thread that created it and the loop below reads that queue.
  const bool created = CreateViewWindow();
  {
    std::lock_guard<std::mutex> hold(startLock_);
    if (!created) startError_ = "cannot open the live window (error " + std::to_string(GetLastError()) + ")";
    startDone_ = true;
  }
  started_.notify_all();
  if (!created) return;
  MSG message;
  // GetMessageA returns 0 for WM_QUIT and -1 on an error; both end the loop and with it the
  // thread.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

bool LiveView::CreateViewWindow() {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  windowClass.lpszClassName = kLiveWindowClass;
  // The class stays registered for the process, so a second view finds it there and goes on.
  if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HDC screen = GetDC(nullptr);
  TEXTMETRICA metrics{};
  const HGDIOBJ previous = SelectObject(screen, font);
  GetTextMetricsA(screen, &metrics);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  // Measured with the font the status line gets below; a text height of 13 makes a line of 21.
  statusHeight_ = metrics.tmHeight + 8;

  const SIZE view = InitialViewSize(layout_);
  // The wanted client area, picture plus status line, is grown by the borders and title bar. The
  // left and top edges turn negative, hence the differences in the call below.
  RECT frame{0, 0, view.cx, view.cy + statusHeight_};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  title_ = Title();
  window_ = CreateWindowExA(0, kLiveWindowClass, title_.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                            windowClass.hInstance, this);
  if (window_ == nullptr) return false;
  // Created with no size, as LayOut places it. A null status_ is tolerated: the window then runs
  // without a status line.
  status_ = CreateWindowExA(0, "STATIC", kKeysHint, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_CENTERIMAGE, 0,
                            0, 0, 0, window_, nullptr, windowClass.hInstance, nullptr);
  if (status_ != nullptr) SendMessageA(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  LayOut();
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  // The ticks are handled by Run's loop, so the first one comes after Start has been told of the
  // result.
  SetTimer(window_, kDrawTimer, DrawPeriodMs(), nullptr);
  return true;
}

LRESULT CALLBACK LiveView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    // Messages come before CreateWindowExA returns the handle.
    static_cast<LiveView*>(create->lpCreateParams)->window_ = window;
  }
  auto* view = reinterpret_cast<LiveView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // WM_GETMINMAXINFO arrives before WM_NCCREATE, when no object is attached to the window yet.
  if (view == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return view->Handle(message, wParam, lParam);
}

LRESULT LiveView::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kDrawTimer) OnTimer();
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // Paint covers every pixel: no flicker from a blank first
    case WM_SIZE:
      LayOut();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        DestroyWindow(window_);
      } else if (wParam == VK_SPACE || wParam == 'S') {
        Save();
      }
      return 0;
    case kShowMessage: {
      // Held while the text is read, since any thread may replace message_. After several quick
      // messages each post shows the newest text.
      std::lock_guard<std::mutex> hold(messageLock_);
      if (status_ != nullptr) SetWindowTextA(status_, message_.c_str());
      return 0;
    }
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{200, 150};
      return 0;
    case WM_DESTROY:
      KillTimer(window_, kDrawTimer);
      // Esc, the close button and Close's WM_CLOSE all end here, the last two through
      // DefWindowProcA. PostQuitMessage then lets Run's loop finish.
      closed_.store(true, std::memory_order_release);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window_, message, wParam, lParam);
  }
}

std::string LiveView::Title() {
  const LiveCounts counts = slot_.Counts(NowMs());
  char text[160];
  std::snprintf(text, sizeof text, "%s%s - %lld frames, %.1f fps, %lld time-outs", kLiveTitlePrefix,
                FormatName(layout_).c_str(), static_cast<long long>(counts.delivered), counts.perSecond,
                static_cast<long long>(counts.timeOuts));
  return text;
}

void LiveView::OnTimer() {
  if (slot_.TakeNewest(&shown_, &shownNumber_)) {
    // The copied layout brings the size and sample format; only the pixel pointer has to be aimed
    // at the frame just taken.
    FrameImage frame = layout_;
    frame.pixels = shown_.data();
    ToDisplayPixels(frame, &display_);
    RECT area;
    GetClientRect(window_, &area);
    area.bottom -= statusHeight_;
    InvalidateRect(window_, &area, FALSE);
    // Paints at once; WM_PAINT would otherwise wait until the queue holds nothing else.
    UpdateWindow(window_);
  }
  const DWORD now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 4294967196 to 150 it is
  // 250.
  if (now - titleTick_ >= kTitleEveryMs) {
    titleTick_ = now;
    const std::string title = Title();
    if (title != title_) {
      title_ = title;
      SetWindowTextA(window_, title_.c_str());
    }
  }
}

void LiveView::LayOut() {
  RECT client;
  GetClientRect(window_, &client);
  if (status_ != nullptr) {
    MoveWindow(status_, 0, client.bottom - statusHeight_, client.right, statusHeight_, TRUE);
  }
  // A new size moves the picture and its bands, so everything is redrawn.
  InvalidateRect(window_, nullptr, FALSE);
}

void LiveView::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT client;
  GetClientRect(window_, &client);
  const int32_t areaWidth = client.right;
  const int32_t areaHeight = client.bottom - statusHeight_ > 0 ? client.bottom - statusHeight_ : 0;
  const ViewRect fit = display_.empty() ? ViewRect{} : FitFrame(layout_.width, layout_.height, areaWidth, areaHeight);
  // Black around the picture (and everywhere before the first frame).
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // With an empty `fit` the second band is the whole area. For a picture of 800 x 450 at top 75 in
  // 800 x 600, the first two cover 0 to 75 and 525 to 600, and the side bands are empty and
  // skipped.
  const RECT bands[4] = {{0, 0, areaWidth, fit.top},
                         {0, fit.top + fit.height, areaWidth, areaHeight},
                         {0, fit.top, fit.left, fit.top + fit.height},
                         {fit.left + fit.width, fit.top, areaWidth, fit.top + fit.height}};
  for (const RECT& band : bands) {
    if (band.right > band.left && band.bottom > band.top) FillRect(dc, &band, black);
  }
  if (fit.width > 0 && fit.height > 0) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = layout_.width;
    info.bmiHeader.biHeight = -layout_.height;  // rows top first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // HALFTONE averages the pixels that are merged, and needs the brush origin set after it.
    // Enlarging repeats pixels, so single ones stay sharp.
    const bool shrinking = fit.width < layout_.width;
    SetStretchBltMode(dc, shrinking ? HALFTONE : COLORONCOLOR);
    if (shrinking) SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, fit.left, fit.top, fit.width, fit.height, 0, 0, layout_.width, layout_.height,
                  display_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  }
  EndPaint(window_, &paint);
}

// Runs on the window thread, so no new frame can replace shown_ during the write. It saves the
// samples as delivered, not the 32-bit pixels on screen.
void LiveView::Save() {
  if (shown_.empty() || shownNumber_ < 0) {
    ShowMessage("No frame to save yet");
    return;
  }
  FrameImage frame = layout_;
  frame.pixels = shown_.data();
  const std::string path = NumberedPath(saveName_, shownNumber_);
  std::string error;
  if (!WriteImageFile(path, frame, &error)) {
    ShowMessage("Not saved: " + error);
    return;
  }
  {
    // The block ends before ShowMessage, which locks the same mutex; still holding it there would
    // deadlock.
    std::lock_guard<std::mutex> hold(messageLock_);
    saved_.push_back(FullPath(path) + " (frame " + std::to_string(shownNumber_) + ")");
  }
  ShowMessage("Saved " + path + " (frame " + std::to_string(shownNumber_) + ")");
}

void LiveView::ShowMessage(const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(messageLock_);
    message_ = text;
  }
  // Posted rather than sent, so the caller does not wait for the window thread.
  if (window_ != nullptr) PostMessageA(window_, kShowMessage, 0, 0);
}

// A second call skips the join and returns the same list. It must not run on the window thread,
// which cannot join itself.
std::vector<std::string> LiveView::Close() {
  if (thread_.joinable()) {
    // DestroyWindow works only on the thread that owns the window, so the window is asked to close
    // instead.
    if (!Closed()) PostMessageA(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  std::lock_guard<std::mutex> hold(messageLock_);
  return saved_;
}
