// The acquisition engine's one process-wide record. Each field says who writes it, who reads it
// and what guards it. "Driver lock": written and read only by the exports' threads holding the
// driver lock (driver/driver_lock.h). "Fixed while acquiring": written under the driver lock
// only while acquisition is stopped, before McStartAcq or after McStopAcq, and read by the
// callback (OnFrameSignal, on the library's thread) in between, when it cannot change.
#pragma once

#include <atomic>
#include <cstdint>

#include "acquisition/vendor_api.h"

inline constexpr int kFrameBufferCount = 3;

struct AcquisitionState {
  // The vendor library while loaded, else null. Written by BindVendorLibrary and
  // UnbindVendorLibrary (OpenDriver, CloseDriver); driver lock.
  HMODULE library = nullptr;
  // Its resolved entries, written with `library`. Read under the driver lock through McCall,
  // and by the callback for its one read: fixed while acquiring.
  VendorApi api{};
  McHandle channel = 0;              // the channel created by name "VALUE_M"; driver lock
  McHandle bufferObjects[kFrameBufferCount] = {};  // one per frame buffer; driver lock
  // Committed read-write memory, one frame each; allocated at open and freed at close. Looked
  // up by the callback to count a fill (FillCountOf): fixed while acquiring.
  uint8_t* frameBuffers[kFrameBufferCount] = {};
  int32_t frameWidth = 0;            // pixels per line, read from the channel at open; driver lock
  int32_t frameHeight = 0;           // lines per frame; driver lock
  int32_t bytesPerPixel = 0;         // bytes per pixel; driver lock
  int32_t frameSize = 0;  // bytes per pixel x height x width, 0 when not allocated; driver lock
  char deviceName[100] = {};  // board name, read at open (at most 16 bytes); driver lock
  int32_t lastReportedState = 0;     // channel state read by the previous ASyncStatus; driver lock

  // Shared with the callback, which holds no lock: atomics, each written whole and read afresh.
  // 1 while a snapshot waits: set by GrabFrame (driver lock), cleared by OnFrameSignal.
  std::atomic<int32_t> waiting{0};
  // The buffer most recently reported filled: stored by OnFrameSignal, cleared by a close after
  // McStopAcq, loaded by ReadFrame (driver lock).
  std::atomic<uint8_t*> currentFrame{nullptr};
  // The window in which the callback takes signals: 1 from the moment the buffer objects of an
  // open exist until its close begins; written by the open and the close (driver lock), read
  // by the callback first. A signal outside it (late, after a stop or a close) touches nothing.
  std::atomic<int32_t> signalsOpen{0};
  // Callbacks past that check and not yet returned: a close waits for none to be left before
  // it clears what they read.
  std::atomic<int32_t> callbacksInside{0};
  // The one vendor entry the callback calls, copied at open and never cleared: a signal racing
  // a close never calls through an entry table being emptied.
  std::atomic<McStatus(__stdcall*)(McHandle, int32_t, int32_t*)> signalRead{nullptr};
  // Signals of code 2 refused since the open (not one of its buffer objects, an address that
  // is not that object's buffer, a failed read); the first one of an open gets a line of its
  // own, the close's log the count.
  std::atomic<int32_t> signalsRefused{0};
  // Fills of each frame buffer reported since the DLL loaded: raised by OnFrameSignal, compared by
  // ReadFrame (driver lock) before and after a copy to see that the copied buffer was refilled.
  std::atomic<uint32_t> fillCounts[kFrameBufferCount] = {};
};

extern AcquisitionState g_acq;

// The fill count of the frame buffer at `frame`; null for an address that is not one of them.
std::atomic<uint32_t>* FillCountOf(const uint8_t* frame);
// The slot (0 to 2) of the frame buffer at `frame`, or -1.
int FrameBufferIndex(const uint8_t* frame);
// Its value now; 0 for an address that is not one of the frame buffers.
uint32_t FillCountNow(const uint8_t* frame);
