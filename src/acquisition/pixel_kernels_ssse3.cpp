// SSSE3 colour paths. Built with -mssse3: keep standard library headers out of this file, so no
// inline function compiled for SSSE3 can be shared with code that runs on any CPU.
#include "acquisition/pixel_kernels_levels.h"

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#include <immintrin.h>

namespace {

struct Bytes16 {
  alignas(16) uint8_t b[16];
};

// Byte i of a 16-byte chunk that starts `phase` bytes after a pixel boundary is byte
// (phase + i) % 3 of its pixel; this selects the bytes where that equals `pixelByte`.
constexpr Bytes16 PixelByteMask(int phase, int pixelByte) {
  Bytes16 m{};
  for (int i = 0; i < 16; ++i) m.b[i] = (phase + i) % 3 == pixelByte ? 0xFF : 0x00;
  return m;
}

// Output byte o of a 48-byte group of 4-byte pixels comes from input byte 4 * (o / 3) + 2 - o % 3;
// this picks, for output vector `out`, the bytes that lie in input vector `in`.
constexpr Bytes16 Pack4To3(int out, int in) {
  Bytes16 m{};
  for (int i = 0; i < 16; ++i) {
    const int o = 16 * out + i;
    const int source = 4 * (o / 3) + 2 - o % 3;
    m.b[i] = source / 16 == in ? static_cast<uint8_t>(source % 16) : 0x80;
  }
  return m;
}

constexpr Bytes16 kMask[3][3] = {
    {PixelByteMask(0, 0), PixelByteMask(0, 1), PixelByteMask(0, 2)},
    {PixelByteMask(1, 0), PixelByteMask(1, 1), PixelByteMask(1, 2)},
    {PixelByteMask(2, 0), PixelByteMask(2, 1), PixelByteMask(2, 2)}};

constexpr Bytes16 kPack00 = Pack4To3(0, 0), kPack01 = Pack4To3(0, 1);
constexpr Bytes16 kPack11 = Pack4To3(1, 1), kPack12 = Pack4To3(1, 2);
constexpr Bytes16 kPack22 = Pack4To3(2, 2), kPack23 = Pack4To3(2, 3);

inline __m128i Load(const Bytes16& m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m.b)); }
inline __m128i LoadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

template <bool Stream>
inline void Store(uint8_t* p, __m128i v) {
  if constexpr (Stream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  } else {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
  }
}

// Pixels to do one by one until dst + 3 * n is 16-byte aligned (3 is invertible mod 16).
inline size_t PixelsToAlign(const uint8_t* dst) {
  size_t n = 0;
  while ((reinterpret_cast<uintptr_t>(dst + 3 * n) & 15) != 0) ++n;
  return n;
}

// With stores that bypass the cache the hardware prefetcher alone falls behind on the source.
inline void Prefetch(const uint8_t* s) {
  // Integer arithmetic: the address may lie past the source, where a prefetch is harmless.
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(s) + kPrefetchAhead;
  _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
}

// Three bytes per pixel: byte k of the output is input byte k + 2, k or k - 2 as k is the first,
// middle or last byte of its pixel, so each output vector is three overlapping loads, masked.
// The loads reach 2 bytes either side of the group, hence at least one pixel before the loop.
template <bool Stream>
size_t Exchange3(uint8_t* dst, const uint8_t* src, size_t pixels) {
  size_t done = PixelsToAlign(dst);
  if (done == 0) done = 16;
  if (pixels < done + 17) return 0;
  ExchangeToRgbScalar(dst, src, done, 3);
  for (; pixels - done >= 17; done += 16) {
    const uint8_t* s = src + 3 * done;
    uint8_t* d = dst + 3 * done;
    if constexpr (Stream) Prefetch(s);
    for (int j = 0; j < 3; ++j) {
      const __m128i* m = reinterpret_cast<const __m128i*>(kMask[j]);
      const __m128i next = _mm_and_si128(LoadU(s + 16 * j + 2), _mm_load_si128(m + 0));
      const __m128i same = _mm_and_si128(LoadU(s + 16 * j), _mm_load_si128(m + 1));
      const __m128i prev = _mm_and_si128(LoadU(s + 16 * j - 2), _mm_load_si128(m + 2));
      Store<Stream>(d + 16 * j, _mm_or_si128(_mm_or_si128(next, same), prev));
    }
  }
  return done;
}

template <bool Stream>
size_t Exchange4(uint8_t* dst, const uint8_t* src, size_t pixels) {
  size_t done = PixelsToAlign(dst);
  if (pixels < done + 16) return 0;
  ExchangeToRgbScalar(dst, src, done, 4);
  for (; pixels - done >= 16; done += 16) {
    const uint8_t* s = src + 4 * done;
    uint8_t* d = dst + 3 * done;
    if constexpr (Stream) Prefetch(s);
    const __m128i b = LoadU(s + 16);
    const __m128i c = LoadU(s + 32);
    Store<Stream>(d, _mm_or_si128(_mm_shuffle_epi8(LoadU(s), Load(kPack00)),
                                  _mm_shuffle_epi8(b, Load(kPack01))));
    Store<Stream>(d + 16, _mm_or_si128(_mm_shuffle_epi8(b, Load(kPack11)),
                                       _mm_shuffle_epi8(c, Load(kPack12))));
    Store<Stream>(d + 32, _mm_or_si128(_mm_shuffle_epi8(c, Load(kPack22)),
                                       _mm_shuffle_epi8(LoadU(s + 48), Load(kPack23))));
  }
  return done;
}

}  // namespace

void ExchangeToRgbSsse3(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel) {
  const bool stream = 3 * pixels >= kStreamingBytes;
  size_t done = 0;
  if (bytesPerPixel == 3) {
    done = stream ? Exchange3<true>(dst, src, pixels) : Exchange3<false>(dst, src, pixels);
  } else {
    done = stream ? Exchange4<true>(dst, src, pixels) : Exchange4<false>(dst, src, pixels);
  }
  if (stream) _mm_sfence();
  ExchangeToRgbScalar(dst + 3 * done, src + bytesPerPixel * done, pixels - done, bytesPerPixel);
}

#else

void ExchangeToRgbSsse3(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel) {
  ExchangeToRgbScalar(dst, src, pixels, bytesPerPixel);
}

#endif
