// A picture file read back into the layout the driver delivers: grey samples (16-bit ones
// little-endian) or packed R, G, B bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedPicture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;        // as stored in the file: 1 grey, 3 RGB
  int32_t bytesPerSample = 0;  // 1 or 2
  std::vector<uint8_t> pixels;
};

// PGM/PPM (binary, maxval 255 or 65535) parsed exactly; PNG and BMP through the image-reading
// library, keeping 16 bits where the file has them. Returns false with a reason in `error`.
bool DecodePicture(const std::vector<uint8_t>& file, DecodedPicture* picture, std::string* error);
