/*
 * Judges a picture file from its own bytes, with no decoding and no allocation by claimed size.
 * ReadPictureHeader picks one of three readers by the leading signature. Each reader parses its
 * numbers, passes them to CheckSides, fills the header, applies CheckDecodedBytes and then
 * compares the pixels promised with the bytes present. Sides are bounded before they are narrowed
 * to 32 bits or multiplied, so that order must stay. The header can already be filled when a later
 * check refuses the file, so its fields count only after a true result.
 */
#include "picture_header.h"

#include <cstring>

namespace {

// PNG stores its numbers high byte first. Each byte is widened before the shift, since a promoted
// int shifted by 24 could reach the sign bit. Bytes 0, 0, 1, 0 give 256 here and 65536 in
// Little32.
uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
uint32_t Little32(const uint8_t* p) {
  return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[0]};
}
uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }

// Deflate's best: 258 bytes from each pair of one-bit codes, about 1032 to 1, and a little
// for the stream's own framing.
constexpr int64_t kDeflateRatio = 1032;

// The sides arrive as 64-bit values so that a PNG's unsigned 0x80000000 is seen as too large, not
// as negative, and a BMP's negative width is still seen as below 1.
bool CheckSides(int64_t width, int64_t height, int32_t maxSide, std::string* reason) {
  if (width < 1 || height < 1) {
    *reason = "the header gives no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return false;
  }
  if (width > maxSide || height > maxSide) {
    *reason = std::to_string(width) + " x " + std::to_string(height) + " is larger than " + std::to_string(maxSide) +
              " on a side";
    return false;
  }
  return true;
}

// The limit on what the file decodes to, checked before the file is checked for its pixels.
bool CheckDecodedBytes(const PictureHeader& header, int64_t maxBytes, std::string* reason) {
  if (header.decodedBytes <= maxBytes) return true;
  *reason = "it decodes to " + std::to_string(header.decodedBytes) + " bytes, more than the " +
            std::to_string(maxBytes) + " the board keeps";
  return false;
}

bool Cut(std::string* reason) {
  *reason = "the file ends before its last pixel";
  return false;
}

// Walks the chunks from just after the eight signature bytes, which the caller has matched. Chunk
// bodies other than the header's are stepped over, not read; only the lengths of the data chunks
// are summed.
bool ReadPng(const uint8_t* data, size_t size, int32_t maxSide, int64_t maxBytes, PictureHeader* header,
             std::string* reason) {
  size_t at = 8;
  int64_t compressed = 0;
  int64_t rawBytes = 0;
  bool sawHeader = false;
  for (;;) {
    // A chunk is its body plus 12 bytes: length, type and checksum. `at` never passes `size`,
    // because each step below was checked first, so this unsigned subtraction cannot wrap. A file
    // without IEND ends here.
    if (size - at < 12) return Cut(reason);
    const uint32_t length = Big32(data + at);
    const uint8_t* type = data + at + 4;
    for (int i = 0; i < 4; ++i) {
      const uint8_t c = type[i];
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
        *reason = "a PNG chunk's type is not four letters";
        return false;
      }
    }
    // Compared with the bytes left, not by adding to `at`, so a huge length cannot overflow the
    // sum.
    if (length > 0x7fffffffu || length > size - at - 12) return Cut(reason);
    const uint8_t* body = type + 4;
    if (!sawHeader) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) {
        *reason = "the PNG does not start with its header chunk";
        return false;
      }
      const uint32_t width = Big32(body), height = Big32(body + 4);
      if (!CheckSides(width, height, maxSide, reason)) return false;
      const int bitDepth = body[8], colourType = body[9];
      // Samples per pixel by colour type: a palette picture (3) stores one index, and 0 marks an
      // unknown type.
      const int samples = colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 3 ? 1 : colourType == 4 ? 2
                          : colourType == 6 ? 4 : 0;
      if (samples == 0 || bitDepth < 1 || bitDepth > 16) {
        *reason = "the PNG's colour type or depth is not one of its own";
        return false;
      }
      header->width = static_cast<int32_t>(width);
      header->height = static_cast<int32_t>(height);
      // Rows of packed samples behind a filter byte each (interlacing adds at most a byte a
      // row of each of its seven passes).
      rawBytes = (int64_t{width} * samples * bitDepth + 7) / 8 * height + 7 * int64_t{height};
      // What the library gives: its samples, a palette as R G B with perhaps alpha.
      header->decodedBytes = int64_t{width} * height * (colourType == 3 ? 4 : samples) * (bitDepth == 16 ? 2 : 1);
      if (!CheckDecodedBytes(*header, maxBytes, reason)) return false;
      sawHeader = true;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The data may be split over several chunks that form one stream, so only the sum is
      // meaningful.
      compressed += length;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += size_t{length} + 12;
  }
  // For 100 x 50 RGB at 8 bits, rawBytes is 300 * 50 + 350 = 15350. 14 compressed bytes allow 14 *
  // 1032 + 1024 = 15472 and pass; 13 allow 14440 and are refused.
  if (rawBytes > compressed * kDeflateRatio + 1024) {
    *reason = "its compressed data cannot hold " + std::to_string(header->width) + " x " +
              std::to_string(header->height) + " pixels";
    return false;
  }
  return true;
}

