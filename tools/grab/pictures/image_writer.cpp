/*
 * Turns a frame into the bytes of a whole picture file in memory and then writes them out. The
 * path's extension picks the format, and FormatFitsFrame decides whether the frame can go into it,
 * both for encoding and for CheckImageTarget's test ahead of time, so the two refuse the same
 * layouts. EncodeImage then hands over to the PNM code here, the TIFF and 16-bit grey PNG
 * encoders, or the stb writers. Failures return false with the reason in `error`.
 */
#include "pictures/image_writer.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/whole_file.h"
#include "pictures/png_grey16.h"
#include "pictures/stb_write.h"
#include "pictures/tiff_pages.h"

namespace {

struct FormatEntry {
  ImageFormat format;
  const char* extension;  // dot included
};

// The table is built from the shared format list, so the lookup and the list of types in messages
// follow it; EncodeImage's switch needs its own case for a new format. The literal "png" becomes
// ".png".
#define VQ_FORMAT_ENTRY(name, extension) {ImageFormat::name, "." extension},
constexpr FormatEntry kFormats[] = {VQ_PICTURE_FORMATS(VQ_FORMAT_ENTRY)};
#undef VQ_FORMAT_ENTRY

// Each factor is widened before multiplying, so the product is not limited to int.
size_t SampleCount(const FrameImage& image) {
  return static_cast<size_t>(image.width) * static_cast<size_t>(image.height) *
         static_cast<size_t>(image.channels);
}

void AppendText(std::vector<uint8_t>* bytes, const std::string& text) {
  bytes->insert(bytes->end(), text.begin(), text.end());
}

// Binary PNM: P5 grey or P6 colour; 16-bit samples big-endian as the format requires.
void EncodePnm(const FrameImage& image, bool colour, std::vector<uint8_t>* bytes) {
  const bool wide = image.bytesPerSample == 2;
  AppendText(bytes, std::string(colour ? "P6" : "P5") + "\n" + std::to_string(image.width) + " " +
                        std::to_string(image.height) + "\n" + (wide ? "65535" : "255") + "\n");
  const size_t header = bytes->size();
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  // A grey frame written as colour repeats each sample for red, green and blue: 7 becomes 7 7 7. A
  // 640 x 480 frame of 16-bit grey then takes 307200 * 3 * 2 = 1843200 bytes after the header.
  const size_t repeat = colour && image.channels == 1 ? 3 : 1;
  bytes->resize(header + SampleCount(image) * repeat * static_cast<size_t>(image.bytesPerSample));
  uint8_t* out = bytes->data() + header;
  const uint8_t* in = image.pixels;
  const size_t samples = pixels * static_cast<size_t>(image.channels);
  for (size_t s = 0; s < samples; ++s) {
    for (size_t r = 0; r < repeat; ++r) {
      // Samples lie in memory low byte first, so the bytes 34 12 are written as 12 34.
      if (wide) {
        *out++ = in[2 * s + 1];
        *out++ = in[2 * s];
      } else {
        *out++ = in[s];
      }
    }
  }
}

// The library may hand over its output in several pieces; appending keeps them in order.
void AppendToVector(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(context);
  const auto* begin = static_cast<const uint8_t*>(data);
  bytes->insert(bytes->end(), begin, begin + size);
}

// 8-bit samples for the library's writers: a 16-bit frame keeps the high byte of each sample.
std::vector<uint8_t> EightBitSamples(const FrameImage& image) {
  std::vector<uint8_t> samples(SampleCount(image));
  // Right only for two-byte samples, where 0x1234 becomes 0x12; with 8-bit samples the index would
  // run past the frame.
  for (size_t s = 0; s < samples.size(); ++s) samples[s] = image.pixels[2 * s + 1];
  return samples;
}

bool EncodeWithLibrary(const FrameImage& image, ImageFormat format, std::vector<uint8_t>* bytes) {
  // Declared out here because `data` may point into it until the writer returns. EncodeImage sends
  // 16-bit PNG elsewhere, so in practice the narrowing serves BMP.
  std::vector<uint8_t> narrowed;
  const uint8_t* data = image.pixels;
  if (image.bytesPerSample == 2) {
    narrowed = EightBitSamples(image);
    data = narrowed.data();
  }
  if (format == ImageFormat::kPng) {
    return stbi_write_png_to_func(AppendToVector, bytes, image.width, image.height, image.channels, data,
                                  image.width * image.channels) != 0;
  }
  return stbi_write_bmp_to_func(AppendToVector, bytes, image.width, image.height, image.channels, data) != 0;
}

}  // namespace

