/*
 * Works out the bytes a host should get for a pattern frame by filling it in the stored layout and
 * then repacking colour pixels.
 */
#include "expected_frame.h"

#include "test_pattern.h"

std::vector<uint8_t> ExpectedHostFrame(uint32_t frame, int32_t width, int32_t height,
                                       int32_t bytesPerPixel) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t bpp = static_cast<size_t>(bytesPerPixel);
  std::vector<uint8_t> stored(pixels * bpp);
  FillPattern(stored.data(), frame, width, height, bytesPerPixel);
  if (bytesPerPixel <= 2) return stored;
  std::vector<uint8_t> rgb(pixels * 3);
  // With 4 stored bytes per pixel, p = 1 reads bytes 6, 5, 4 and writes them to 3, 4, 5; byte 7 is
  // dropped.
  for (size_t p = 0; p < pixels; ++p) {
    rgb[3 * p] = stored[p * bpp + 2];
    rgb[3 * p + 1] = stored[p * bpp + 1];
    rgb[3 * p + 2] = stored[p * bpp];
  }
  return rgb;
}
