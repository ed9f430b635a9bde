/*
 * Converts frames into 32-bit screen pixels and works out where they go in a window. A display
 * range comes from AutoRange or ParseDisplayRange and reaches ToDisplayPixels, which applies it to
 * grey samples through GreyMap and leaves colour unscaled. FitFrame is independent of the pixels
 * and uses only integer arithmetic.
 */
#include "live/display_pixels.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr uint32_t kRed = 0xFF0000;

// Copies the level into the three colour bytes, 0x80 giving 0x808080; a level above 255 would
// spill into the next byte.
uint32_t Grey(uint32_t level) { return level * 0x010101u; }

// The grey level `v` shows as under `range`; `full` is the format's maximum sample.
struct GreyMap {
  GreyMap(const DisplayRange& range, uint32_t full) : low(range.low), high(range.high), full(full) {}
  uint32_t operator()(uint32_t v) const {
    // Handled first because an empty span would divide by zero below.
    if (high <= low) return full == 0xFF ? v : low >> 8;
    if (v <= low) return 0;
    if (v >= high) return 255;
    const uint32_t span = high - low;
    // Half the span is added to round to nearest: for 100 to 300, a sample of 200 gives (25500 +
    // 100) / 200 = 128. The product stays below 2^32 for 16-bit samples.
    return ((v - low) * 255u + span / 2) / span;
  }
  uint32_t low, high, full;
};

// May change `value` even when it returns false, as for "70000"; ParseDisplayRange therefore
// parses into a local copy.
bool ParseSample(std::string_view text, uint32_t* value) {
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(text.data(), end, *value);
  return !text.empty() && status == std::errc() && last == end && *value <= 0xFFFF;
}

}  // namespace

DisplayRange AutoRange(const FrameImage& layout, const FrameFigures& figures) {
  if (layout.channels == 1 && layout.bytesPerSample == 2 && figures.channels == 1) {
    return DisplayRange{figures.minimum, figures.maximum};
  }
  return DisplayRange{0, 255};
}

bool ParseDisplayRange(std::string_view text, DisplayRange* range) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  DisplayRange parsed;
  if (!ParseSample(text.substr(0, colon), &parsed.low) || !ParseSample(text.substr(colon + 1), &parsed.high) ||
      parsed.low >= parsed.high) {
    return false;
  }
  *range = parsed;
  return true;
}

// The caller must provide room for width x height pixels in `out`; an empty frame leaves it
// untouched.
void ToDisplayPixels(const FrameImage& frame, const DisplayRange& range, bool tintSaturated, uint32_t* out) {
  const size_t count = frame.width > 0 && frame.height > 0
                           ? static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)
                           : 0;
  if (count == 0 || frame.pixels == nullptr) return;
  const uint8_t* p = frame.pixels;
  if (frame.channels == 3) {
    for (size_t i = 0; i < count; ++i, p += 3) {
      const bool atFull = tintSaturated && (p[0] == 0xFF || p[1] == 0xFF || p[2] == 0xFF);
      out[i] = atFull ? kRed : (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
  } else if (frame.bytesPerSample == 2) {
    const GreyMap map(range, 0xFFFF);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t v = p[2 * i] | (static_cast<uint32_t>(p[2 * i + 1]) << 8);
      out[i] = tintSaturated && v == 0xFFFF ? kRed : Grey(map(v));
    }
  } else {
    const GreyMap map(range, 0xFF);
    for (size_t i = 0; i < count; ++i) out[i] = tintSaturated && p[i] == 0xFF ? kRed : Grey(map(p[i]));
  }
}

ViewRect FitFrame(int32_t frameWidth, int32_t frameHeight, int32_t areaWidth, int32_t areaHeight) {
  ViewRect rect;
  if (frameWidth <= 0 || frameHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return rect;
  // Compare areaWidth / frameWidth with areaHeight / frameHeight without rounding.
  const int64_t byWidth = static_cast<int64_t>(areaWidth) * frameHeight;
  const int64_t byHeight = static_cast<int64_t>(areaHeight) * frameWidth;
  // A 640 x 480 frame in a 1000 x 600 area compares 480000 with 384000: height limits, giving 800
  // x 600 at left 100.
  if (byWidth <= byHeight) {
    rect.width = areaWidth;
    rect.height = static_cast<int32_t>((byWidth + frameWidth / 2) / frameWidth);
  } else {
    rect.height = areaHeight;
    rect.width = static_cast<int32_t>((byHeight + frameHeight / 2) / frameHeight);
  }
  // A 10000 x 1 frame in a 100 x 100 area rounds to height 0; this keeps one visible row.
  rect.width = std::max<int32_t>(rect.width, 1);
  rect.height = std::max<int32_t>(rect.height, 1);
  rect.left = (areaWidth - rect.width) / 2;
  rect.top = (areaHeight - rect.height) / 2;
  return rect;
}
