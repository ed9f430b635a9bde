// Picture files decoded and turned into frames, from memory: every format and depth the board
// reads into every pixel layout and onto frames larger, smaller and of odd differences in
// size; and the files it must refuse.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "picture_convert.h"
#include "picture_decode.h"
#include "test_pictures.h"

namespace {

struct KindCase {
  const char* name;  // file name: its extension picks the format
  int32_t channels, bits;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class PictureKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(PictureKinds, DecodeAndConvertAsTheRulesSayForEveryLayoutAndFrameSize) {
  const KindCase& c = GetParam();
  const TestPicture picture = MakeTestPicture(c.name, 37, 23, c.channels, c.bits, 3);
  std::string file;
  ASSERT_TRUE(EncodeTestPicture(picture, &file));
  PictureDecoder decoder;
  std::string reason;
  ASSERT_TRUE(decoder.Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &reason)) << reason;
  EXPECT_EQ(decoder.view().width, 37);
  EXPECT_EQ(decoder.view().height, 23);
  EXPECT_EQ(decoder.view().bitsPerSample, c.bits);

  // Same size; larger by an even and an odd amount; smaller likewise; mixed.
  const int32_t sizes[][2] = {{37, 23}, {41, 27}, {40, 30}, {21, 13}, {20, 12}, {1, 1}, {64, 2}, {3, 50}};
  for (int32_t depth = 1; depth <= 4; ++depth) {
    for (const auto& size : sizes) {
      const FrameLayout layout{size[0], size[1], depth};
      std::vector<uint8_t> frame(layout.bytes() + 1, 0xEE);
      ConvertPicture(decoder.view(), layout, frame.data());
      EXPECT_EQ(frame.back(), 0xEE) << "wrote past the frame";
      frame.pop_back();
      EXPECT_EQ(frame, ExpectedBoardFrame(picture, size[0], size[1], depth))
          << depth << " bytes per pixel, " << size[0] << " x " << size[1];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PictureKinds,
                         ::testing::Values(KindCase{"grey8.png", 1, 8}, KindCase{"grey16.png", 1, 16},
                                           KindCase{"rgb8.png", 3, 8}, KindCase{"rgba8.png", 4, 8},
                                           KindCase{"grey8.bmp", 1, 8}, KindCase{"rgb8.bmp", 3, 8},
                                           KindCase{"grey8.pgm", 1, 8}, KindCase{"grey16.pgm", 1, 16},
                                           KindCase{"rgb8.ppm", 3, 8}, KindCase{"rgb16.ppm", 3, 16}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           name[name.find('.')] = '_';
                           return name;
                         });

TEST(PictureHeader, SizeComesFromTheHeader) {
  const std::string file = "P5\n# made by hand\n321 123\n255\n" + std::string(321 * 123, 'x');
  int32_t width = 0, height = 0;
  std::string reason;
  ASSERT_TRUE(ReadPictureSize(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &width, &height, &reason))
      << reason;
  EXPECT_EQ(width, 321);
  EXPECT_EQ(height, 123);
  // A file cut short gives no size: it is refused before the library reads it.
  EXPECT_FALSE(ReadPictureSize(reinterpret_cast<const uint8_t*>(file.data()), file.size() - 1, &width, &height,
                               &reason));
  EXPECT_EQ(reason, "the file ends before its last pixel");
}

std::string Big32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Little(uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}

// A PNG chunk; `length` other than the data's own claims that many bytes. No checksum: the
// board's checks come first, and the library does not check it.
std::string Chunk(const std::string& type, const std::string& data, int64_t length = -1) {
  return Big32(length < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(length)) + type + data +
         std::string(4, '\0');
}
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";
std::string Ihdr(uint32_t width, uint32_t height, char depth = 8, char colour = 0) {
  return Chunk("IHDR", Big32(width) + Big32(height) + depth + colour + std::string(3, '\0'));
}
// A grey BMP header of 8 bits per pixel with a palette of two, and `rows` bytes of pixels.
std::string Bmp(int32_t width, int32_t height, uint32_t compression, size_t rows) {
  const uint32_t offset = 14 + 40 + 8;
  return "BM" + Little(offset + static_cast<uint32_t>(rows), 4) + Little(0, 4) + Little(offset, 4) + Little(40, 4) +
         Little(static_cast<uint32_t>(width), 4) + Little(static_cast<uint32_t>(height), 4) + Little(1, 2) +
         Little(8, 2) + Little(compression, 4) + Little(0, 4) + Little(2835, 4) + Little(2835, 4) + Little(2, 4) +
         Little(0, 4) + std::string(8, '\0') + std::string(rows, '\0');
}

struct RefusedFile {
  const char* name;
  std::string bytes;
  const char* reason;
};
void PrintTo(const RefusedFile& c, std::ostream* os) { *os << c.name; }

class PictureRefusedFile : public ::testing::TestWithParam<RefusedFile> {};

TEST_P(PictureRefusedFile, FailsWithItsReason) {
  const RefusedFile& c = GetParam();
  PictureDecoder decoder;
  std::string reason;
  EXPECT_FALSE(decoder.Decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &reason));
  EXPECT_EQ(reason, c.reason);
  EXPECT_EQ(decoder.view().samples, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureRefusedFile,
    ::testing::Values(
        RefusedFile{"Empty", "", "the file is empty"},
        RefusedFile{"Text", "hello, not a picture", "not a PNG, BMP, PGM or PPM file"},
        RefusedFile{"PgmOneByteShort", "P5\n4 2\n255\n" + std::string(7, 'x'), "the file ends before its last pixel"},
        RefusedFile{"Ppm16OneByteShort", "P6 2 2 65535 " + std::string(23, 'x'), "the file ends before its last pixel"},
        RefusedFile{"PgmHeaderOnly", "P5 4 2 255", "the file ends before its last pixel"},
        RefusedFile{"SideTooLong", "P5\n16385 1\n255\n" + std::string(16385, 'x'),
                    "16385 x 1 is larger than 16384 on a side"},
        RefusedFile{"DecodesTooLarge", "P6\n16384 16384\n255\n", "it decodes to 805306368 bytes, more than the "
                                                               "268435456 the board keeps"},
        // The library's number reader overflows on these; ours stops first.
        RefusedFile{"PnmNumberTooLarge", "P5\n99999999999 1\n255\n" + std::string(8, 'x'),
                    "a number in the PNM header is too large"},
        RefusedFile{"PnmMaxvalZero", "P5 1 1 0\nx", "the PNM's largest sample value is not from 1 to 65535"},
        RefusedFile{"PnmNoWidth", "P5 x", "the PNM header's numbers are not all there"},
        RefusedFile{"PnmZeroWidth", "P5 0 1 255\n", "the header gives no pixels (0 x 1)"},
        // The library would ask for the 672 MiB a chunk claims before reading it.
        RefusedFile{"PngChunkPastTheEnd", kPngSignature + Ihdr(2, 2) + Chunk("IDAT", "xx", 0x2A000000),
                    "the file ends before its last pixel"},
        RefusedFile{"PngWithoutEnd", kPngSignature + Ihdr(2, 2) + Chunk("IDAT", "xx"),
                    "the file ends before its last pixel"},
        RefusedFile{"PngChunkTypeNotLetters", kPngSignature + Ihdr(2, 2) + Chunk(std::string("ID\0T", 4), ""),
                    "a PNG chunk's type is not four letters"},
        RefusedFile{"PngFirstChunkNotHeader", kPngSignature + Chunk("IDAT", "") + Chunk("IEND", ""),
                    "the PNG does not start with its header chunk"},
        RefusedFile{"PngBadColourType", kPngSignature + Ihdr(2, 2, 8, 5) + Chunk("IEND", ""),
                    "the PNG's colour type or depth is not one of its own"},
        // 256 MiB of pixels from a few bytes of compressed data: more than deflate can give.
        RefusedFile{"PngLargeFromFewBytes", kPngSignature + Ihdr(16384, 16384) + Chunk("IDAT", "xxxx") + Chunk("IEND", ""),
                    "its compressed data cannot hold 16384 x 16384 pixels"},
        RefusedFile{"BmpRowsMissing", Bmp(8000, 8000, 0, 100), "the file ends before its last pixel"},
        RefusedFile{"BmpCompressed", Bmp(4, 1, 1, 4), "the BMP is compressed"},
        RefusedFile{"BmpHeaderCut", Bmp(4, 1, 0, 4).substr(0, 30), "the file ends before its last pixel"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
