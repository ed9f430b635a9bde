/*
 * Shows grabbed frames in a window that runs on a thread of its own, with a histogram panel and
 * two status lines. Start launches that thread and waits until the window exists or has failed;
 * from then on a timer takes the newest frame from slot_, measures it, converts it to 32-bit
 * pixels and paints it, while keys and mouse change the view and the display settings. The
 * handlers share the shown frame, its figures and the view without a lock because they all run on
 * the window thread. The start result, the message text and the list of saved pictures cross
 * threads and are locked. Close ends the message loop, joins the thread and returns that list.
 */
#include "live/live_view.h"

#include <windowsx.h>

#include <cstdio>
#include <vector>

#include "driver/driver_exports.h"
#include "live/histogram_panel.h"
#include "stats/clock_ms.h"

namespace {

constexpr UINT_PTR kDrawTimer = 1;
constexpr UINT kShowMessage = WM_APP + 1;  // message_ changed
constexpr DWORD kTitleEveryMs = 250;
constexpr DWORD kPassingMessageMs = 5000;  // what a key did stays this long, then the keys again
constexpr int32_t kMinViewWidth = 320;

// One draw per display refresh at most.
UINT DrawPeriodMs() {
  HDC screen = GetDC(nullptr);
  const int refresh = screen != nullptr ? GetDeviceCaps(screen, VREFRESH) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  // A refresh rate of 0 or 1 stands for the hardware's default, not a real rate, so 60 is used: 16
  // ms. A 144 Hz display gives 6 ms.
  return static_cast<UINT>(1000 / (refresh > 1 ? refresh : 60));
}

// The picture area the window opens with: the frame at 1:1 (small frames enlarged by a whole
// factor), shrunk to three quarters of the work area when it is larger; at least `barWidth`
// wide (up to the work area's width), so the status bar's lines are whole, the picture
// between black bands where the frame is narrower.
SIZE InitialViewSize(const FrameImage& layout, int32_t below, int32_t barWidth) {
  // These bounds stay in use if the work area cannot be read.
  RECT work{0, 0, 1024, 768};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int32_t maxWidth = (work.right - work.left) * 3 / 4;
  const int32_t maxHeight = (work.bottom - work.top) * 3 / 4 - below;
  // Rounds up to the whole factor that reaches kMinViewWidth: a frame 100 wide gets (320 + 99) /
  // 100 = 4 and opens 400 wide.
  const int32_t factor = layout.width < kMinViewWidth ? (kMinViewWidth + layout.width - 1) / layout.width : 1;
  int32_t width = layout.width * factor;
  int32_t height = layout.height * factor;
  if (width > maxWidth || height > maxHeight) {
    // On a low screen the panel and bars can use up the whole height allowance, so FitFrame is
    // given at least 1 row.
    const ViewRect fit = FitFrame(width, height, maxWidth, maxHeight > 1 ? maxHeight : 1);
    width = fit.width;
    height = fit.height;
  }
  // Widening for the bars comes after the fit and may exceed three quarters of the work area; the
  // height stays as it was.
  if (width < barWidth) width = barWidth < work.right - work.left ? barWidth : work.right - work.left;
  return SIZE{width, height};
}

int32_t TextWidth(HDC dc, const std::string& text) {
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// The figures bar's parts, in their order, joined as the bar shows them.
std::string JoinParts(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += "    ";
    text += part;
  }
  return text;
}

std::string FormatName(const FrameImage& layout) {
  char text[96];
  std::snprintf(text, sizeof text, "%d x %d %s %d-bit", static_cast<int>(layout.width),
                static_cast<int>(layout.height), layout.channels == 3 ? "RGB" : "grey",
                8 * static_cast<int>(layout.bytesPerSample));
  return text;
}

RECT ToRect(const ViewRect& r) { return RECT{r.left, r.top, r.left + r.width, r.top + r.height}; }

void FillBlack(HDC dc, const RECT& r) {
  // Skips empty or inverted rectangles, so PaintPicture can pass all four border strips without
  // checking which of them exist.
  if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

BITMAPINFO TopDownInfo(int32_t width, int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace

// The slot's two buffers and shown_ have the same size, so TakeNewest can swap them round without
// resizing.
LiveView::LiveView(const FrameImage& layout, const NumberedName& saveName, std::optional<DisplayRange> fixedRange,
                   bool recording)
    : layout_(layout),
      saveName_(saveName),
      recording_(recording),
      slot_(FrameImageBytes(layout)),
      shown_(FrameImageBytes(layout)),
      rangeFixed_(fixedRange.has_value()),
      fixedRange_(fixedRange.value_or(DisplayRange{})) {
  // Room for a panel as wide as the screen, taken here where a failure can still be reported;
  // only a window made wider than the screen takes more.
  histogram_.reserve(static_cast<size_t>(GetSystemMetrics(SM_CXVIRTUALSCREEN) + 1) * kHistogramPanelHeight);
}

// A std::thread destroyed while still joinable ends the process, so the thread is joined here if
// Close was not called before.
LiveView::~LiveView() { Close(); }

bool LiveView::Start(std::string* error) {
  // The window is created inside Run because Windows delivers a window's messages to the thread
  // that created it.
  thread_ = std::thread(&LiveView::Run, this);
  std::unique_lock<std::mutex> hold(startLock_);
  // The predicate covers a thread that finishes its set-up before this wait begins, as well as
  // spurious wake-ups.
  started_.wait(hold, [this] { return startDone_; });
  if (!startError_.empty()) {
    *error = startError_;
    hold.unlock();
    // After a failure Run skips the message loop and returns, so this join ends soon and leaves
    // nothing for Close to join.
    thread_.join();
    return false;
  }
  return true;
}

void LiveView::Run() {
  const bool created = CreateViewWindow();
  {
    std::lock_guard<std::mutex> hold(startLock_);
    if (!created) startError_ = "cannot open the live window (error " + std::to_string(GetLastError()) + ")";
    startDone_ = true;
  }
  started_.notify_all();
  if (created) {
    MSG message;
    // GetMessageA gives 0 for the quit message and -1 for an error; both end the loop.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  // Reached after a failed set-up too, so the release has to cope with a bitmap or DC that was
  // never made.
  ReleaseFrameBitmap();
}

bool LiveView::CreateViewWindow() {
  // Every buffer a frame needs is taken before the window exists: nothing is allocated per frame.
  const BITMAPINFO info = TopDownInfo(layout_.width, layout_.height);
  void* bits = nullptr;
  // The section's memory is both what Convert writes through display_ and what StretchBlt reads
  // through frameDc_, so a converted frame needs no further copy before painting.
  frameBitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  frameDc_ = CreateCompatibleDC(nullptr);
  if (frameBitmap_ == nullptr || frameDc_ == nullptr) return false;
  display_ = static_cast<uint32_t*>(bits);
  frameDcBitmap_ = SelectObject(frameDc_, frameBitmap_);

  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  windowClass.lpszClassName = kLiveWindowClass;
  // The class outlives a single window, so a second view in the same process finds it registered
  // and uses it; each window reaches its own object through its user data.
  if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HDC screen = GetDC(nullptr);
  TEXTMETRICA metrics{};
  const HGDIOBJ previous = SelectObject(screen, font);
  GetTextMetricsA(screen, &metrics);
  // The widest either line can be, with a character's room to spare.
  int32_t barWidth = TextWidth(screen, kLiveKeys);
  const int32_t figuresWidth = TextWidth(screen, WidestFiguresText());
  if (figuresWidth > barWidth) barWidth = figuresWidth;
  barWidth += metrics.tmAveCharWidth * 2;
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  lineHeight_ = metrics.tmHeight + 6;

  // The opening size allows for the histogram panel and both bars below the picture;
  // AdjustWindowRect then adds the title bar and borders, since CreateWindowExA takes the outer
  // size.
  const int32_t below = kHistogramPanelHeight + 2 * lineHeight_;
  const SIZE view = InitialViewSize(layout_, below, barWidth);
  RECT frame{0, 0, view.cx, view.cy + below};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  title_ = Title();
  // `this` travels as the creation parameter, and WindowProc stores it when WM_NCCREATE arrives,
  // before this call returns.
  window_ = CreateWindowExA(0, kLiveWindowClass, title_.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                            windowClass.hInstance, this);
  if (window_ == nullptr) return false;
  const DWORD style = WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_CENTERIMAGE;
  figuresBar_ = CreateWindowExA(0, "STATIC", "", style, 0, 0, 0, 0, window_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLiveFiguresBarId)),
                                windowClass.hInstance, nullptr);
  messageBar_ = CreateWindowExA(0, "STATIC", kLiveKeys, style, 0, 0, 0, 0, window_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLiveMessageBarId)),
                                windowClass.hInstance, nullptr);
  for (HWND bar : {figuresBar_, messageBar_}) {
    if (bar != nullptr) SendMessageA(bar, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // The bars were created with no size; this gives them their first place and fills the figures
  // line.
  LayOut();
  UpdateFigures();
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  // The timer starts last, so the first tick finds the bars, the bitmap and the layout ready.
  SetTimer(window_, kDrawTimer, DrawPeriodMs(), nullptr);
  return true;
}

void LiveView::ReleaseFrameBitmap() {
  if (frameDc_ != nullptr) {
    // GDI does not delete a bitmap that is selected into a DC, so the DC gets its first bitmap
    // back before either is deleted.
    if (frameDcBitmap_ != nullptr) SelectObject(frameDc_, frameDcBitmap_);
    DeleteDC(frameDc_);
    frameDc_ = nullptr;
  }
  if (frameBitmap_ != nullptr) {
    DeleteObject(frameBitmap_);
    frameBitmap_ = nullptr;
    // display_ points into the section and dies with it; Convert tests it for null.
    display_ = nullptr;
  }
}

LRESULT CALLBACK LiveView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    // Messages come before CreateWindowExA returns the handle.
    static_cast<LiveView*>(create->lpCreateParams)->window_ = window;
  }
  auto* view = reinterpret_cast<LiveView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // Windows sends some messages, such as WM_GETMINMAXINFO, before WM_NCCREATE; no object is
  // attached yet, so they get the default handling.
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
      OnKey(wParam);
      return 0;
    case WM_MOUSEMOVE:
      // The macros keep the sign: with the mouse captured, a drag can go left of or above the
      // window and give negative coordinates.
      OnMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_MOUSELEAVE:
      mouseIn_ = false;
      UpdateFigures();
      return 0;
    case WM_LBUTTONDOWN:
      // A fitted picture has nothing to pan. Capture keeps the moves and the button release coming
      // while the mouse is outside the window.
      if (!view_.fit) {
        dragging_ = true;
        mouse_ = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        SetCapture(window_);
      }
      return 0;
    case WM_LBUTTONUP:
      // Releasing the capture sends WM_CAPTURECHANGED, which clears dragging_. A drag cut short
      // because another window takes the capture ends through the same case.
      if (dragging_) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      dragging_ = false;
      return 0;
    case WM_MOUSEWHEEL:
      OnWheel(GET_WHEEL_DELTA_WPARAM(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case kShowMessage: {
      // Note may have been called on another thread, so the text is read under the lock. Notes
      // that follow each other quickly may show just the last text, since they share message_.
      std::lock_guard<std::mutex> hold(messageLock_);
      if (messageBar_ != nullptr) SetWindowTextA(messageBar_, message_.c_str());
      messagePasses_ = !messageKept_;
      messageAt_ = GetTickCount();
      return 0;
    }
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{200, 150};
      return 0;
    case WM_DESTROY:
      KillTimer(window_, kDrawTimer);
      // Runs for Esc, for the close button and for the WM_CLOSE that Close posts. Closed is set
      // before the quit message ends the loop in Run.
      closed_.store(true, std::memory_order_release);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window_, message, wParam, lParam);
  }
}

