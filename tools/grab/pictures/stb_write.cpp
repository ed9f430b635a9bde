// The one translation unit that holds the image-writing library's code.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "pictures/stb_write.h"

namespace {
// The library's settings are constants until here; set once, before any thread encodes.
const bool kPngSettingsSet = (stbi_write_png_compression_level = kPngLevel, stbi_write_force_png_filter = kPngFilter,
                              true);
}  // namespace
