// The image-writing library's declarations, with its warnings kept out of our build.
#pragma once

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wcast-qual"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The PNG settings vorquill-grab writes with, set in the library's globals before main. The
// library's defaults (level 8, each line's filter chosen by trying all five) are slow: these
// encode much faster for somewhat larger files on the board's pattern and no larger ones on a
// noisy frame (tools/grab/README.md, "Pictures", has the figures).
inline constexpr int kPngLevel = 1;
inline constexpr int kPngFilter = 1;  // "Sub": each byte less the one to its left

// Defined by the library with external linkage but not declared in its header: the deflate
// step of its PNG writer, which our 16-bit PNG writer reuses. The result is freed with free().
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);