void LiveView::OnKey(WPARAM key) {
  switch (key) {
    case VK_ESCAPE:
      DestroyWindow(window_);
      return;
    case VK_SPACE:
    case 'S':
      Save();
      return;
    case 'H':
      histogramShown_ = !histogramShown_;
      // Showing or hiding the panel changes the picture's area, so the view has to be clamped
      // again; a plain Redraw would not do that.
      LayOut();
      return;
    case 'L':
      logCounts_ = !logCounts_;
      histogramStale_ = true;
      Redraw();
      UpdateFigures();
      return;
    case 'O':
      tintSaturated_ = !tintSaturated_;
      // The tint is part of the converted pixels, so the frame is converted again; the histogram
      // does not depend on it and is kept.
      Convert();
      Redraw();
      return;
    case 'R':
      if (!Grey()) {
        Note("The display range is for grey frames; colour is shown as it is", false);
        return;
      }
      // Must come before the flag flips, since Range() answers by the flag. A range given at the
      // start holds until R returns to auto; the next R then freezes the auto range of that moment
      // in its place.
      if (!rangeFixed_) fixedRange_ = Range();  // what auto shows now
      rangeFixed_ = !rangeFixed_;
      Convert();
      histogramStale_ = true;
      Redraw();
      UpdateFigures();
      return;
    case 'Z':
      SetView(ToggleOneToOne(view_, Geometry()));
      return;
    case 'P':
      paused_ = !paused_;
      UpdateFigures();
      return;
    default:
      return;
  }
}

