#include "pictures/png_grey16.h"

#include <array>
#include <cstdlib>

#include "pictures/stb_write.h"

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

void AppendBigEndian32(std::vector<uint8_t>* bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes->push_back(static_cast<uint8_t>(value >> shift));
}

void AppendChunk(std::vector<uint8_t>* bytes, const char type[4], const uint8_t* data, size_t length) {
  AppendBigEndian32(bytes, static_cast<uint32_t>(length));
  const size_t start = bytes->size();
  bytes->insert(bytes->end(), type, type + 4);
  bytes->insert(bytes->end(), data, data + length);
  AppendBigEndian32(bytes, PngCrc32(bytes->data() + start, length + 4));
}

}  // namespace

uint32_t PngCrc32(const uint8_t* data, size_t length, uint32_t crc) {
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) crc = kCrcTable[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

void EncodePngGrey16(const uint8_t* samples, int32_t width, int32_t height, std::vector<uint8_t>* bytes) {
  // Each row: filter type 0 (none), then the samples big-endian.
  const size_t rowBytes = 1 + 2 * static_cast<size_t>(width);
  std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = raw.data() + rowBytes * static_cast<size_t>(y);
    const uint8_t* in = samples + 2 * static_cast<size_t>(width) * static_cast<size_t>(y);
    row[0] = 0;
    for (int32_t x = 0; x < width; ++x) {
      row[1 + 2 * x] = in[2 * x + 1];
      row[2 + 2 * x] = in[2 * x];
    }
  }
  int compressedLength = 0;
  unsigned char* compressed =
      stbi_zlib_compress(raw.data(), static_cast<int>(raw.size()), &compressedLength, kPngLevel);
  if (compressed == nullptr) return;

  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  bytes->insert(bytes->end(), kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  AppendBigEndian32(&header, static_cast<uint32_t>(width));
  AppendBigEndian32(&header, static_cast<uint32_t>(height));
  header.insert(header.end(), {16, 0, 0, 0, 0});  // bit depth 16, grey, deflate, filter set 0, no interlace
  AppendChunk(bytes, "IHDR", header.data(), header.size());
  AppendChunk(bytes, "IDAT", compressed, static_cast<size_t>(compressedLength));
  AppendChunk(bytes, "IEND", nullptr, 0);
  std::free(compressed);
}
