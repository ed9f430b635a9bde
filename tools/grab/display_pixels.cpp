#include "display_pixels.h"

#include <algorithm>

namespace {

// Copies the level into all three colour bytes: 0x80 becomes 0x808080.
uint32_t Grey(uint32_t level) { return level * 0x010101u; }

void FromGrey16(const FrameImage& frame, size_t count, std::vector<uint32_t>* out) {
  const uint8_t* p = frame.pixels;
  uint32_t low = 0xFFFF;
  uint32_t high = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = p[2 * i] | (static_cast<uint32_t>(p[2 * i + 1]) << 8);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  if (high == low) {
    std::fill(out->begin(), out->end(), Grey(high >> 8));
    return;
  }
  const uint32_t range = high - low;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = p[2 * i] | (static_cast<uint32_t>(p[2 * i + 1]) << 8);
    (*out)[i] = Grey(((v - low) * 255u + range / 2) / range);
  }
}

}  // namespace

void ToDisplayPixels(const FrameImage& frame, std::vector<uint32_t>* out) {
  const size_t count = frame.width > 0 && frame.height > 0
                           ? static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)
                           : 0;
  out->resize(count);
  if (count == 0 || frame.pixels == nullptr) return;
  const uint8_t* p = frame.pixels;
  if (frame.channels == 3) {
    for (size_t i = 0; i < count; ++i, p += 3) {
      (*out)[i] = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
  } else if (frame.bytesPerSample == 2) {
    FromGrey16(frame, count, out);
  } else {
    for (size_t i = 0; i < count; ++i) (*out)[i] = Grey(p[i]);
  }
}

ViewRect FitFrame(int32_t frameWidth, int32_t frameHeight, int32_t areaWidth, int32_t areaHeight) {
  ViewRect rect;
  if (frameWidth <= 0 || frameHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return rect;
  // Compare areaWidth / frameWidth with areaHeight / frameHeight without rounding.
  const int64_t byWidth = static_cast<int64_t>(areaWidth) * frameHeight;
  const int64_t byHeight = static_cast<int64_t>(areaHeight) * frameWidth;
  // The smaller product marks the side that limits the size. A 200 x 100 frame in a 300 x 300 area
  // gives 30000 against 60000, so it takes the full width, a height of (30000 + 100) / 200 = 150,
  // and top = 75.
  if (byWidth <= byHeight) {
    rect.width = areaWidth;
    rect.height = static_cast<int32_t>((byWidth + frameWidth / 2) / frameWidth);
  } else {
    rect.height = areaHeight;
    rect.width = static_cast<int32_t>((byHeight + frameHeight / 2) / frameHeight);
  }
  // Very long frames can round to nothing: 10000 x 1 in 100 x 100 gives height 0, which is raised
  // to 1 so that the frame stays visible.
  rect.width = std::max<int32_t>(rect.width, 1);
  rect.height = std::max<int32_t>(rect.height, 1);
  rect.left = (areaWidth - rect.width) / 2;
  rect.top = (areaHeight - rect.height) / 2;
  return rect;
}
