// AVX2 colour paths. Built with -mavx2: keep standard library headers out of this file, so no
// inline function compiled for AVX2 can be shared with code that runs on any CPU. The loops hold
// few enough values for the eight registers of 32-bit code: not every 32-bit compiler aligns its
// stack to 32 bytes for a spilled 256-bit value.
#include "pixels/pixel_kernels_levels.h"

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#include <immintrin.h>

namespace {

struct Bytes32 {
  alignas(32) uint8_t b[32];
};

struct Dwords8 {
  alignas(32) int32_t d[8];
};

// As in the SSSE3 file, for 32-byte chunks.
constexpr Bytes32 PixelByteMask(int pixelByte) {
  Bytes32 m{};
  for (int i = 0; i < 32; ++i) m.b[i] = i % 3 == pixelByte ? 0xFF : 0x00;
  return m;
}

// Within each 128-bit lane: four 4-byte pixels become 12 bytes, exchanged, in dwords 0 to 2.
constexpr Bytes32 PackLane() {
  Bytes32 m{};
  for (int i = 0; i < 32; ++i) {
    const int o = i % 16;
    m.b[i] = o < 12 ? static_cast<uint8_t>(4 * (o / 3) + 2 - o % 3) : 0x80;
  }
  return m;
}

// The bytes of a chunk that are byte 0, 1 or 2 of their pixel when the chunk starts a pixel.
// Chunks at offsets 32 and 64 of a pixel-aligned group start 2 and 1 bytes into a pixel, and
// their masks are these rotated: three masks in all, kept in registers so that the load ports
// are left to the pixels (faster on cached frames in `vorquill-bench kernels`).
constexpr Bytes32 kPixelByte[3] = {PixelByteMask(0), PixelByteMask(1), PixelByteMask(2)};

constexpr Bytes32 kPackLane = PackLane();

// After PackLane an input vector holds its six packed dwords at 0, 1, 2, 4, 5, 6. These place
// them where the three output vectors of a 32-pixel group want them; -1 marks a dword that the
// blend takes from the other vector.
constexpr Dwords8 kPlace0 = {{0, 1, 2, 4, 5, 6, -1, -1}};  // out0 dwords 0-5
constexpr Dwords8 kPlace1 = {{2, 4, 5, 6, -1, -1, 0, 1}};  // out1 dwords 0-3, out0 dwords 6-7
constexpr Dwords8 kPlace2 = {{5, 6, -1, -1, 0, 1, 2, 4}};  // out2 dwords 0-1, out1 dwords 4-7
constexpr Dwords8 kPlace3 = {{-1, -1, 0, 1, 2, 4, 5, 6}};  // out2 dwords 2-7

template <typename T>
inline __m256i Load(const T& m) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(&m)); }
inline __m256i LoadU(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

template <bool Stream>
inline void Store(uint8_t* p, __m256i v) {
  if constexpr (Stream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
  } else {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
  }
}

inline size_t PixelsToAlign(const uint8_t* dst) {
  size_t n = 0;
  while ((reinterpret_cast<uintptr_t>(dst + 3 * n) & 31) != 0) ++n;
  return n;
}

// With stores that bypass the cache the hardware prefetcher alone falls behind on the source
// (slower without the prefetch on frames far larger than the cache, in the sweep).
template <bool Backward>
inline void Prefetch(const uint8_t* s) {
  // Integer arithmetic: the address may lie outside the source, where a prefetch is harmless.
  const uintptr_t ahead = Backward ? reinterpret_cast<uintptr_t>(s) - kPrefetchAhead
                                   : reinterpret_cast<uintptr_t>(s) + kPrefetchAhead;
  _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(ahead + 64), _MM_HINT_T0);
}

