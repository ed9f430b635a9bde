#include "picture_decode.h"

#include <climits>

#include "picture_header.h"

// The image library, private to this file (static functions), for the formats the board
// reads, from memory only.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
// Decoding runs under the board lock only: a plain global failure reason is safe, and a
// thread_local one would take a TLS slot that outlives an unload.
#define STBI_NO_THREAD_LOCALS
#define STBI_MAX_DIMENSIONS kMaxPictureSide
#include "stb_image_quiet.h"

namespace {

bool FitsInt(size_t size) { return size > 0 && size <= static_cast<size_t>(INT_MAX); }

std::string LibraryReason() {
  const char* why = stbi_failure_reason();
  return why != nullptr ? why : "not a picture";
}

// The library's binary PGM/PPM reader (this version) takes 16-bit samples in the machine's
// byte order where the format has them big-endian, and does not notice a file too short for
// its samples. The byte order is learnt from a one-pixel file when the board is loaded (not in
// a function-local static: its guard would bring in the thread library), so a mended library
// is left alone; the length is checked below.
const uint8_t kOnePixelPgm[] = {'P', '5', ' ', '1', ' ', '1', ' ', '6', '5', '5', '3', '5', '\n', 0x01, 0x02};
const bool g_pnmSamplesSwapped = [] {
  int w = 0, h = 0, channels = 0;
  stbi_us* sample = stbi_load_16_from_memory(kOnePixelPgm, static_cast<int>(sizeof kOnePixelPgm), &w, &h, &channels, 0);
  const bool swapped = sample != nullptr && sample[0] == 0x0201;
  stbi_image_free(sample);
  return swapped;
}();

bool IsBinaryPnm(const uint8_t* data, size_t size) {
  return size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6');
}

}  // namespace

bool ReadPictureSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height, std::string* reason) {
  // Our own reading first: the library sees only files whose header is sound and whose size
  // the board keeps, and that hold their pixels.
  PictureHeader header;
  if (!ReadPictureHeader(data, size, kMaxPictureSide, kMaxPictureBytes, &header, reason)) return false;
  int w = 0, h = 0, channels = 0;
  if (!FitsInt(size) || !stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) {
    *reason = LibraryReason();
    return false;
  }
  if (w != header.width || h != header.height) {
    *reason = "the library reads another size from the header";
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

PictureDecoder::~PictureDecoder() { Release(); }

void PictureDecoder::Release() {
  if (samples_ != nullptr) stbi_image_free(samples_);
  samples_ = nullptr;
  view_ = PictureView{};
}

bool PictureDecoder::Decode(const uint8_t* data, size_t size, std::string* reason) {
  Release();
  int32_t width = 0, height = 0;
  if (!ReadPictureSize(data, size, &width, &height, reason)) return false;
  int w = 0, h = 0, channels = 0;
  stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels);
  const bool wide = stbi_is_16_bit_from_memory(data, static_cast<int>(size)) != 0;
  const int64_t bytes = int64_t{width} * height * channels * (wide ? 2 : 1);
  if (bytes > kMaxPictureBytes) {
    *reason = "it decodes to " + std::to_string(bytes) + " bytes, more than the " + std::to_string(kMaxPictureBytes) +
              " the board keeps";
    return false;
  }
  samples_ = wide ? static_cast<void*>(stbi_load_16_from_memory(data, static_cast<int>(size), &w, &h, &channels, 0))
                  : static_cast<void*>(stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 0));
  if (samples_ == nullptr) {
    *reason = LibraryReason();
    return false;
  }
  if (wide && IsBinaryPnm(data, size) && g_pnmSamplesSwapped) {
    stbi_us* sample = static_cast<stbi_us*>(samples_);
    for (int64_t i = 0; i < bytes / 2; ++i) sample[i] = static_cast<stbi_us>((sample[i] >> 8) | (sample[i] << 8));
  }
  view_ = PictureView{w, h, channels, wide ? 16 : 8, samples_};
  return true;
}
