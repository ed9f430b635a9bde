// Pictures turned into frames the way a board stores them. Plain C++, shared by the board and
// the tests.
//
// A picture has 1 to 4 samples per pixel (grey, grey + alpha, R G B, R G B + alpha) of 8 or 16
// bits; alpha is ignored. With s8 = the sample at 8 bits (a 16-bit sample's high byte) and
// s16 = the sample at 16 bits (an 8-bit sample times 257), a frame pixel holds:
//   1 byte:  grey: s8                 colour: (77 R8 + 150 G8 + 29 B8 + 128) >> 8
//   2 bytes: grey: s16, little-endian colour: (77 R16 + 150 G16 + 29 B16 + 128) >> 8, little-endian
//   3 bytes: B8, G8, R8 (grey: s8 three times)
//   4 bytes: B8, G8, R8, 255
// A picture of another size than the frame is centred: its pixel (x, y) lands on
// (x + (W - w) / 2, y + (H - h) / 2) with the division rounding towards zero, parts outside the
// frame are cut and frame pixels it does not cover are black (0, and 255 for the fourth byte).
#pragma once

#include <cstddef>
#include <cstdint>

struct PictureView {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;          // 1 to 4
  int32_t bitsPerSample = 8;     // 8 or 16
  const void* samples = nullptr;  // rows top first; 16-bit samples in the machine's order
};

struct FrameLayout {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 1;  // 1 to 4

  size_t bytes() const {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytesPerPixel);
  }
};

// Writes layout.bytes() bytes to `frame`.
void ConvertPicture(const PictureView& picture, const FrameLayout& layout, uint8_t* frame);
