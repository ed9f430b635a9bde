// The acquisition engine's one process-wide record.
#pragma once

#include <atomic>
#include <cstdint>

#include "acquisition/vendor_api.h"

inline constexpr int kFrameBufferCount = 3;

struct AcquisitionState {
  HMODULE library = nullptr;         // the vendor library while loaded, else null
  VendorApi api{};                 // resolved entries of the library
  McHandle channel = 0;              // the channel created by name "VALUE_M"
  McHandle bufferObjects[kFrameBufferCount] = {};  // one buffer object per frame buffer
  uint8_t* frameBuffers[kFrameBufferCount] = {};   // committed read-write memory, one frame each
  int32_t frameWidth = 0;            // pixels per line, read from the channel at open
  int32_t frameHeight = 0;           // lines per frame
  int32_t bytesPerPixel = 0;         // bytes per pixel
  int32_t frameSize = 0;             // bytes per pixel x height x width; 0 when not allocated
  // Driver lock. Set by a restart that changed the geometry, cleared by GetFrameInfo: until the
  // host has asked, its buffer may be sized for the old frame, so ReadFrame writes nothing.
  bool geometryUnacknowledged = false;
  char deviceName[100] = {};         // board name, read at open (at most 16 bytes)

  // Shared with the library's callback thread: each side writes whole values, reads afresh.
  std::atomic<int32_t> waiting{0};   // 1 while a snapshot waits; cleared by OnFrameSignal
  std::atomic<uint8_t*> currentFrame{nullptr};  // buffer most recently reported filled
  // Fills of each frame buffer reported by the callback since the open: ReadFrame compares
  // them before and after a copy to see that the buffer it copied was refilled meanwhile.
  std::atomic<uint32_t> fillCounts[kFrameBufferCount] = {};

  int32_t lastReportedState = 0;     // channel state read by the previous ASyncStatus
};

extern AcquisitionState g_acq;

// The fill count of the frame buffer at `frame`; null for an address that is not one of them.
std::atomic<uint32_t>* FillCountOf(const uint8_t* frame);
// Its value now; 0 for an address that is not one of the frame buffers.
uint32_t FillCountNow(const uint8_t* frame);