// Three bytes per pixel with streaming stores, as in the SSSE3 file. Groups of 32 pixels from
// pixel `first` on; the first group's output is 32-byte aligned.
template <bool Backward>
void StreamGroups3(uint8_t* dst, const uint8_t* src, size_t first, size_t groups) {
  const __m256i m0 = Load(kPixelByte[0]), m1 = Load(kPixelByte[1]), m2 = Load(kPixelByte[2]);
  for (size_t i = 0; i < groups; ++i) {
    const size_t p = first + 32 * (Backward ? groups - 1 - i : i);
    const uint8_t* s = src + 3 * p;
    uint8_t* d = dst + 3 * p;
    Prefetch<Backward>(s);
    // Backward, the vectors of a group go from last to first too: the first vector's store
    // would share page offsets with the next vector's loads.
    for (int k = 0; k < 3; ++k) {
      const int j = Backward ? 2 - k : k;
      // Vector j starts at byte 32j mod 3 of a pixel: 0, 2, 1.
      const __m256i firstBytes = j == 0 ? m0 : j == 1 ? m1 : m2;
      const __m256i middleBytes = j == 0 ? m1 : j == 1 ? m2 : m0;
      const __m256i lastBytes = j == 0 ? m2 : j == 1 ? m0 : m1;
      const __m256i next = _mm256_and_si256(LoadU(s + 32 * j + 2), firstBytes);
      const __m256i same = _mm256_and_si256(LoadU(s + 32 * j), middleBytes);
      const __m256i prev = _mm256_and_si256(LoadU(s + 32 * j - 2), lastBytes);
      Store<true>(d + 32 * j, _mm256_or_si256(_mm256_or_si256(next, same), prev));
    }
  }
}

template <bool Stream>
void Groups4(uint8_t* dst, const uint8_t* src, size_t first, size_t groups) {
  for (size_t i = 0; i < groups; ++i) {
    const uint8_t* s = src + 4 * (first + 32 * i);
    uint8_t* d = dst + 3 * (first + 32 * i);
    if constexpr (Stream) Prefetch<false>(s);
    const __m256i v0 = _mm256_permutevar8x32_epi32(
        _mm256_shuffle_epi8(LoadU(s), Load(kPackLane)), Load(kPlace0));
    const __m256i v1 = _mm256_permutevar8x32_epi32(
        _mm256_shuffle_epi8(LoadU(s + 32), Load(kPackLane)), Load(kPlace1));
    Store<Stream>(d, _mm256_blend_epi32(v0, v1, 0xC0));
    const __m256i v2 = _mm256_permutevar8x32_epi32(
        _mm256_shuffle_epi8(LoadU(s + 64), Load(kPackLane)), Load(kPlace2));
    Store<Stream>(d + 32, _mm256_blend_epi32(v1, v2, 0xF0));
    const __m256i v3 = _mm256_permutevar8x32_epi32(
        _mm256_shuffle_epi8(LoadU(s + 96), Load(kPackLane)), Load(kPlace3));
    Store<Stream>(d + 64, _mm256_blend_epi32(v2, v3, 0xFC));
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
  return bytesPerPixel == 3 && head == 0 ? 32 : head;
}

size_t GroupCount(size_t pixels, size_t head, size_t bytesPerPixel) {
  const size_t after = bytesPerPixel == 3 ? 1 : 0;
  return pixels < head + after ? 0 : (pixels - head - after) / 32;
}

// Three-byte pixels with cached stores at any alignment, eight pixels (24 bytes) a block: one
// unaligned load, one in-lane shuffle that packs four pixels in each lane, one cross-lane move
// that joins the two, and one unaligned 32-byte store, the stores overlapping by 8 bytes. A
// pixel does not fit a 16-byte lane, so wider blocks would need two loads (faster than
// five-pixel 16-byte blocks on frames in the L2 cache, the same beyond it: the kernels'
// `ssse3` and `avx2` figures).
// The load starts 4 bytes before the block: lane 0 holds block bytes -4 to 11, pixels 0 to 3
// at 4 to 15; lane 1 block bytes 12 to 27, pixels 4 to 7 at 0 to 11.
constexpr Bytes32 PackEightLanes() {
  Bytes32 m{};
  for (int i = 0; i < 32; ++i) {
    const int o = i % 16;
    const int source = 3 * (o / 3) + 2 - o % 3 + (i < 16 ? 4 : 0);
    m.b[i] = o < 12 ? static_cast<uint8_t>(source) : 0x80;
  }
  return m;
}
constexpr Bytes32 kPackEight = PackEightLanes();
// Forward the 24 bytes go first and the 8 spare bytes are the next block's; backward they go
// last and the spare bytes are the block before's.
constexpr Dwords8 kJoinForward = {{0, 1, 2, 4, 5, 6, 7, 7}};
constexpr Dwords8 kJoinBackward = {{0, 0, 0, 1, 2, 4, 5, 6}};
constexpr size_t kEightsPixels = 32;  // four blocks a loop

inline __m256i EightPixels(const uint8_t* s, __m256i pack, __m256i join) {
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(LoadU(s - 4), pack), join);
}