bool ReadBmp(const uint8_t* data, size_t size, int32_t maxSide, int64_t maxBytes, PictureHeader* header,
             std::string* reason) {
  // 14 bytes of file header and the 12 of the smallest info header, enough for each read before
  // the longer form asks for 54.
  if (size < 26) return Cut(reason);
  const uint32_t pixelsAt = Little32(data + 10);
  const uint32_t infoSize = Little32(data + 14);
  int64_t width = 0, height = 0;
  int bitsPerPixel = 0;
  uint32_t compression = 0;
  if (infoSize == 12) {
    width = Little16(data + 18);
    height = Little16(data + 20);
    bitsPerPixel = Little16(data + 24);
  } else if (infoSize >= 40) {
    if (size < 54) return Cut(reason);
    // Read as signed: a negative width is left for CheckSides to refuse, while a negative height
    // is a legal row order.
    width = static_cast<int32_t>(Little32(data + 18));
    height = static_cast<int32_t>(Little32(data + 22));
    bitsPerPixel = Little16(data + 28);
    compression = Little32(data + 30);
  } else {
    *reason = "the BMP's header is of no known size";
    return false;
  }
  // Negated in 64 bits, where even -2147483648 has a positive counterpart, and before CheckSides,
  // which would refuse it.
  if (height < 0) height = -height;  // rows top first
  if (!CheckSides(width, height, maxSide, reason)) return false;
  // 0 is plain pixels and 3 is plain pixels with channel masks; both have rows of fixed length,
  // which the size check below relies on.
  if (compression != 0 && compression != 3) {
    *reason = "the BMP is compressed";
    return false;
  }
  if (bitsPerPixel < 1 || bitsPerPixel > 32) {
    *reason = "the BMP's bits per pixel are not one of its own";
    return false;
  }
  header->width = static_cast<int32_t>(width);
  header->height = static_cast<int32_t>(height);
  header->decodedBytes = width * height * (bitsPerPixel == 32 ? 4 : 3);  // what the library gives
  if (!CheckDecodedBytes(*header, maxBytes, reason)) return false;
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16
  // bytes for 15 of pixels.
  const int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
  // The offset is tested first, otherwise `size - pixelsAt` would wrap to a huge value.
  if (pixelsAt > size || rowBytes * height > static_cast<int64_t>(size - pixelsAt)) return Cut(reason);
  return true;
}

// A binary PGM/PPM: "P5" or "P6", then width, height and maxval, each after white space and
// "#" comments, then one white-space byte and the samples. The numbers are read here as the
// library reads them, but stopping before they overflow.
bool ReadPnm(const uint8_t* data, size_t size, int32_t maxSide, int64_t maxBytes, PictureHeader* header,
             std::string* reason) {
  size_t at = 2;
  // `c` is the byte just before `at`, or -1 once the data has run out; `at` then stays at `size`.
  int c = at < size ? data[at++] : -1;
  auto next = [&] { c = at < size ? data[at++] : -1; };
  auto space = [](int ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; };
  int64_t value[3] = {};
  for (int64_t& number : value) {
    // Repeats because a comment can be followed by more white space or another comment.
    for (;;) {
      while (space(c)) next();
      if (c != '#') break;
      while (c != -1 && c != '\n' && c != '\r') next();
    }
    if (c < '0' || c > '9') {
      if (c == -1) return Cut(reason);
      *reason = "the PNM header's numbers are not all there";
      return false;
    }
    while (c >= '0' && c <= '9') {
      number = number * 10 + (c - '0');
      // Tested after each digit, so the value before the next multiplication is at most 1048576
      // and cannot overflow.
      if (number > 1 << 20) {
        *reason = "a number in the PNM header is too large";
        return false;
      }
      next();
    }
    if (c == -1) return Cut(reason);
  }
  if (!CheckSides(value[0], value[1], maxSide, reason)) return false;
  if (value[2] < 1 || value[2] > 65535) {
    *reason = "the PNM's largest sample value is not from 1 to 65535";
    return false;
  }
  const int64_t samples = data[1] == '6' ? 3 : 1;
  header->width = static_cast<int32_t>(value[0]);
  header->height = static_cast<int32_t>(value[1]);
  // A maxval of 255 takes one byte a sample, 256 takes two. The file stores samples unpacked, so
  // this number is also the length the file must still have.
  header->decodedBytes = value[0] * value[1] * samples * (value[2] > 255 ? 2 : 1);
  if (!CheckDecodedBytes(*header, maxBytes, reason)) return false;
  // `at` is past the one byte after the maxval.
  if (static_cast<int64_t>(size - at) < header->decodedBytes) return Cut(reason);
  return true;
}

}  // namespace

bool ReadPictureHeader(const uint8_t* data, size_t size, int32_t maxSide, int64_t maxBytes, PictureHeader* header,
                       std::string* reason) {
  *header = PictureHeader{};
  if (size == 0) {
    *reason = "the file is empty";
    return false;
  }
  // The length is tested before the bytes are compared, and ReadPng relies on those eight bytes
  // being there.
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) {
    return ReadPng(data, size, maxSide, maxBytes, header, reason);
  }
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    return ReadBmp(data, size, maxSide, maxBytes, header, reason);
  }
  if (size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6')) {
    return ReadPnm(data, size, maxSide, maxBytes, header, reason);
  }
  *reason = "not a PNG, BMP, PGM or PPM file";
  return false;
}
