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

// A frame geometry as GetFrameInfo delivers it and as the host sizes its buffer from it.
struct FrameGeometry {
  int32_t width = 0, height = 0, bytesPerPixel = 0;
  friend constexpr bool operator==(const FrameGeometry&, const FrameGeometry&) = default;
};

// The geometries threads are bound to, each under a number that fits a thread's one 32-bit
// slot. A geometry keeps its number while it is among the last kCapacity distinct ones
// entered; an older one is forgotten, and a number of a forgotten geometry finds nothing, so a
// thread bound to it is refused as for any change until it asks again. Numbers start at 1: 0
// stands for "not bound". Nothing here is allocated.
class GeometryBook {
 public:
  static constexpr uint32_t kCapacity = 64;

  // The number of `geometry`, entering it when it is not among the remembered ones.
  constexpr uint32_t NumberOf(const FrameGeometry& geometry) {
    for (const Entry& entry : entries_) {
      if (entry.number != 0 && entry.geometry == geometry) return entry.number;
    }
    // 0 after 2^32 - 1 geometries: numbering goes on at 1, long after the old ones are gone.
    if (++last_ == 0) last_ = 1;
    Entry& slot = entries_[last_ % kCapacity];
    slot.number = last_;
    slot.geometry = geometry;
    return last_;
  }

  // The geometry numbered `number`; false for 0 and for a number that is forgotten.
  constexpr bool Find(uint32_t number, FrameGeometry* geometry) const {
    const Entry& entry = entries_[number % kCapacity];
    if (number == 0 || entry.number != number) return false;
    *geometry = entry.geometry;
    return true;
  }

 private:
  struct Entry {
    uint32_t number = 0;
    FrameGeometry geometry;
  };
  Entry entries_[kCapacity] = {};
  uint32_t last_ = 0;
};
