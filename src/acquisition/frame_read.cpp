// Frame geometry queries and the frame read into the host's buffer.
#include <cstddef>

#include "acquisition/acquisition_state.h"
#include "acquisition/frame_copy.h"
#include "acquisition/frame_geometry.h"
#include "acquisition/pixel_kernels.h"
#include "driver/driver_lock.h"
#include "driver/driver_state.h"
#include "log/log.h"
#include "vorquill.h"

namespace {

void GetFrameSize(int32_t* width, int32_t* height) {
  LogMessage("Frame Size  %i  %i", g_acq.frameWidth, g_acq.frameHeight);
  if (width != nullptr) *width = g_acq.frameWidth;
  if (height != nullptr) *height = g_acq.frameHeight;
}

int32_t GetBitDepth() {
  const int32_t bitDepth = g_acq.bytesPerPixel * 8;
  LogMessage("Bit Depth %i", bitDepth);
  return bitDepth;
}

int32_t GetFrameDepth() {
  const int32_t depth = FrameDepthFor(g_acq.bytesPerPixel);
  LogMessage("Frame Depth %i", depth);
  return depth;
}

const uint8_t* GetFramePointer() {
  const uint8_t* frame = g_acq.currentFrame.load();
  LogMessage("Frame Pointer  %i", static_cast<int32_t>(reinterpret_cast<uintptr_t>(frame)));
  return frame;
}

// Copies the whole frame at `frame` unchanged; 0 and nothing written when there is none.
int32_t CopyFrame(uint8_t* destination, const uint8_t* frame) {
  LogMessage("Copy Data %i  %i  %i %i  %i", g_acq.frameWidth, g_acq.frameHeight,
             g_acq.bytesPerPixel, g_acq.frameSize,
             static_cast<int32_t>(reinterpret_cast<uintptr_t>(frame)));
  if (frame == nullptr || g_acq.frameSize == 0) return 0;
  CopyFrameBytes(destination, frame, static_cast<size_t>(g_acq.frameSize));
  return g_acq.frameSize;
}

}  // namespace

uint32_t FillsReported(const uint8_t* frame) {
  for (int i = 0; i < kFrameBufferCount; ++i) {
    if (g_acq.frameBuffers[i] == frame) return g_acq.fillsReported[i].load();
  }
  return 0;
}

extern "C" void VQ_CALL GetFrameInfo(int32_t* width, int32_t* height, int32_t* bitDepth,
                                     int32_t* frameDepth) {
  DriverLock hold;
  if (!DriverIsOpen()) return;
  GetFrameSize(width, height);
  const int32_t bits = GetBitDepth();
  if (bitDepth != nullptr) *bitDepth = bits;
  const int32_t depth = GetFrameDepth();
  if (frameDepth != nullptr) *frameDepth = depth;
  g_driver.lastError = VQ_ERROR_NONE;
}

extern "C" int32_t VQ_CALL ReadFrame(uint8_t* destination) {
  DriverLock hold;
  g_driver.lastError = VQ_ERROR_NONE;
  if (!DriverIsOpen() || destination == nullptr) return 0;

  int32_t width = 0;
  int32_t height = 0;
  GetFrameSize(&width, &height);
  GetBitDepth();
  GetFrameDepth();
  // The frame is taken once: a frame that lands after this read waits for the next ReadFrame,
  // and is never copied without its byte exchange.
  const uint8_t* frame = GetFramePointer();
  if (frame == nullptr || g_acq.frameSize == 0) return CopyFrame(destination, nullptr);

  const auto pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (GetFrameDepth() <= 2) {
    CopyWhole(frame, [&](const uint8_t* source) {
      CopyFrameBytes(destination, source, static_cast<size_t>(g_acq.frameSize));
    });
    return g_acq.frameSize;
  }
  CopyWhole(frame, [&](const uint8_t* source) {
    ExchangeToRgb(destination, source, pixels, static_cast<size_t>(g_acq.bytesPerPixel));
  });
  return static_cast<int32_t>(3 * pixels);
}