void LiveView::OnMouseMove(int32_t x, int32_t y) {
  if (!mouseIn_) {
    // Windows reports the mouse leaving once per request, so tracking is asked for again each time
    // the mouse comes back in.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
    TrackMouseEvent(&track);
    mouseIn_ = true;
  }
  // Pans by the distance since the last move, so mouse_ must be updated after this line; the
  // figures are then refreshed for the new position.
  if (dragging_) SetView(PanBy(view_, Geometry(), x - mouse_.x, y - mouse_.y));
  mouse_ = POINT{x, y};
  UpdateFigures();
}

void LiveView::OnWheel(int32_t delta, int32_t screenX, int32_t screenY) {
  POINT at{screenX, screenY};
  // Wheel messages carry screen coordinates, unlike mouse moves, and the zoom centre is needed in
  // window coordinates.
  ScreenToClient(window_, &at);
  wheelRest_ += delta;
  // Fine-grained wheels send parts of a notch (120), so the rest is carried over: three deltas of
  // 50 make 150, one step with 30 left. Division rounds toward zero, so turning back works alike.
  const int32_t steps = wheelRest_ / WHEEL_DELTA;
  wheelRest_ -= steps * WHEEL_DELTA;
  if (steps != 0) SetView(ZoomAbout(view_, Geometry(), steps, at.x, at.y));
}

