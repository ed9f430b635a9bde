// --live: a window that shows the frames as they arrive, on a thread of its own. The grab
// loop never waits for it: it publishes each frame into the slot and goes on grabbing, while
// the window takes the newest frame at most once per display refresh and draws it with GDI.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame_slot.h"
#include "image_writer.h"
#include "numbered_name.h"

inline constexpr const char* kLiveWindowClass = "VorquillLiveView";
inline constexpr const char* kLiveTitlePrefix = "vorquill-grab live - ";

class LiveView {
 public:
  // `layout`: the frame's size and samples (its pixels unused). Space or S saves the frame
  // shown under `saveName` numbered with its frame number. Throws std::bad_alloc when the
  // frame buffers do not fit in memory.
  LiveView(const FrameImage& layout, const NumberedName& saveName);
  ~LiveView();
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // Opens the window and waits until it is shown. False with the reason in `error`.
  bool Start(std::string* error);

  // Grab thread: every frame and every time-out goes here.
  FrameSlot& slot() { return slot_; }

  // True once the user closed the window (Esc or the close button).
  bool Closed() const { return closed_.load(std::memory_order_acquire); }

  // Any thread: a message for the status bar.
  void ShowMessage(const std::string& text);

  // Closes the window if it is still open and ends its thread. Returns the pictures saved
  // with Space or S, one "FULL PATH (frame N)" line each.
  std::vector<std::string> Close();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Run();
  bool CreateViewWindow();
  void OnTimer();
  void Paint();
  void Save();
  void LayOut();
  std::string Title();

  const FrameImage layout_;
  const NumberedName saveName_;
  FrameSlot slot_;
  std::thread thread_;
  std::atomic<bool> closed_{false};

  std::mutex startLock_;  // the window's creation, reported to Start
  std::condition_variable started_;
  bool startDone_ = false;
  std::string startError_;

  // The window thread's own from here on, except where said.
  HWND window_ = nullptr;  // also read by Close and ShowMessage to post to it
  HWND status_ = nullptr;
  int32_t statusHeight_ = 0;
  std::vector<uint8_t> shown_;       // the frame on screen, as delivered
  int64_t shownNumber_ = -1;
  std::vector<uint32_t> display_;    // shown_ as 32-bit pixels
  std::string title_;
  DWORD titleTick_ = 0;
  std::mutex messageLock_;           // guards message_ and saved_
  std::string message_;
  std::vector<std::string> saved_;
};
