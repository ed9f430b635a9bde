// --live: a window that shows the frames as they arrive, on a thread of its own. The grab
// loop never waits for it: it publishes each frame into the slot and goes on grabbing, while
// the window takes the newest frame at most once per display refresh, measures it (histogram,
// figures) and draws it with GDI. Keys and the mouse change only what the window shows.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/numbered_name.h"
#include "live/display_pixels.h"
#include "live/frame_figures.h"
#include "live/frame_slot.h"
#include "live/live_keys.h"
#include "live/view_transform.h"
#include "pictures/image_writer.h"

inline constexpr const char* kLiveWindowClass = "VorquillLiveView";
inline constexpr const char* kLiveTitlePrefix = "vorquill-grab live - ";
// The status bar's two lines, as child control ids: the figures, the pixel under the cursor
// and the view's state on top; the keys, or what a key did, under it.
inline constexpr int kLiveFiguresBarId = 101;
inline constexpr int kLiveMessageBarId = 102;

class LiveView {
 public:
  // `layout`: the frame's size and samples (its pixels unused). Space or S saves the frame
  // shown under `saveName` numbered with its frame number. `fixedRange`: grey frames start
  // shown over it instead of the automatic range. `recording`: the run records, so the
  // status bar and the title say what was written and left out (noted through the slot).
  // Throws std::bad_alloc when the frame buffers do not fit in memory.
  LiveView(const FrameImage& layout, const NumberedName& saveName, std::optional<DisplayRange> fixedRange = {},
           bool recording = false);
  ~LiveView();
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // Opens the window and waits until it is shown. False with the reason in `error`.
  bool Start(std::string* error);

  // Grab thread: every frame and every time-out goes here.
  FrameSlot& slot() { return slot_; }

  // True once the user closed the window (Esc or the close button).
  bool Closed() const { return closed_.load(std::memory_order_acquire); }

  // Any thread: a message for the status bar, kept there until the next one.
  void ShowMessage(const std::string& text);

  // Closes the window if it is still open and ends its thread. Returns the pictures saved
  // with Space or S, one "FULL PATH (frame N)" line each.
  std::vector<std::string> Close();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Run();
  bool CreateViewWindow();
  void ReleaseFrameBitmap();
  void OnTimer();
  void OnKey(WPARAM key);
  void OnMouseMove(int32_t x, int32_t y);
  void OnWheel(int32_t delta, int32_t screenX, int32_t screenY);
  void ShowTaken();
  void Convert();
  void Paint();
  void PaintPicture(HDC dc, const ViewRect& area);
  void PaintHistogram(HDC dc, const ViewRect& area);
  void Save();
  void LayOut();
  void SetView(const ViewState& view);
  void Redraw();
  void UpdateFigures();
  void Note(const std::string& text, bool keep);
  LiveAreas Areas();
  ViewGeometry Geometry();
  bool Grey() const { return layout_.channels == 1; }
  DisplayRange Range() const;
  std::string Title();
  std::string WidestFiguresText() const;

  const FrameImage layout_;
  const NumberedName saveName_;
  const bool recording_;
  FrameSlot slot_;
  std::thread thread_;
  std::atomic<bool> closed_{false};

  std::mutex startLock_;  // the window's creation, reported to Start
  std::condition_variable started_;
  bool startDone_ = false;
  std::string startError_;

  // The window thread's own from here on, except where said.
  HWND window_ = nullptr;  // also read by Close and ShowMessage to post to it
  HWND figuresBar_ = nullptr;
  HWND messageBar_ = nullptr;
  int32_t lineHeight_ = 0;  // of each status bar line
  std::vector<uint8_t> shown_;  // the frame on screen, as delivered
  int64_t shownNumber_ = -1;
  HDC frameDc_ = nullptr;          // holds frameBitmap_, the source of every draw
  HBITMAP frameBitmap_ = nullptr;  // shown_ as 32-bit pixels, a DIB section of the frame's size
  HGDIOBJ frameDcBitmap_ = nullptr;
  uint32_t* display_ = nullptr;    // frameBitmap_'s pixels
  FrameFigures figures_;           // of shown_
  std::vector<uint32_t> histogram_;  // the panel's pixels, redrawn when stale
  bool histogramStale_ = true;
  bool histogramShown_ = true;
  bool logCounts_ = false;
  bool tintSaturated_ = false;
  bool paused_ = false;
  bool rangeFixed_ = false;
  DisplayRange fixedRange_;
  ViewState view_;
  bool mouseIn_ = false;  // the cursor is over the client area
  POINT mouse_{};
  bool dragging_ = false;
  int32_t wheelRest_ = 0;  // wheel movement short of a whole step
  std::string figuresText_;
  LiveRecording recorded_;  // as the figures bar shows it
  bool messagePasses_ = false;  // the message bar shows what a key did, since messageAt_;
  DWORD messageAt_ = 0;         // the keys come back after a while
  std::string title_;
  DWORD titleTick_ = 0;
  std::mutex messageLock_;  // guards message_, messageKept_ and saved_
  std::string message_;
  bool messageKept_ = false;
  std::vector<std::string> saved_;
};
