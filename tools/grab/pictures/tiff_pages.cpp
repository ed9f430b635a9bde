#include "pictures/tiff_pages.h"

namespace {

// Tags of a baseline page, in the ascending order TIFF requires.
enum : uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kXResolution = 282,
  kYResolution = 283,
  kPlanarConfiguration = 284,
  kResolutionUnit = 296,
};
enum : uint16_t { kShort = 3, kLong = 4, kRational = 5 };

constexpr size_t kEntries = 13;
constexpr size_t kDirectoryBytes = 2 + kEntries * 12 + 4;
// After the directory: BitsPerSample's three values (8 bytes with padding), then the two
// resolutions (8 bytes each).
constexpr size_t kBitsAt = kDirectoryBytes;
constexpr size_t kXResolutionAt = kBitsAt + 8;
constexpr size_t kYResolutionAt = kXResolutionAt + 8;
constexpr size_t kPixelsAt = kYResolutionAt + 8;

void Put16(std::vector<uint8_t>* out, size_t at, uint32_t value) {
  (*out)[at] = static_cast<uint8_t>(value);
  (*out)[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*out)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

class Directory {
 public:
  explicit Directory(std::vector<uint8_t>* out) : out_(out) { Put16(out_, 0, kEntries); }
  // A value of one SHORT or LONG sits in the entry; anything longer at `value` as an offset.
  void Add(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    const size_t at = 2 + 12 * next_++;
    Put16(out_, at, tag);
    Put16(out_, at + 2, type);
    Put32(out_, at + 4, count);
    if (type == kShort && count == 1) {
      Put16(out_, at + 8, value);
    } else {
      Put32(out_, at + 8, value);
    }
  }

 private:
  std::vector<uint8_t>* out_;
  size_t next_ = 0;
};

size_t Padded(size_t bytes) { return bytes + (bytes & 1); }

}  // namespace

std::vector<uint8_t> TiffHeader() { return {'I', 'I', 42, 0, kTiffHeaderBytes, 0, 0, 0}; }

size_t TiffPageBytes(const FrameImage& layout) { return kPixelsAt + Padded(FrameImageBytes(layout)); }

size_t TiffNextLinkOffset() { return kDirectoryBytes - 4; }

std::vector<uint8_t> TiffPageDirectory(const FrameImage& layout, uint32_t pageOffset) {
  std::vector<uint8_t> out(kPixelsAt, 0);
  const uint32_t samples = static_cast<uint32_t>(layout.channels);
  const uint32_t bits = 8u * static_cast<uint32_t>(layout.bytesPerSample);
  Directory directory(&out);
  directory.Add(kImageWidth, kLong, 1, static_cast<uint32_t>(layout.width));
  directory.Add(kImageLength, kLong, 1, static_cast<uint32_t>(layout.height));
  if (samples == 1) {
    directory.Add(kBitsPerSample, kShort, 1, bits);
  } else {
    directory.Add(kBitsPerSample, kShort, samples, pageOffset + static_cast<uint32_t>(kBitsAt));
    for (uint32_t s = 0; s < samples; ++s) Put16(&out, kBitsAt + 2 * s, bits);
  }
  directory.Add(kCompression, kShort, 1, 1);
  directory.Add(kPhotometric, kShort, 1, samples == 1 ? 1 : 2);  // black is zero, or RGB
  directory.Add(kStripOffsets, kLong, 1, pageOffset + static_cast<uint32_t>(kPixelsAt));
  directory.Add(kSamplesPerPixel, kShort, 1, samples);
  directory.Add(kRowsPerStrip, kLong, 1, static_cast<uint32_t>(layout.height));
  directory.Add(kStripByteCounts, kLong, 1, static_cast<uint32_t>(FrameImageBytes(layout)));
  directory.Add(kXResolution, kRational, 1, pageOffset + static_cast<uint32_t>(kXResolutionAt));
  directory.Add(kYResolution, kRational, 1, pageOffset + static_cast<uint32_t>(kYResolutionAt));
  directory.Add(kPlanarConfiguration, kShort, 1, 1);
  directory.Add(kResolutionUnit, kShort, 1, 1);  // no unit: the resolution is only an aspect ratio
  for (size_t at : {kXResolutionAt, kYResolutionAt}) {
    Put32(&out, at, 1);
    Put32(&out, at + 4, 1);
  }
  return out;
}

void EncodeTiff(const FrameImage& image, std::vector<uint8_t>* bytes) {
  *bytes = TiffHeader();
  const std::vector<uint8_t> directory = TiffPageDirectory(image, kTiffHeaderBytes);
  bytes->insert(bytes->end(), directory.begin(), directory.end());
  bytes->insert(bytes->end(), image.pixels, image.pixels + FrameImageBytes(image));
  if (bytes->size() & 1) bytes->push_back(0);
}
