#include "test_pictures.h"

#include "pictures/image_writer.h"
#include "pictures/stb_write.h"

namespace {

// A name without a dot comes back whole, because npos + 1 is 0.
std::string Extension(const std::string& name) { return name.substr(name.find_last_of('.') + 1); }

void AppendStbBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// P5 or P6 with maxval 65535: samples big-endian.
std::string Pnm16(const TestPicture& p) {
  std::string file = (p.channels == 1 ? "P5\n" : "P6\n") + std::to_string(p.width) + " " + std::to_string(p.height) +
                     "\n65535\n";
  for (uint16_t s : p.samples) {
    file.push_back(static_cast<char>(s >> 8));
    file.push_back(static_cast<char>(s & 0xFF));
  }
  return file;
}

}  // namespace

TestPicture MakeTestPicture(const std::string& name, int32_t width, int32_t height, int32_t channels, int32_t bits,
                            int32_t seed) {
  TestPicture p{name, width, height, channels, bits, {}};
  // A xorshift sequence: channels vary independently, so every rounding case of the grey
  // formulas occurs somewhere.
  uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1u;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
  for (size_t i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // 8-bit samples come from the top byte of the state, 16-bit ones from its low half.
    p.samples.push_back(static_cast<uint16_t>(bits == 16 ? state & 0xFFFF : state >> 24));
  }
  return p;
}

bool EncodeTestPicture(const TestPicture& p, std::string* file) {
  const std::string type = Extension(p.name);
  // The PNG callback appends to this string, so old content must go first; it also leaves the
  // string empty when the picture is refused.
  file->clear();
  if (p.bits == 16 && (type == "pgm" || type == "ppm") && p.channels != 4) {
    *file = Pnm16(p);
    return true;
  }
  if (type == "png" && p.channels == 4 && p.bits == 8) {
    const std::vector<uint8_t> bytes(p.samples.begin(), p.samples.end());
    return stbi_write_png_to_func(AppendStbBytes, file, p.width, p.height, 4, bytes.data(), p.width * 4) != 0;
  }
  // What is left must be grey, or RGB at 8 bits; the image writer then decides whether the
  // extension suits it.
  if (p.channels == 4 || (p.bits == 16 && p.channels != 1)) return false;
  // The rest through vorquill-grab's own writers: 16-bit samples go in little-endian.
  std::vector<uint8_t> bytes;
  for (uint16_t s : p.samples) {
    bytes.push_back(static_cast<uint8_t>(s & 0xFF));
    if (p.bits == 16) bytes.push_back(static_cast<uint8_t>(s >> 8));
  }
  const FrameImage image{p.width, p.height, p.channels, p.bits / 8, bytes.data()};
  std::vector<uint8_t> encoded;
  std::string error;
  if (!EncodeImage(image, ImageFormatFromPath(p.name), &encoded, &error)) return false;
  file->assign(encoded.begin(), encoded.end());
  return true;
}

std::vector<uint8_t> ExpectedBoardFrame(const TestPicture& p, int32_t width, int32_t height, int32_t bytesPerPixel) {
  std::vector<uint8_t> frame;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Picture pixel (px, py) lands on (px + (W - w) / 2, py + (H - h) / 2).
      const int32_t px = x - (width - p.width) / 2;
      const int32_t py = y - (height - p.height) / 2;
      // A 2-wide picture on a 4-wide board is shifted by 1, so x = 0 gives px = -1 and is padding.
      // A 4-wide picture on a 2-wide board is shifted by -1, so its columns 1 and 2 show and the
      // outer ones are cropped.
      if (px < 0 || py < 0 || px >= p.width || py >= p.height) {
        // The fourth byte is 255 in padding too, as it is in picture pixels.
        for (int32_t k = 0; k < bytesPerPixel; ++k) frame.push_back(k == 3 ? 255 : 0);
        continue;
      }
      const uint16_t* s = &p.samples[(static_cast<size_t>(py) * p.width + px) * p.channels];
      uint32_t at8[3], at16[3];
      for (int32_t c = 0; c < 3; ++c) {
        // Grey pictures repeat their one sample for all three colours; an alpha sample is not
        // read.
        const uint32_t v = s[p.channels >= 3 ? c : 0];
        // Going down keeps the high byte, 0x1234 to 0x12. Going up multiplies by 257, so 255
        // becomes exactly 65535.
        at8[c] = p.bits == 16 ? v / 256 : v;
        at16[c] = p.bits == 16 ? v : v * 257;
      }
      const bool grey = p.channels < 3;
      if (bytesPerPixel == 1) {
        // The weights add up to 256 and the 128 rounds to nearest, so white stays white: (256 *
        // 255 + 128) / 256 = 255.
        frame.push_back(static_cast<uint8_t>(grey ? at8[0] : (77 * at8[0] + 150 * at8[1] + 29 * at8[2] + 128) / 256));
      } else if (bytesPerPixel == 2) {
        // The same weights on 16-bit samples reach at most 256 * 65535 + 128, which fits in 32
        // bits.
        const uint32_t v = grey ? at16[0] : (77 * at16[0] + 150 * at16[1] + 29 * at16[2] + 128) / 256;
        frame.push_back(static_cast<uint8_t>(v % 256));
        frame.push_back(static_cast<uint8_t>(v / 256));
      } else {
        frame.insert(frame.end(), {static_cast<uint8_t>(at8[2]), static_cast<uint8_t>(at8[1]), static_cast<uint8_t>(at8[0])});
        if (bytesPerPixel == 4) frame.push_back(255);
      }
    }
  }
  return frame;
}

std::vector<uint8_t> DeliveredFrame(const std::vector<uint8_t>& board, int32_t width, int32_t height,
                                    int32_t bytesPerPixel) {
  if (bytesPerPixel < 3) return board;
  std::vector<uint8_t> rgb;
  const size_t pixels = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* b = &board[i * bytesPerPixel];
    // Only the first three bytes of each pixel are taken, so the fourth byte of a 4-byte pixel
    // drops out.
    rgb.insert(rgb.end(), {b[2], b[1], b[0]});
  }
  return rgb;
}