std::string LiveView::Title() {
  const LiveCounts counts = slot_.Counts(NowMs());
  char text[160];
  std::snprintf(text, sizeof text, "%s%s - %lld frames, %.1f fps, %lld time-outs", kLiveTitlePrefix,
                FormatName(layout_).c_str(), static_cast<long long>(counts.delivered), counts.perSecond,
                static_cast<long long>(counts.timeOuts));
  const std::string recording = RecordingText(counts.recording);
  // The recording text is appended outside the fixed buffer, so its length does not count against
  // the 160 characters.
  return recording.empty() ? std::string(text) : text + (", " + recording);
}

// The figures bar at its longest for this frame: every part it can show, each number at its
// widest (a full-scale sample, the last pixel, all pixels saturated, six-digit counts).
std::string LiveView::WidestFiguresText() const {
  // The parts here have to match those UpdateFigures can add: one added there alone is not counted
  // in the window's opening width.
  FrameFigures figures;
  figures.channels = layout_.channels;
  figures.fullScale = layout_.bytesPerSample == 2 ? 65535 : 255;
  figures.minimum = figures.maximum = figures.fullScale;
  figures.mean = figures.fullScale;
  figures.saturated = static_cast<int64_t>(layout_.width) * layout_.height;
  const uint32_t full[3] = {figures.fullScale, figures.fullScale, figures.fullScale};
  const std::string top = std::to_string(figures.fullScale);
  ViewState zoomed;
  zoomed.fit = false;
  zoomed.zoom = kZoomLadder[0];
  char name[16];
  // The stopped wording and "range fixed" are used because they are longer than their
  // counterparts.
  return JoinParts({recording_ ? RecordingText(LiveRecording{true, true, 999999, 999999}) : "", FiguresText(figures),
                    PixelValuesText(layout_.channels, layout_.width - 1, layout_.height - 1, full),
                    Grey() ? "range fixed " + top + "-" + top : "", ViewName(zoomed, name), "log counts", "paused"});
}

void LiveView::OnTimer() {
  // Paused, the slot goes on taking (and counting) frames; none is shown.
  if (!paused_ && slot_.TakeNewest(&shown_, &shownNumber_)) ShowTaken();
  const DWORD now = GetTickCount();
  // Unsigned subtraction keeps the elapsed time right when the tick count wraps to 0. A kept
  // message never sets messagePasses_, so it stays until another note replaces it.
  if (messagePasses_ && now - messageAt_ >= kPassingMessageMs) {
    messagePasses_ = false;
    SetWindowTextA(messageBar_, kLiveKeys);
  }
  if (recording_) {
    // Polled apart from the frames, so the recording counts go on changing while the view is
    // paused.
    const LiveRecording recorded = slot_.Counts(NowMs()).recording;
    if (!(recorded == recorded_)) {
      recorded_ = recorded;
      UpdateFigures();
    }
  }
  if (now - titleTick_ >= kTitleEveryMs) {
    titleTick_ = now;
    const std::string title = Title();
    if (title != title_) {
      title_ = title;
      SetWindowTextA(window_, title_.c_str());
    }
  }
}

