// The board's test picture: deterministic, so a test can recompute every byte of frame n, and
// recognisable, so a person sees at a glance whether colour order and geometry are right.
// Plain C++, shared by the board and the tests.
//
// For frame n (frames a driver received since it opened the board, from 0), pixel (x, y) of a
// width x height frame:
//   - Top part, y < height - height / 3: six vertical colour bars, bar = x * 6 / width, in RGB
//     red (255,0,0), yellow (255,255,0), orange (255,128,0), cyan (0,255,255), blue (0,0,255),
//     azure (0,128,255). Red and blue always differ in every bar, so a missing or doubled
//     exchange of the first and third byte shows everywhere; the first bar is pure red.
//   - Bottom part: a horizontal grey ramp, level x * 255 / (width - 1) (0 when width is 1).
//   - A stripe of PatternStripeWidth(width) = max(1, width / 32) columns starting at column
//     (n * stripe width) mod width inverts the colour (255 - c per channel): it moves one
//     stripe width per frame.
//   - Frame code: when height >= 3, the last line's pixels x < min(32, width) are white when
//     bit x of n is 1 and black when it is 0 (not inverted by the stripe), so n (modulo
//     2^width for narrow frames) can be read back from any frame.
// Stored bytes per pixel:
//   4: B, G, R, 255      3: B, G, R
//   2: 16-bit little-endian grey: low byte 255 - L, high byte L
//   1: L
// where L = (77 R + 150 G + 29 B + 128) >> 8, the grey level of the same picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct PatternRgb {
  uint8_t r, g, b;
};

inline constexpr int32_t kPatternBarCount = 6;
inline constexpr PatternRgb kPatternBars[kPatternBarCount] = {
    {255, 0, 0}, {255, 255, 0}, {255, 128, 0}, {0, 255, 255}, {0, 0, 255}, {0, 128, 255}};
inline constexpr int32_t kPatternCodeBits = 32;

inline int32_t PatternBarsHeight(int32_t height) { return height - height / 3; }
inline int32_t PatternStripeWidth(int32_t width) { return width / 32 > 1 ? width / 32 : 1; }
inline int32_t PatternStripeStart(uint32_t frame, int32_t width) {
  return static_cast<int32_t>(static_cast<uint64_t>(frame) * PatternStripeWidth(width) %
                              static_cast<uint64_t>(width));
}
inline bool PatternHasCode(int32_t height) { return height >= 3; }

inline PatternRgb PatternColour(uint32_t frame, int32_t x, int32_t y, int32_t width, int32_t height) {
  PatternRgb c;
  if (y < PatternBarsHeight(height)) {
    c = kPatternBars[static_cast<int64_t>(x) * kPatternBarCount / width];
  } else if (PatternHasCode(height) && y == height - 1 && x < kPatternCodeBits) {
    const uint8_t v = ((frame >> x) & 1u) ? 255 : 0;
    return {v, v, v};
  } else {
    const uint8_t v = width > 1 ? static_cast<uint8_t>(static_cast<int64_t>(x) * 255 / (width - 1)) : 0;
    c = {v, v, v};
  }
  const int32_t stripe = PatternStripeStart(frame, width);
  if (x >= stripe && x < stripe + PatternStripeWidth(width)) {
    c = {static_cast<uint8_t>(255 - c.r), static_cast<uint8_t>(255 - c.g), static_cast<uint8_t>(255 - c.b)};
  }
  return c;
}

inline uint8_t PatternGrey(PatternRgb c) {
  return static_cast<uint8_t>((77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8);
}

// Writes the bytesPerPixel bytes of one pixel.
inline void PatternStorePixel(PatternRgb c, int32_t bytesPerPixel, uint8_t* out) {
  switch (bytesPerPixel) {
    case 1:
      out[0] = PatternGrey(c);
      break;
    case 2:
      out[0] = static_cast<uint8_t>(255 - PatternGrey(c));
      out[1] = PatternGrey(c);
      break;
    default:
      out[0] = c.b;
      out[1] = c.g;
      out[2] = c.r;
      if (bytesPerPixel == 4) out[3] = 255;
      break;
  }
}

// Byte k (0 .. bytesPerPixel - 1) of pixel (x, y) of frame n.
inline uint8_t PatternByte(uint32_t frame, int32_t x, int32_t y, int32_t k, int32_t bytesPerPixel,
                           int32_t width, int32_t height) {
  uint8_t pixel[4];
  PatternStorePixel(PatternColour(frame, x, y, width, height), bytesPerPixel, pixel);
  return pixel[k];
}

// Fills width x height x bytesPerPixel bytes with frame n. Lines of one part are identical,
// so each part is built once and copied: filling runs at memory speed.
inline void FillPattern(uint8_t* out, uint32_t frame, int32_t width, int32_t height, int32_t bytesPerPixel) {
  if (width <= 0 || height <= 0 || bytesPerPixel < 1 || bytesPerPixel > 4) return;
  const size_t line = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  const int32_t bars = PatternBarsHeight(height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = out + line * static_cast<size_t>(y);
    int32_t build = width;  // pixels computed on this line; the rest is copied from above
    if (y != 0 && y != bars) {
      std::memcpy(row, row - line, line);
      build = (PatternHasCode(height) && y == height - 1) ? (width < kPatternCodeBits ? width : kPatternCodeBits) : 0;
    }
    for (int32_t x = 0; x < build; ++x) {
      PatternStorePixel(PatternColour(frame, x, y, width, height), bytesPerPixel,
                        row + static_cast<size_t>(x) * static_cast<size_t>(bytesPerPixel));
    }
  }
}

// Writes the frame code of frame n over the last line of any frame, as FillPattern draws it:
// cameras that play pictures carry it too when asked.
inline void PatternWriteCode(uint8_t* out, uint32_t frame, int32_t width, int32_t height, int32_t bytesPerPixel) {
  if (!PatternHasCode(height) || width <= 0 || bytesPerPixel < 1 || bytesPerPixel > 4) return;
  uint8_t* row = out + static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel) * static_cast<size_t>(height - 1);
  for (int32_t x = 0; x < width && x < kPatternCodeBits; ++x) {
    PatternStorePixel(PatternColour(frame, x, height - 1, width, height), bytesPerPixel,
                      row + static_cast<size_t>(x) * static_cast<size_t>(bytesPerPixel));
  }
}

// Reads the frame code back from a filled frame: frame n modulo 2^min(32, width). Returns
// false when the frame is too short to carry one.
inline bool PatternReadCode(const uint8_t* frame, int32_t width, int32_t height, int32_t bytesPerPixel,
                            uint32_t* n) {
  if (!PatternHasCode(height) || width <= 0 || bytesPerPixel < 1 || bytesPerPixel > 4) return false;
  const uint8_t* row = frame + static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel) *
                                   static_cast<size_t>(height - 1);
  const int32_t probe = bytesPerPixel == 1 ? 0 : 1;  // grey, high byte of grey, or green
  uint32_t value = 0;
  for (int32_t x = 0; x < width && x < kPatternCodeBits; ++x) {
    if (row[static_cast<size_t>(x) * static_cast<size_t>(bytesPerPixel) + probe] >= 128) value |= 1u << x;
  }
  *n = value;
  return true;
}
