// Frame geometry queries and the frame read into the host's buffer.
#include <cstddef>

#include "acquisition/acquisition_state.h"
#include "acquisition/frame_copy.h"
#include "acquisition/frame_geometry.h"
#include "acquisition/parallel_copy.h"
#include "acquisition/thread_geometry.h"
#include "driver/driver_lock.h"
#include "driver/driver_state.h"
#include "log/log.h"
#include "vorquill.h"

namespace {

// The geometry of the last open, as the host is told it.
struct FrameInfo {
  int32_t width, height, bitDepth, frameDepth;
};

// The frame info with its three log lines, which GetFrameInfo and ReadFrame both write.
FrameInfo ReportFrameInfo() {
  const FrameInfo info{g_acq.frameWidth, g_acq.frameHeight, g_acq.bytesPerPixel * 8,
                       FrameDepthFor(g_acq.bytesPerPixel)};
  LogMessage("Frame Size  %i  %i", info.width, info.height);
  LogMessage("Bit Depth %i", info.bitDepth);
  LogMessage("Frame Depth %i", info.frameDepth);
  return info;
}

FrameGeometry CurrentGeometry() {
  return FrameGeometry{g_acq.frameWidth, g_acq.frameHeight, g_acq.bytesPerPixel};
}

// Addresses are logged as signed 32-bit integers.
int32_t AddressValue(const uint8_t* address) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(address));
}

// A read whose every copy saw its buffer refilled: the host gets the last copy, which may mix
// two frames, and the log says which buffer it came from.
void ReportMixed(bool mixed, const uint8_t* frame) {
  if (mixed) LogMessage("Read Mixed  Buffer %i  %i", FrameBufferIndex(frame), AddressValue(frame));
}

}  // namespace

extern "C" void VQ_CALL GetFrameInfo(int32_t* width, int32_t* height, int32_t* bitDepth,
                                     int32_t* frameDepth) {
  const DriverCall call;
  if (!call.held() || !DriverIsOpen()) return;
  const FrameInfo info = ReportFrameInfo();
  if (width != nullptr) *width = info.width;
  if (height != nullptr) *height = info.height;
  if (bitDepth != nullptr) *bitDepth = info.bitDepth;
  if (frameDepth != nullptr) *frameDepth = info.frameDepth;
  // A call that told the thread what to size a buffer by binds it to that geometry.
  if (width != nullptr && height != nullptr && bitDepth != nullptr) {
    BindThreadGeometry(CurrentGeometry());
  }
  g_driver.lastError = VQ_ERROR_NONE;
}

extern "C" int32_t VQ_CALL ReadFrame(uint8_t* destination) {
  const DriverCall call;
  g_driver.lastError = VQ_ERROR_NONE;
  if (!call.held() || !DriverIsOpen() || destination == nullptr) return 0;
  if (!ThreadMayRead(CurrentGeometry())) {
    // The frame size changed since this thread last asked (the dialog's OK on any thread, a
    // close and an open on another camera): a buffer sized for the old frame must not be
    // written past.
    LogMessage("Read Refused  Frame Size Changed  %i  %i  %i", g_acq.frameWidth,
               g_acq.frameHeight, g_acq.bytesPerPixel * 8);
    return 0;
  }

  const FrameInfo info = ReportFrameInfo();
  // The frame is taken here, and again only when the board refilled it during the copy: a frame
  // is never copied without its byte exchange.
  const uint8_t* frame = g_acq.currentFrame.load();
  LogMessage("Frame Pointer  %i", AddressValue(frame));
  if (frame == nullptr || g_acq.frameSize == 0) {
    // No frame since the open: the line says what a copy would have been, and none is made.
    LogMessage("Copy Data %i  %i  %i %i  %i", info.width, info.height, g_acq.bytesPerPixel,
               g_acq.frameSize, 0);
    return 0;
  }
  LogMessage("Frame Depth %i", info.frameDepth);

  if (g_acq.bytesPerPixel <= 2) {
    // Grey frames reach the host unchanged.
    bool mixed = false;
    const uint8_t* copied = CopyWhole(frame, [&](const uint8_t* source) {
      SharedCopyFrameBytes(destination, source, static_cast<size_t>(g_acq.frameSize));
    }, &mixed);
    ReportMixed(mixed, copied);
    return g_acq.frameSize;
  }
  // Colour frames reach it as three-byte pixels, the first and third byte exchanged.
  const auto pixels = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
  bool mixed = false;
  const uint8_t* copied = CopyWhole(frame, [&](const uint8_t* source) {
    SharedExchangeToRgb(destination, source, pixels, static_cast<size_t>(g_acq.bytesPerPixel));
  }, &mixed);
  ReportMixed(mixed, copied);
  return static_cast<int32_t>(3 * pixels);
}