void LiveView::ShowTaken() {
  FrameImage frame = layout_;
  frame.pixels = shown_.data();
  // The order matters: an automatic range is derived from figures_, so measuring comes before
  // Convert, and Redraw paints at once, so the histogram is marked stale before it.
  MeasureFrame(frame, &figures_);
  Convert();
  histogramStale_ = true;
  Redraw();
  UpdateFigures();
}

// The picture, the histogram marks, the figures line and the R key all ask here, so they agree on
// the range in use.
DisplayRange LiveView::Range() const { return rangeFixed_ ? fixedRange_ : AutoRange(layout_, figures_); }

void LiveView::Convert() {
  // Before the first frame shown_ holds no picture, so a key that changes the display settings
  // converts nothing.
  if (display_ == nullptr || shownNumber_ < 0) return;
  GdiFlush();  // GDI is done with the section's pixels before they change
  FrameImage frame = layout_;
  frame.pixels = shown_.data();
  ToDisplayPixels(frame, Range(), tintSaturated_, display_);
}

LiveAreas LiveView::Areas() {
  RECT client;
  // The two status lines at the bottom are taken off first; picture and panel share the rest.
  GetClientRect(window_, &client);
  return SplitLiveArea(client.right, client.bottom - 2 * lineHeight_, histogramShown_);
}

ViewGeometry LiveView::Geometry() {
  const ViewRect picture = Areas().picture;
  return ViewGeometry{layout_.width, layout_.height, picture.width, picture.height};
}

void LiveView::SetView(const ViewState& view) {
  view_ = view;
  Redraw();
  UpdateFigures();
}

void LiveView::Redraw() {
  RECT client;
  GetClientRect(window_, &client);
  client.bottom -= 2 * lineHeight_;
  InvalidateRect(window_, &client, FALSE);
  // Paints now instead of waiting for WM_PAINT, which Windows hands out after other queued
  // messages; a steady stream of mouse moves would otherwise delay the picture.
  UpdateWindow(window_);
}

void LiveView::LayOut() {
  RECT client;
  GetClientRect(window_, &client);
  // A bar that could not be created stays null and is skipped; the window works without it.
  if (figuresBar_ != nullptr) MoveWindow(figuresBar_, 0, client.bottom - 2 * lineHeight_, client.right, lineHeight_, TRUE);
  if (messageBar_ != nullptr) MoveWindow(messageBar_, 0, client.bottom - lineHeight_, client.right, lineHeight_, TRUE);
  // The picture area may have changed size, so the old pan position is brought back into what the
  // new area allows.
  view_ = ClampView(view_, Geometry());
  histogramStale_ = true;
  InvalidateRect(window_, nullptr, FALSE);
  UpdateFigures();
}

void LiveView::UpdateFigures() {
  if (figuresBar_ == nullptr) return;
  std::string text = RecordingText(recorded_);
  const auto add = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += "    ";
    text += part;
  };
  add(FiguresText(figures_));
  int32_t x = 0;
  int32_t y = 0;
  if (mouseIn_ && shownNumber_ >= 0 && FramePixelAt(view_, Geometry(), mouse_.x, mouse_.y, &x, &y)) {
    FrameImage frame = layout_;
    frame.pixels = shown_.data();
    // Reads the frame as it arrived, not the converted pixels, so the value under the cursor does
    // not change with the display range or the tint.
    add(PixelText(frame, x, y));
  }
  if (Grey()) {
    const DisplayRange range = Range();
    add((rangeFixed_ ? "range fixed " : "range auto ") + std::to_string(range.low) + "-" + std::to_string(range.high));
  }
  char name[16];
  add(ViewName(view_, name));
  if (histogramShown_ && logCounts_) add("log counts");
  if (paused_) add("paused");
  // Runs on every mouse move and every new frame; comparing first avoids repainting the bar when
  // the text is the same.
  if (text != figuresText_) {
    figuresText_ = text;
    SetWindowTextA(figuresBar_, text.c_str());
  }
}

