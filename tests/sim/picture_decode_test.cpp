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

TEST(PictureHeader, SizeComesFromTheHeaderAlone) {
  // A PGM whose samples are missing still tells its size: the frame size is taken from it
  // before any picture is decoded.
  const std::string file = "P5\n# made by hand\n321 123\n255\n";
  int32_t width = 0, height = 0;
  std::string reason;
  ASSERT_TRUE(ReadPictureSize(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &width, &height, &reason))
      << reason;
  EXPECT_EQ(width, 321);
  EXPECT_EQ(height, 123);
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
        RefusedFile{"Text", "hello, not a picture", "unknown image type"},
        RefusedFile{"PgmOneByteShort", "P5\n4 2\n255\n" + std::string(7, 'x'), "the file ends before its last pixel"},
        RefusedFile{"Ppm16OneByteShort", "P6 2 2 65535 " + std::string(23, 'x'), "the file ends before its last pixel"},
        RefusedFile{"PgmHeaderOnly", "P5 4 2 255", "the file ends before its last pixel"},
        RefusedFile{"SideTooLong", "P5\n16385 1\n255\n" + std::string(16385, 'x'),
                    "16385 x 1 is larger than 16384 on a side"},
        RefusedFile{"DecodesTooLarge", "P6\n16384 16384\n255\n", "it decodes to 805306368 bytes, more than the "
                                                               "268435456 the board keeps"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
