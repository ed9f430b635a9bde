/*
 * Converts a decoded picture into a frame's bytes without scaling. ConvertPicture has Centre work
 * out the overlap for columns and rows separately, then visits the frame pixel by pixel:
 * StoreBlack writes those outside the overlap and StorePixel the rest, reading samples through
 * Sample8 or Sample16. No state is kept between calls.
 */
#include "picture_convert.h"

#include <cstring>

namespace {

struct Rgb16 {
  uint32_t r, g, b;
};

// The factor 257 maps full scale onto full scale: 255 * 257 = 65535, where a shift by 8 would stop
// at 65280.
uint32_t Sample16(const PictureView& p, size_t index) {
  return p.bitsPerSample == 16 ? static_cast<const uint16_t*>(p.samples)[index]
                               : static_cast<const uint8_t*>(p.samples)[index] * 257u;
}

uint32_t Sample8(const PictureView& p, size_t index) {
  return p.bitsPerSample == 16 ? static_cast<const uint16_t*>(p.samples)[index] >> 8
                               : static_cast<const uint8_t*>(p.samples)[index];
}

void StoreBlack(int32_t bytesPerPixel, uint8_t* out) {
  std::memset(out, 0, static_cast<size_t>(bytesPerPixel));
  if (bytesPerPixel == 4) out[3] = 255;
}

// One pixel of the picture (its first sample's index) into one frame pixel.
void StorePixel(const PictureView& p, size_t first, int32_t bytesPerPixel, uint8_t* out) {
  const bool grey = p.channels < 3;
  switch (bytesPerPixel) {
    case 1:
      // The weights add up to 256, so white stays white: (255 * 256 + 128) >> 8 = 255. The 128
      // rounds to nearest.
      out[0] = static_cast<uint8_t>(grey ? Sample8(p, first)
                                         : (77 * Sample8(p, first) + 150 * Sample8(p, first + 1) +
                                            29 * Sample8(p, first + 2) + 128) >> 8);
      break;
    case 2: {
      // Even at full scale the sum, 65535 * 256 + 128, fits in 32 bits.
      const uint32_t v = grey ? Sample16(p, first)
                              : (77 * Sample16(p, first) + 150 * Sample16(p, first + 1) +
                                 29 * Sample16(p, first + 2) + 128) >> 8;
      out[0] = static_cast<uint8_t>(v & 0xFF);
      out[1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    default: {
      // For grey all three indexes name the same sample, so a missing second or third one is never
      // read.
      const size_t g = grey ? first : first + 1;
      const size_t b = grey ? first : first + 2;
      out[0] = static_cast<uint8_t>(Sample8(p, b));
      out[1] = static_cast<uint8_t>(Sample8(p, g));
      out[2] = static_cast<uint8_t>(Sample8(p, first));
      if (bytesPerPixel == 4) out[3] = 255;
      break;
    }
  }
}

// Where a picture side of `from` pixels lands on a frame side of `to`: the first frame pixel
// it covers, the first picture pixel shown and how many are shown.
struct Span {
  int32_t frameStart, pictureStart, count;
};

// From 5 to 8 the shift is 1: the picture covers frame pixels 1 to 5, leaving 0, 6 and 7 black.
// From 8 to 5 it is -1: picture pixels 1 to 5 fill the whole side.
Span Centre(int32_t from, int32_t to) {
  const int32_t shift = (to - from) / 2;  // rounds towards zero
  Span s{shift > 0 ? shift : 0, shift < 0 ? -shift : 0, from < to ? from : to};
  return s;
}

}  // namespace

void ConvertPicture(const PictureView& picture, const FrameLayout& layout, uint8_t* frame) {
  const Span columns = Centre(picture.width, layout.width);
  const Span rows = Centre(picture.height, layout.height);
  const size_t pixel = static_cast<size_t>(layout.bytesPerPixel);
  const size_t channels = static_cast<size_t>(picture.channels);
  for (int32_t y = 0; y < layout.height; ++y) {
    uint8_t* line = frame + static_cast<size_t>(y) * static_cast<size_t>(layout.width) * pixel;
    // Can lie outside the picture on uncovered rows; it is used only once `covered` has been
    // tested.
    const int32_t py = y - rows.frameStart + rows.pictureStart;
    const bool covered = y >= rows.frameStart && y < rows.frameStart + rows.count;
    for (int32_t x = 0; x < layout.width; ++x) {
      uint8_t* out = line + static_cast<size_t>(x) * pixel;
      if (!covered || x < columns.frameStart || x >= columns.frameStart + columns.count) {
        StoreBlack(layout.bytesPerPixel, out);
        continue;
      }
      const int32_t px = x - columns.frameStart + columns.pictureStart;
      // Counts samples, not bytes; Sample8 and Sample16 apply the sample width.
      const size_t first = (static_cast<size_t>(py) * static_cast<size_t>(picture.width) + static_cast<size_t>(px)) * channels;
      StorePixel(picture, first, layout.bytesPerPixel, out);
    }
  }
}