void LiveView::Paint() {
  PAINTSTRUCT paint;
  // BeginPaint also marks the area as painted; without it Windows would send WM_PAINT again and
  // again.
  HDC dc = BeginPaint(window_, &paint);
  const LiveAreas areas = Areas();
  PaintPicture(dc, areas.picture);
  if (areas.histogram.height > 0) PaintHistogram(dc, areas.histogram);
  EndPaint(window_, &paint);
}

void LiveView::PaintPicture(HDC dc, const ViewRect& area) {
  const RECT whole = ToRect(area);
  ViewBlit blit;
  if (shownNumber_ < 0 || !VisiblePart(view_, Geometry(), &blit)) {
    FillBlack(dc, whole);  // before the first frame
    return;
  }
  // Black around the picture.
  const RECT d = ToRect(blit.dest);
  // The strips start from 0, 0, which relies on the picture area lying at the window's top left.
  // In an 800 x 600 area with the picture from 100 to 700 at full height, the top and bottom
  // strips are empty and the side ones are 100 wide each.
  FillBlack(dc, RECT{0, 0, whole.right, d.top});
  FillBlack(dc, RECT{0, d.bottom, whole.right, whole.bottom});
  FillBlack(dc, RECT{0, d.top, d.left, d.bottom});
  FillBlack(dc, RECT{d.right, d.top, whole.right, d.bottom});
  // Shrinking averages; enlarging repeats pixels, so single pixels stay visible.
  const bool shrinking = blit.dest.width < blit.source.width;
  SetStretchBltMode(dc, shrinking ? HALFTONE : COLORONCOLOR);
  // HALFTONE needs the brush origin set after the mode, or its pattern can be misaligned.
  if (shrinking) SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchBlt(dc, blit.dest.left, blit.dest.top, blit.dest.width, blit.dest.height, frameDc_, blit.source.left,
             blit.source.top, blit.source.width, blit.source.height, SRCCOPY);
}

void LiveView::PaintHistogram(HDC dc, const ViewRect& area) {
  // The drawn panel is kept between paints: panning and zooming reuse it, while a new frame,
  // range, count scale or layout marks it stale.
  if (histogramStale_ || histogram_.size() != static_cast<size_t>(area.width) * static_cast<size_t>(area.height)) {
    const DisplayRange range = Range();
    DrawHistogram(figures_, area.width, area.height, logCounts_, Grey() ? &range : nullptr, &histogram_);
    histogramStale_ = false;
  }
  const BITMAPINFO info = TopDownInfo(area.width, area.height);
  SetDIBitsToDevice(dc, area.left, area.top, area.width, area.height, 0, 0, 0, area.height, histogram_.data(), &info,
                    DIB_RGB_COLORS);
}

void LiveView::Save() {
  // Saving runs on the window thread, as TakeNewest does, so shown_ cannot be swapped while it is
  // being written. The file gets the frame's own samples, without range or tint, and while paused
  // it is the frozen frame.
  if (shown_.empty() || shownNumber_ < 0) {
    Note("No frame to save yet", false);
    return;
  }
  FrameImage frame = layout_;
  frame.pixels = shown_.data();
  const std::string path = NumberedPath(saveName_, shownNumber_);
  std::string error;
  if (!WriteImageFile(path, frame, &error)) {
    Note("Not saved: " + error, false);
    return;
  }
  {
    // The lock must be released before Note is called: Note takes the same mutex, which cannot be
    // locked twice by one thread.
    std::lock_guard<std::mutex> hold(messageLock_);
    saved_.push_back(FullPath(path) + " (frame " + std::to_string(shownNumber_) + ")");
  }
  Note("Saved " + path + " (frame " + std::to_string(shownNumber_) + ")", false);
}

void LiveView::ShowMessage(const std::string& text) { Note(text, true); }

void LiveView::Note(const std::string& text, bool keep) {
  {
    std::lock_guard<std::mutex> hold(messageLock_);
    message_ = text;
    messageKept_ = keep;
  }
  // Posting leaves the bar's text to the window thread and does not wait for it. Without a window
  // the text is just stored.
  if (window_ != nullptr) PostMessageA(window_, kShowMessage, 0, 0);
}

std::vector<std::string> LiveView::Close() {
  if (thread_.joinable()) {
    // A window can be destroyed only by the thread that created it, so Close posts WM_CLOSE, whose
    // default handling destroys the window there. After Esc the window is already gone and the
    // join is all that remains.
    if (!Closed()) PostMessageA(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  std::lock_guard<std::mutex> hold(messageLock_);
  // A second call finds no thread to join and returns the same list.
  return saved_;
}
