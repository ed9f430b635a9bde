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
// too soon when that is less than a store queue holds (measured: up to a seventh slower at 8 to
// 64 bytes). Going backward they reach it 4096 - ahead bytes later. Half a page splits the two.
// Four-byte pixels are always done forward: their distance shrinks by a byte a pixel, so a near
// page offset passes within a few groups; runs of alternating direction measured half as fast.
bool ExchangeBackward(const uint8_t* dst, const uint8_t* src) {
  const uintptr_t distance = reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src);
  const uintptr_t ahead = distance % 4096;
  return ahead != 0 && ahead <= 2048;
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

// While source and output stay in the cache, cached stores are faster (a grey frame of
// 0.45 MB copied at half of memcpy's speed with streaming stores); once they evict each other,
// streaming stores move a third less through memory: no read of the destination before it is
// written. Each switch sits where the two crossed in the sweep of vorquill-bench (its `cached`
// and `streaming` lines; AMD EPYC, 1 MiB of L2 per core, 32 MiB of L3 shared with other
// processes, whose load moved the crossing from run to run).
// - Block copies and 3 -> 3 crossed between 6.6 and 8.9 MB of output, 13 to 18 MB of source
//   and output, around half the last-level cache (medians of six runs: at 6.6 MB cached 0.99,
//   1.01, 1.10 for 1, 2, 3 bytes per pixel, streaming 0.93, 0.96, 0.93; at 8.9 MB cached 1.02,
//   1.00, 1.04, streaming 1.07, 1.16, 1.05).
// - 4 -> 3, whose source is a third larger than its output, crossed between 4.9 and 6.6 MB of
//   output, 11.5 to 15.5 MB together, around three eighths of it (13 runs at 6.6 MB: streaming
//   0.67 to 0.99, median 0.92, cached 0.62 to 0.96, median 0.84; seven at 4.9 MB: both 0.90 by
//   median; from 1.1 to 3.6 MB cached 0.83 to 0.98 in five runs, streaming 0.63 to 1.03). The
//   sixteenth used before, set from runs that had streaming ahead from 1.1 MB, left that band
//   under 0.80 in four of those five.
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