inline void StoreU(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Blocks from pixel 2 on (the first load reaches 4 bytes back) while the last store's spare
// bytes stay in the frame; returns the pixels done.
size_t EightsForward(uint8_t* dst, const uint8_t* src, size_t pixels) {
  const __m256i pack = Load(kPackEight), join = Load(kJoinForward);
  constexpr size_t kFirst = 2;
  if (pixels < kFirst) return 0;
  ExchangeToRgbScalar(dst, src, kFirst, 3);
  size_t p = kFirst;
  const uint8_t* s = src + 3 * p;
  uint8_t* d = dst + 3 * p;
  for (; p + kEightsPixels + 3 <= pixels; p += kEightsPixels, s += 96, d += 96) {
    const __m256i a = EightPixels(s, pack, join), b = EightPixels(s + 24, pack, join);
    const __m256i c = EightPixels(s + 48, pack, join), e = EightPixels(s + 72, pack, join);
    StoreU(d, a);
    StoreU(d + 24, b);
    StoreU(d + 48, c);
    StoreU(d + 72, e);
  }
  return p;
}

// Blocks from pixel 3 on (the first store reaches 8 bytes back), from the last to the first;
// the pixels after them first, pixels 0 to 2 last. The last load reaches 4 bytes past the
// blocks, so two pixels stay after them.
void EightsBackward(uint8_t* dst, const uint8_t* src, size_t pixels) {
  constexpr size_t kFirst = 3;
  const size_t loops =
      pixels < kFirst + kEightsPixels + 2 ? 0 : (pixels - kFirst - 2) / kEightsPixels;
  if (loops == 0) return ExchangeToRgbScalar(dst, src, pixels, 3);
  const size_t end = kFirst + kEightsPixels * loops;
  ExchangeToRgbScalar(dst + 3 * end, src + 3 * end, pixels - end, 3);
  const __m256i pack = Load(kPackEight), join = Load(kJoinBackward);
  const uint8_t* s = src + 3 * end;
  uint8_t* d = dst + 3 * end;
  for (size_t i = 0; i < loops; ++i) {
    s -= 96;
    d -= 96;
    const __m256i a = EightPixels(s, pack, join), b = EightPixels(s + 24, pack, join);
    const __m256i c = EightPixels(s + 48, pack, join), e = EightPixels(s + 72, pack, join);
    StoreU(d + 64, e);
    StoreU(d + 40, c);
    StoreU(d + 16, b);
    StoreU(d - 8, a);
  }
  ExchangeToRgbScalar(dst, src, kFirst, 3);
}

void CachedEights(uint8_t* dst, const uint8_t* src, size_t pixels) {
  if (ExchangeBackward(dst, src, kCachedEightsBackwardWithin)) {
    EightsBackward(dst, src, pixels);
  } else {
    const size_t done = EightsForward(dst, src, pixels);
    ExchangeToRgbScalar(dst + 3 * done, src + 3 * done, pixels - done, 3);
  }
  _mm256_zeroupper();
}

}  // namespace

void ExchangeToRgbAvx2(StoreKind stores, uint8_t* dst, const uint8_t* src, size_t pixels,
                       size_t bytesPerPixel) {
  const bool stream = stores == StoreKind::Streaming;
  if (bytesPerPixel == 3 && !stream) return CachedEights(dst, src, pixels);
  const size_t head = HeadPixels(dst, bytesPerPixel);
  const size_t groups = GroupCount(pixels, head, bytesPerPixel);
  if (groups == 0) return ExchangeToRgbScalar(dst, src, pixels, bytesPerPixel);
  ExchangeToRgbScalar(dst, src, head, bytesPerPixel);
  if (stream) {
    StreamGroups(dst, src, bytesPerPixel, head, groups);
  } else {
    Groups4<false>(dst, src, head, groups);
  }
  // Leave the upper halves clean before any SSE code runs again.
  _mm256_zeroupper();
  const size_t done = head + 32 * groups;
  ExchangeToRgbScalar(dst + 3 * done, src + bytesPerPixel * done, pixels - done, bytesPerPixel);
}

#else

void ExchangeToRgbAvx2(StoreKind, uint8_t* dst, const uint8_t* src, size_t pixels,
                       size_t bytesPerPixel) {
  ExchangeToRgbScalar(dst, src, pixels, bytesPerPixel);
}

#endif
