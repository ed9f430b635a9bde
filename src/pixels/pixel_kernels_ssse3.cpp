// SSSE3 colour paths. Built with -mssse3: keep standard library headers out of this file, so no
// inline function compiled for SSSE3 can be shared with code that runs on any CPU.
#include "pixels/pixel_kernels_levels.h"

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#include <immintrin.h>

namespace {

struct Bytes16 {
  alignas(16) uint8_t b[16];
};

// Byte i of a 16-byte chunk that starts on a pixel is byte i % 3 of its pixel; this selects the
// bytes where that equals `pixelByte`.
constexpr Bytes16 PixelByteMask(int pixelByte) {
  Bytes16 m{};
  for (int i = 0; i < 16; ++i) m.b[i] = i % 3 == pixelByte ? 0xFF : 0x00;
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

// The bytes of a chunk that are byte 0, 1 or 2 of their pixel when the chunk starts a pixel;
// other chunks use them rotated. Three masks in all, kept in registers so that the load ports
// are left to the pixels.
constexpr Bytes16 kPixelByte[3] = {PixelByteMask(0), PixelByteMask(1), PixelByteMask(2)};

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
template <bool Backward>
inline void Prefetch(const uint8_t* s) {
  // Integer arithmetic: the address may lie outside the source, where a prefetch is harmless.
  const uintptr_t ahead = Backward ? reinterpret_cast<uintptr_t>(s) - kPrefetchAhead
                                   : reinterpret_cast<uintptr_t>(s) + kPrefetchAhead;
  _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
}

// Three bytes per pixel with streaming stores, which must be aligned and whole: byte k of the
// output is input byte k + 2, k or k - 2 as k is the first, middle or last byte of its pixel, so
// each output vector is three overlapping loads, masked. Groups of 16 pixels from pixel `first`
// on; the first group's output is 16-byte aligned.
template <bool Backward>
void StreamGroups3(uint8_t* dst, const uint8_t* src, size_t first, size_t groups) {
  const __m128i m0 = Load(kPixelByte[0]), m1 = Load(kPixelByte[1]), m2 = Load(kPixelByte[2]);
  for (size_t i = 0; i < groups; ++i) {
    const size_t p = first + 16 * (Backward ? groups - 1 - i : i);
    const uint8_t* s = src + 3 * p;
    uint8_t* d = dst + 3 * p;
    Prefetch<Backward>(s);
    // Backward, the vectors of a group go from last to first too: the first vector's store
    // would share page offsets with the next vector's loads.
    for (int k = 0; k < 3; ++k) {
      const int j = Backward ? 2 - k : k;
      // Vector j starts at byte 16j mod 3 of a pixel: 0, 1, 2.
      const __m128i firstBytes = j == 0 ? m0 : j == 1 ? m2 : m1;
      const __m128i middleBytes = j == 0 ? m1 : j == 1 ? m0 : m2;
      const __m128i lastBytes = j == 0 ? m2 : j == 1 ? m1 : m0;
      const __m128i next = _mm_and_si128(LoadU(s + 16 * j + 2), firstBytes);
      const __m128i same = _mm_and_si128(LoadU(s + 16 * j), middleBytes);
      const __m128i prev = _mm_and_si128(LoadU(s + 16 * j - 2), lastBytes);
      Store<true>(d + 16 * j, _mm_or_si128(_mm_or_si128(next, same), prev));
    }
  }
}

template <bool Stream>
void Groups4(uint8_t* dst, const uint8_t* src, size_t first, size_t groups) {
  for (size_t i = 0; i < groups; ++i) {
    const uint8_t* s = src + 4 * (first + 16 * i);
    uint8_t* d = dst + 3 * (first + 16 * i);
    if constexpr (Stream) Prefetch<false>(s);
    const __m128i b = LoadU(s + 16);
    const __m128i c = LoadU(s + 32);
    Store<Stream>(d, _mm_or_si128(_mm_shuffle_epi8(LoadU(s), Load(kPack00)),
                                  _mm_shuffle_epi8(b, Load(kPack01))));
    Store<Stream>(d + 16, _mm_or_si128(_mm_shuffle_epi8(b, Load(kPack11)),
                                       _mm_shuffle_epi8(c, Load(kPack12))));
    Store<Stream>(d + 32, _mm_or_si128(_mm_shuffle_epi8(c, Load(kPack22)),
                                       _mm_shuffle_epi8(LoadU(s + 48), Load(kPack23))));
  }
}

void StreamGroups(uint8_t* dst, const uint8_t* src, size_t bytesPerPixel, size_t first,
                  size_t groups) {
  if (bytesPerPixel == 4) {
    Groups4<true>(dst, src, first, groups);
  } else if (ExchangeBackward(dst, src)) {
    StreamGroups3<true>(dst, src, first, groups);
  } else {
    StreamGroups3<false>(dst, src, first, groups);
  }
  _mm_sfence();
}

// The pixels done one by one before the groups. Three-byte loads reach two bytes either side
// of a group, so then at least one pixel lies before the groups and one after them.
size_t HeadPixels(const uint8_t* dst, size_t bytesPerPixel) {
  const size_t head = PixelsToAlign(dst);
  return bytesPerPixel == 3 && head == 0 ? 16 : head;
}

size_t GroupCount(size_t pixels, size_t head, size_t bytesPerPixel) {
  const size_t after = bytesPerPixel == 3 ? 1 : 0;
  return pixels < head + after ? 0 : (pixels - head - after) / 16;
}

// Five pixels are 15 bytes: one unaligned load, one shuffle and one unaligned 16-byte store
// each, the stores overlapping by a byte. Forward, the extra byte is the next block's first and
// is written again by it; backward it is the block before's last. Four blocks a loop, their
// loads ahead of their stores (a single block a loop ran slower in `vorquill-bench kernels`).
constexpr Bytes16 kFiveForward = {{2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15}};
constexpr Bytes16 kFiveBackward = {{0, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13}};
constexpr size_t kFivesPixels = 20;

inline void StoreU(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// From pixel 0 on, while the last block's extra byte still lies in the frame; returns the pixels
// done.
size_t FivesForward(uint8_t* d, const uint8_t* s, size_t pixels) {
  const __m128i m = Load(kFiveForward);
  size_t p = 0;
  for (; p + kFivesPixels < pixels; p += kFivesPixels, s += 60, d += 60) {
    const __m128i a = LoadU(s), b = LoadU(s + 15), c = LoadU(s + 30), e = LoadU(s + 45);
    StoreU(d, _mm_shuffle_epi8(a, m));
    StoreU(d + 15, _mm_shuffle_epi8(b, m));
    StoreU(d + 30, _mm_shuffle_epi8(c, m));
    StoreU(d + 45, _mm_shuffle_epi8(e, m));
  }
  return p;
}

// Blocks from pixel 1 on, from the last to the first, so that the byte before each is written
// after it; the pixels after the blocks first, pixel 0 last.
void FivesBackward(uint8_t* dst, const uint8_t* src, size_t pixels) {
  const size_t loops = pixels <= kFivesPixels ? 0 : (pixels - 1) / kFivesPixels;
  const size_t end = 1 + kFivesPixels * loops;
  if (loops == 0) return ExchangeToRgbScalar(dst, src, pixels, 3);
  ExchangeToRgbScalar(dst + 3 * end, src + 3 * end, pixels - end, 3);
  const __m128i m = Load(kFiveBackward);
  const uint8_t* s = src + 3 * end - 1;
  uint8_t* d = dst + 3 * end - 1;
  for (size_t i = 0; i < loops; ++i) {
    s -= 60;
    d -= 60;
    const __m128i a = LoadU(s), b = LoadU(s + 15), c = LoadU(s + 30), e = LoadU(s + 45);
    StoreU(d + 45, _mm_shuffle_epi8(e, m));
    StoreU(d + 30, _mm_shuffle_epi8(c, m));
    StoreU(d + 15, _mm_shuffle_epi8(b, m));
    StoreU(d, _mm_shuffle_epi8(a, m));
  }
  ExchangeToRgbScalar(dst, src, 1, 3);
}

// Three-byte pixels with cached stores at any alignment.
void CachedFives(uint8_t* dst, const uint8_t* src, size_t pixels) {
  if (ExchangeBackward(dst, src)) return FivesBackward(dst, src, pixels);
  const size_t done = FivesForward(dst, src, pixels);
  ExchangeToRgbScalar(dst + 3 * done, src + 3 * done, pixels - done, 3);
}

}  // namespace

void ExchangeToRgbSsse3(StoreKind stores, uint8_t* dst, const uint8_t* src, size_t pixels,
                        size_t bytesPerPixel) {
  const bool stream = stores == StoreKind::Streaming;
  if (bytesPerPixel == 3 && !stream) return CachedFives(dst, src, pixels);
  const size_t head = HeadPixels(dst, bytesPerPixel);
  const size_t groups = GroupCount(pixels, head, bytesPerPixel);
  if (groups == 0) return ExchangeToRgbScalar(dst, src, pixels, bytesPerPixel);
  ExchangeToRgbScalar(dst, src, head, bytesPerPixel);
  if (stream) {
    StreamGroups(dst, src, bytesPerPixel, head, groups);
  } else {
    Groups4<false>(dst, src, head, groups);
  }
  const size_t done = head + 16 * groups;
  ExchangeToRgbScalar(dst + 3 * done, src + bytesPerPixel * done, pixels - done, bytesPerPixel);
}

#else

void ExchangeToRgbSsse3(StoreKind, uint8_t* dst, const uint8_t* src, size_t pixels,
                        size_t bytesPerPixel) {
  ExchangeToRgbScalar(dst, src, pixels, bytesPerPixel);
}

#endif
