// Pictures of a frame as the driver delivers it: grey with 1 or 2 bytes per sample (16-bit
// samples little-endian), or colour as packed R, G, B bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every picture type the tool writes, listed once: X(enumerator, extension). The list builds the
// enum, the reading of a file's extension and the list of types the messages offer.
#define VQ_PICTURE_FORMATS(X) \
  X(kPng, "png")              \
  X(kBmp, "bmp")              \
  X(kPgm, "pgm")              \
  X(kPpm, "ppm")              \
  X(kTiff, "tif")

#define VQ_FORMAT_ENUMERATOR(name, extension) name,
enum class ImageFormat { kNone, VQ_PICTURE_FORMATS(VQ_FORMAT_ENUMERATOR) };
#undef VQ_FORMAT_ENUMERATOR

// By the file's extension (.tiff as well as .tif for TIFF), in any case; kNone for anything else.
ImageFormat ImageFormatFromPath(std::string_view path);
// ".png, .bmp, .pgm, .ppm or .tif": the types the tool writes, as its messages offer them.
std::string PictureTypeList();

struct FrameImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 1;        // 1 grey, 3 R G B
  int32_t bytesPerSample = 1;  // 1, or 2 (grey only) little-endian
  const uint8_t* pixels = nullptr;  // width x height x channels x bytesPerSample bytes, rows top first
};

// width x height x channels x bytesPerSample.
size_t FrameImageBytes(const FrameImage& image);

// The whole file's bytes. PGM and PPM are binary (P5, P6) with maxval 255, or 65535 with
// big-endian samples for 2 bytes per sample; a grey frame in PPM repeats its sample three times.
// PNG keeps 16 bits; BMP holds 8 bits, so a 16-bit frame goes there as the high byte of each
// sample. TIFF is one uncompressed page holding the frame as delivered (tiff_pages.h). A colour
// frame cannot be PGM. Returns false with a reason in `error`.
bool EncodeImage(const FrameImage& image, ImageFormat format, std::vector<uint8_t>* bytes, std::string* error);

// The checks of EncodeImage that need no pixels: the layout is one a picture can hold and
// `format` can hold it ("a colour frame cannot be saved as .pgm ..."). False with the reason.
bool FormatFitsFrame(const FrameImage& layout, ImageFormat format, std::string* error);

// Encodes by the extension of `path` and writes the file whole (see whole_file.h), checking
// every step.
bool WriteImageFile(const std::string& path, const FrameImage& image, std::string* error);

// Whether a frame laid out as `layout` (its pixels are not looked at) can be saved at `path`:
// the type fits the frame, and the file can be created or overwritten. Known before the first
// grab, so a run never grabs for a picture it cannot write. Leaves an existing file as it was
// and removes the one it had to create. Returns false with a reason in `error`.
bool CheckImageTarget(const std::string& path, const FrameImage& layout, std::string* error);
