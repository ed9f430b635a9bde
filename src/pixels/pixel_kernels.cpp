// The dispatcher, the scalar colour path and the block copy.
#include "pixels/pixel_kernels.h"

#include <cstring>

#include "pixels/pixel_kernels_levels.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VQ_SSE2 1
#include <emmintrin.h>
#endif

// Each output byte lies `ahead` = (dst - src) mod 4096 bytes of page offset past its input byte.
// Going forward, the loads reach the page offset of a store `ahead` bytes after it was made:
// too soon when that is less than a store queue holds (the loads wait on the stores, as the
// benchmark's `offsets` section shows). Going backward they reach it 4096 - ahead bytes later.
// Half a page splits the two for most loops. The AVX2 loop of eight-pixel blocks with cached
// stores is the slower backward at every distance on frames inside one core's L2 cache, so it
// turns only where forward is slower still: loads a few hundred bytes behind the stores' page
// offsets (beyond the L2 cache the direction makes no difference to it). Four-byte pixels are
// always done forward: their distance shrinks by a byte a pixel, so a near page offset passes
// within a few groups, while runs of alternating direction cost far more than the few slow
// groups.
bool ExchangeBackward(const uint8_t* dst, const uint8_t* src, size_t within) {
  const uintptr_t distance = reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src);
  const uintptr_t ahead = distance % 4096;
  return ahead != 0 && ahead <= within;
}

void ExchangeToRgbScalar(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel) {
  for (size_t p = 0; p < pixels; ++p) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst += 3;
    src += bytesPerPixel;
  }
}

// While source and output stay in the cache, cached stores are faster and leave the picture in
// the cache for the host; once they evict each other, streaming stores move a third less
// through memory: no read of the destination before it is written. Each switch sits where the
// two kinds of store cross in vorquill-bench's sweep (its `cached` and `streaming` figures; the
// table in docs/performance.md, "Either side of the streaming threshold"): around half the
// last-level cache of source and output together for block copies and 3 -> 3, around three
// eighths for 4 -> 3, whose source is a third larger than its output. The load of other
// processes on a shared cache moves the crossing from run to run.
size_t StreamingThresholdBytes(size_t bytesPerPixel, size_t cacheBytes) {
  return bytesPerPixel >= 4 ? cacheBytes / 8 * 3 : cacheBytes / 2;
}

StoreKind StoresFor(size_t bytesPerPixel, size_t pixels, size_t cacheBytes) {
  const size_t bytes = (bytesPerPixel + (bytesPerPixel <= 2 ? bytesPerPixel : 3)) * pixels;
  return bytes > StreamingThresholdBytes(bytesPerPixel, cacheBytes) ? StoreKind::Streaming
                                                                    : StoreKind::Cached;
}

namespace {

#if VQ_SSE2
// SSE2 is the baseline of the build, so this copy needs no level of its own.
void StreamCopy(uint8_t* dst, const uint8_t* src, size_t bytes) {
  const size_t head = (16 - reinterpret_cast<uintptr_t>(dst) % 16) % 16;
  if (bytes < head + 64) return static_cast<void>(std::memcpy(dst, src, bytes));
  std::memcpy(dst, src, head);
  size_t i = head;
  for (; i + 64 <= bytes; i += 64) {
    // Integer arithmetic: the address may lie outside the source, where a prefetch is harmless.
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(src + i) + kPrefetchAhead;
    _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
  }
  _mm_sfence();
  std::memcpy(dst + i, src + i, bytes - i);
}
#endif

}  // namespace

void CopyFrameBytesWith(StoreKind stores, uint8_t* dst, const uint8_t* src, size_t bytes) {
  if (bytes == 0) return;
#if VQ_SSE2
  if (stores == StoreKind::Streaming) return StreamCopy(dst, src, bytes);
#endif
  std::memcpy(dst, src, bytes);
}

void CopyFrameBytes(uint8_t* dst, const uint8_t* src, size_t bytes) {
  CopyFrameBytesWith(StoresFor(1, bytes), dst, src, bytes);
}

bool ExchangeRunsBackward(KernelLevel level, StoreKind stores, const uint8_t* dst,
                          const uint8_t* src, size_t bytesPerPixel) {
  const size_t within = level == KernelLevel::Avx2 && stores == StoreKind::Cached
                            ? kCachedEightsBackwardWithin
                            : kBackwardWithin;
  return bytesPerPixel == 3 && level != KernelLevel::Scalar && KernelLevelSupported(level) &&
         ExchangeBackward(dst, src, within);
}

void ExchangeToRgbAt(KernelLevel level, StoreKind stores, uint8_t* dst, const uint8_t* src,
                     size_t pixels, size_t bytesPerPixel) {
  if (!KernelLevelSupported(level)) return;
  if (bytesPerPixel == 3 || bytesPerPixel == 4) {
    if (level == KernelLevel::Avx2) {
      return ExchangeToRgbAvx2(stores, dst, src, pixels, bytesPerPixel);
    }
    if (level == KernelLevel::Ssse3) {
      return ExchangeToRgbSsse3(stores, dst, src, pixels, bytesPerPixel);
    }
  }
  ExchangeToRgbScalar(dst, src, pixels, bytesPerPixel);
}

void ExchangeToRgb(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel) {
  const StoreKind stores = StoresFor(bytesPerPixel, pixels);
  ExchangeToRgbAt(SelectedKernelLevel(), stores, dst, src, pixels, bytesPerPixel);
}