size_t FrameImageBytes(const FrameImage& image) {
  return SampleCount(image) * static_cast<size_t>(image.bytesPerSample);
}

ImageFormat ImageFormatFromPath(std::string_view path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  // A dot in a folder name is no extension: "shots.d/frame" gives kNone.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return ImageFormat::kNone;
  std::string ext(path.substr(dot + 1));
  // tolower is undefined for negative values, which a plain char can hold.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The second spelling is handled here, as a table entry holds one extension.
  if (ext == "tiff") return ImageFormat::kTiff;
  for (const FormatEntry& entry : kFormats) {
    if (ext == entry.extension + 1) return entry.format;
  }
  return ImageFormat::kNone;
}

std::string PictureTypeList() {
  std::string list;
  const size_t count = sizeof kFormats / sizeof kFormats[0];
  for (size_t i = 0; i < count; ++i) {
    // Three entries would read ".pgm, .ppm or .png".
    if (i > 0) list += i + 1 == count ? " or " : ", ";
    list += kFormats[i].extension;
  }
  return list;
}

bool FormatFitsFrame(const FrameImage& image, ImageFormat format, std::string* error) {
  if (image.width <= 0 || image.height <= 0) {
    *error = "the frame is empty";
    return false;
  }
  // What passes is grey of 8 or 16 bits and colour of 8 bits; the encoders below rely on it.
  if ((image.channels != 1 && image.channels != 3) || (image.bytesPerSample != 1 && image.bytesPerSample != 2) ||
      (image.channels == 3 && image.bytesPerSample == 2)) {
    *error = "unsupported frame layout: " + std::to_string(image.channels) + " channels of " +
             std::to_string(8 * image.bytesPerSample) + " bits";
    return false;
  }
  // The library counts in int; the largest file is the 16-bit PPM of a grey frame.
  const long double largest = static_cast<long double>(image.width) * image.height * 3 * 2 + 1024;
  // Computed in floating point so the test itself cannot overflow. The limit is the same for every
  // format: 18000 x 18000 comes to about 1.94 billion and passes, 20000 x 20000 to 2.4 billion and
  // does not.
  if (largest > INT_MAX) {
    *error = "the frame is too large for a picture file";
    return false;
  }
  if (format == ImageFormat::kPgm && image.channels != 1) {
    *error = "a colour frame cannot be saved as .pgm: use .ppm, .png or .bmp";
    return false;
  }
  if (format == ImageFormat::kNone) {
    *error = "unknown picture type; use " + PictureTypeList();
    return false;
  }
  return true;
}

bool EncodeImage(const FrameImage& image, ImageFormat format, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  error->clear();
  if (image.pixels == nullptr) {
    *error = "the frame is empty";
    return false;
  }
  if (!FormatFitsFrame(image, format, error)) return false;
  switch (format) {
    case ImageFormat::kPgm:
      EncodePnm(image, false, bytes);
      return true;
    case ImageFormat::kPpm:
      EncodePnm(image, true, bytes);
      return true;
    case ImageFormat::kTiff:
      EncodeTiff(image, bytes);
      return true;
    case ImageFormat::kPng:
      // A 16-bit frame is grey by now, since 16-bit colour was refused above, and this encoder
      // keeps both bytes of each sample. 8-bit PNG goes on to the library with BMP.
      if (image.bytesPerSample == 2) {
        EncodePngGrey16(image.pixels, image.width, image.height, bytes);
        if (bytes->empty()) *error = "the PNG encoder failed";
        return !bytes->empty();
      }
      [[fallthrough]];
    case ImageFormat::kBmp:
      if (!EncodeWithLibrary(image, format, bytes)) {
        // Drops whatever the encoder had appended before it failed.
        bytes->clear();
        *error = "the image encoder failed";
        return false;
      }
      return true;
    case ImageFormat::kNone:
      break;
  }
  *error = "unknown picture type; use " + PictureTypeList();
  return false;
}

bool WriteImageFile(const std::string& path, const FrameImage& image, std::string* error) {
  std::vector<uint8_t> bytes;
  // Encoding is complete before the file is touched, so a frame that cannot be encoded writes
  // nothing.
  if (!EncodeImage(image, ImageFormatFromPath(path), &bytes, error)) return false;
  return WriteFileWhole(path, bytes, error);
}

// Needs no pixels, so a target can be refused before the first frame is grabbed.
bool CheckImageTarget(const std::string& path, const FrameImage& layout, std::string* error) {
  error->clear();
  if (!FormatFitsFrame(layout, ImageFormatFromPath(path), error)) return false;
  return CheckTargetFile(path, error);
}
