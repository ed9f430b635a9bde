// Frame size arithmetic, kept free of platform calls so it is tested on its own.
#pragma once

#include <cstdint>

// Bytes of one frame, or 0 when the geometry is not positive or the size does not fit in a
// 32-bit signed integer (the vendor library takes sizes as 32-bit integers).
constexpr int32_t FrameSizeBytes(int32_t width, int32_t height, int32_t bytesPerPixel) {
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return 0;
  const int64_t pixels = int64_t{width} * height;  // cannot overflow 64 bits
  if (pixels > INT32_MAX) return 0;
  const int64_t size = pixels * bytesPerPixel;
  return size > INT32_MAX ? 0 : static_cast<int32_t>(size);
}

// Frame depth as the host sees it: 1 for grey frames of 1 or 2 bytes, else 3 (colour).
constexpr int32_t FrameDepthFor(int32_t bytesPerPixel) { return bytesPerPixel <= 2 ? 1 : 3; }
