// The picture writers: every format with grey 8-bit, grey 16-bit and colour frames, written and
// read back, headers and every sample checked.
#include "pictures/image_writer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "decoded_picture.h"
#include "pictures/png_grey16.h"

namespace {

// Checks the picture encoders by a round trip, and the choice of format from a path. SourcePixels
// makes a small frame, ImageOf wraps it for EncodeImage, DecodePicture reads the encoded bytes
// back, and ExpectedPixels works out separately what should return, allowing for formats that
// repeat grey as colour or drop the low byte. Further tests cover refused frames, the PNG checksum
// and the list of picture types.
enum class Source { kGrey8, kGrey16, kRgb };

// 5 x 3: an odd width, so BMP rows need padding; samples differ in every pixel and channel,
// and 16-bit samples have different high and low bytes, so a swapped or dropped byte shows.
constexpr int32_t kWidth = 5;
constexpr int32_t kHeight = 3;

std::vector<uint8_t> SourcePixels(Source source) {
  std::vector<uint8_t> pixels;
  for (int32_t p = 0; p < kWidth * kHeight; ++p) {
    switch (source) {
      case Source::kGrey8:
        // The cast wraps at 256, but 37 is odd, so the 15 values stay distinct: pixel 7 is 270,
        // stored as 14.
        pixels.push_back(static_cast<uint8_t>(p * 37 + 11));
        break;
      case Source::kGrey16: {
        // The largest value, at pixel 14, is 58434, so nothing wraps in 16 bits. Pixel 1 is
        // 0x2135, stored as 0x35 then 0x21.
        const uint16_t v = static_cast<uint16_t>(0x1234 + p * 0x0F01);
        pixels.push_back(static_cast<uint8_t>(v & 0xFF));  // little-endian, as the driver delivers
        pixels.push_back(static_cast<uint8_t>(v >> 8));
        break;
      }
      case Source::kRgb:
        pixels.push_back(static_cast<uint8_t>(p * 20));
        pixels.push_back(static_cast<uint8_t>(100 + p));
        pixels.push_back(static_cast<uint8_t>(255 - p * 7));
        break;
    }
  }
  return pixels;
}

FrameImage ImageOf(Source source, const std::vector<uint8_t>& pixels) {
  FrameImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.channels = source == Source::kRgb ? 3 : 1;
  image.bytesPerSample = source == Source::kGrey16 ? 2 : 1;
  // The image only points into the caller's vector, which must outlive it and must not be resized
  // before the encoding is done.
  image.pixels = pixels.data();
  return image;
}

// What the file must hold: `channels` per pixel (a grey source repeated), `bytes` per sample
// (1 from a 16-bit source keeps the high byte).
std::vector<uint8_t> ExpectedPixels(Source source, int32_t channels, int32_t bytes) {
  const std::vector<uint8_t> in = SourcePixels(source);
  const int32_t inChannels = source == Source::kRgb ? 3 : 1;
  const int32_t inBytes = source == Source::kGrey16 ? 2 : 1;
  std::vector<uint8_t> out;
  for (int32_t p = 0; p < kWidth * kHeight; ++p) {
    for (int32_t c = 0; c < channels; ++c) {
      // A colour source has its own sample for each channel: pixel 2, channel 1 is sample 7. A
      // grey source gives the same sample, 2, for every channel.
      const size_t sample = static_cast<size_t>(p * inChannels + (inChannels == 3 ? c : 0));
      // Two bytes per sample may be asked of a 16-bit source only; with an 8-bit one these indexes
      // would run past the end. The low byte comes first here, while PNG and PNM files store the
      // high byte first, so the comparison also covers the byte swap.
      if (bytes == 2) {
        out.push_back(in[2 * sample]);
        out.push_back(in[2 * sample + 1]);
      } else {
        // In a 16-bit source the high byte is the second of the pair: 0x2135 becomes 0x21.
        out.push_back(inBytes == 2 ? in[2 * sample + 1] : in[sample]);
      }
    }
  }
  return out;
}

struct WriterCase {
  const char* name;
  ImageFormat format;
  Source source;
  int32_t channels;      // as read back
  int32_t bytes;         // per sample, as read back
  const char* header;    // exact PNM header, or null
  const char* error;     // part of the refusal, or null when the write succeeds
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class ImageWriterTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(ImageWriterTest, WritesWhatReadsBack) {
  const WriterCase& c = GetParam();
  const std::vector<uint8_t> pixels = SourcePixels(c.source);
  std::vector<uint8_t> file;
  std::string error;
  const bool encoded = EncodeImage(ImageOf(c.source, pixels), c.format, &file, &error);
  // A refusal must give its reason and leave no bytes in the output. The case ends here, so the
  // read-back fields of refused cases are set to 0 and never compared.
  if (c.error != nullptr) {
    EXPECT_FALSE(encoded);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(file.empty());
    return;
  }
  ASSERT_TRUE(encoded) << error;
  if (c.header != nullptr) {
    const std::string header(c.header);
    // Must stop the test when the file is shorter than the header, because the next line builds a
    // string from that many bytes.
    ASSERT_GE(file.size(), header.size());
    EXPECT_EQ(std::string(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
  }
  DecodedPicture picture;
  ASSERT_TRUE(DecodePicture(file, &picture, &error)) << error;
  EXPECT_EQ(picture.width, kWidth);
  EXPECT_EQ(picture.height, kHeight);
  EXPECT_EQ(picture.channels, c.channels);
  EXPECT_EQ(picture.bytesPerSample, c.bytes);
  EXPECT_EQ(picture.pixels, ExpectedPixels(c.source, c.channels, c.bytes));
}

// BMP from the library is always 24-bit, so grey comes back as three equal channels.
INSTANTIATE_TEST_SUITE_P(
    Formats, ImageWriterTest,
    ::testing::Values(
        WriterCase{"PngGrey8", ImageFormat::kPng, Source::kGrey8, 1, 1, nullptr, nullptr},
        WriterCase{"PngGrey16", ImageFormat::kPng, Source::kGrey16, 1, 2, nullptr, nullptr},
        WriterCase{"PngRgb", ImageFormat::kPng, Source::kRgb, 3, 1, nullptr, nullptr},
        WriterCase{"BmpGrey8", ImageFormat::kBmp, Source::kGrey8, 3, 1, nullptr, nullptr},
        WriterCase{"BmpGrey16HighByte", ImageFormat::kBmp, Source::kGrey16, 3, 1, nullptr, nullptr},
        WriterCase{"BmpRgb", ImageFormat::kBmp, Source::kRgb, 3, 1, nullptr, nullptr},
        WriterCase{"PgmGrey8", ImageFormat::kPgm, Source::kGrey8, 1, 1, "P5\n5 3\n255\n", nullptr},
        WriterCase{"PgmGrey16", ImageFormat::kPgm, Source::kGrey16, 1, 2, "P5\n5 3\n65535\n", nullptr},
        WriterCase{"PgmRgbRefused", ImageFormat::kPgm, Source::kRgb, 0, 0, nullptr, "colour frame cannot be saved as .pgm"},
        WriterCase{"PpmGrey8", ImageFormat::kPpm, Source::kGrey8, 3, 1, "P6\n5 3\n255\n", nullptr},
        WriterCase{"PpmGrey16", ImageFormat::kPpm, Source::kGrey16, 3, 2, "P6\n5 3\n65535\n", nullptr},
        WriterCase{"PpmRgb", ImageFormat::kPpm, Source::kRgb, 3, 1, "P6\n5 3\n255\n", nullptr},
        WriterCase{"UnknownFormat", ImageFormat::kNone, Source::kGrey8, 0, 0, nullptr, "unknown picture type"}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

TEST(ImageWriter, RefusesAnEmptyOrUnsupportedFrame) {
  const std::vector<uint8_t> pixels(64, 0);
  FrameImage image = ImageOf(Source::kGrey8, pixels);
  std::vector<uint8_t> file;
  std::string error;
  // Everything else stays valid, so the refusal can come only from the zero width.
  image.width = 0;
  EXPECT_FALSE(EncodeImage(image, ImageFormat::kPng, &file, &error));
  // Starts again from a valid frame, so that the zero width above cannot be what causes the second
  // refusal.
  image = ImageOf(Source::kGrey8, pixels);
  image.channels = 3;
  // Such a frame would need 5 * 3 * 3 * 2 = 90 bytes and the vector holds 64, so the layout has to
  // be refused before any pixel is read.
  image.bytesPerSample = 2;  // 16-bit colour: the driver never delivers it
  EXPECT_FALSE(EncodeImage(image, ImageFormat::kPpm, &file, &error));
  EXPECT_NE(error.find("unsupported"), std::string::npos) << error;
}

// PNG ends each chunk with a CRC-32 of its type and data. 0xCBF43926 is the well-known check value
// of that CRC for the digits 1 to 9.
TEST(PngGrey16, ChunkChecksumIsTheStandardCrc32) {
  const std::string check = "123456789";
  EXPECT_EQ(PngCrc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
}

struct ExtensionCase {
  const char* path;
  ImageFormat format;
};

// Shows the path in a failure message. The cases below go by number, as paths hold characters that
// test names may not.
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class ImageFormatTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ImageFormatTest, ComesFromTheExtension) {
  EXPECT_EQ(ImageFormatFromPath(GetParam().path), GetParam().format);
}

TEST(PictureTypes, EveryListedTypeReadsBackAndIsOffered) {
  const std::string offered = PictureTypeList();
// Applied to each entry of VQ_PICTURE_FORMATS, so a type added there is checked here without a new
// case. The extension must be a string literal without its dot, since it is joined to "frame." and
// "." at compile time. The full text compared at the end does need changing with the list.
#define VQ_EXPECT_LISTED(name, extension)                                        \
  EXPECT_EQ(ImageFormatFromPath("frame." extension), ImageFormat::name) << extension; \
  EXPECT_NE(offered.find("." extension), std::string::npos) << offered;
  VQ_PICTURE_FORMATS(VQ_EXPECT_LISTED)
#undef VQ_EXPECT_LISTED
  EXPECT_EQ(offered, ".png, .bmp, .pgm, .ppm or .tif");
}

// The extension is what follows the last dot, in any letter case, and must match whole: "a.b.pgm"
// is a PGM and "frame.pngx" is nothing. A dot in a folder's name does not count, nor does a bare
// "png" with no dot.
INSTANTIATE_TEST_SUITE_P(Paths, ImageFormatTest,
                         ::testing::Values(ExtensionCase{"frame.png", ImageFormat::kPng},
                                           ExtensionCase{"C:\\pictures\\FRAME.PNG", ImageFormat::kPng},
                                           ExtensionCase{"frame.Bmp", ImageFormat::kBmp},
                                           ExtensionCase{"a.b.pgm", ImageFormat::kPgm},
                                           ExtensionCase{"out/frame.ppm", ImageFormat::kPpm},
                                           ExtensionCase{"frame.jpg", ImageFormat::kNone},
                                           ExtensionCase{"frame.", ImageFormat::kNone},
                                           ExtensionCase{"png", ImageFormat::kNone},
                                           ExtensionCase{"shots.png\\frame", ImageFormat::kNone},
                                           ExtensionCase{"frame.pngx", ImageFormat::kNone}));

}  // namespace
