// The per-level colour paths behind ExchangeToRgb, and the CPUID decoding behind the choice of
// stores; each SIMD file is built for its own instruction set and is only called when the CPU
// has it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/pixel_kernels.h"

// How far ahead of the loads the streaming loops prefetch the source.
inline constexpr size_t kPrefetchAhead = 1024;

// The cache assumed when CPUID describes none, and the most any description is taken for.
inline constexpr size_t kTypicalCacheBytes = size_t{8} << 20;
inline constexpr size_t kMaxCacheBytes = size_t{1} << 30;

// One cache as a deterministic cache parameters leaf of CPUID describes it (leaf 4 on Intel,
// 0x8000001D on AMD, subleaf by subleaf): its level and size. Bytes 0 for an instruction cache
// or for the end of the list.
struct CacheDescription {
  unsigned level = 0;
  size_t bytes = 0;
};
CacheDescription DescribeCache(unsigned eax, unsigned ebx, unsigned ecx);

// The last-level cache from AMD's older cache size leaf 0x80000006: the L3 from EDX, or when
// there is none the L2 from ECX; 0 when neither is given.
size_t CacheBytesFromSizeLeaf(unsigned ecx, unsigned edx);

// A store slows every later load from its page offset (the low 12 address bits) while it is
// still in flight. Whether the three-byte path should run from the end of the frame to its
// start, so that its loads never come upon the page offsets of stores just made: when the
// output lies 1 to `within` bytes of page offset past the source. Half a page for most loops,
// less for the AVX2 loop of eight-pixel blocks with cached stores (pixel_kernels.cpp).
inline constexpr size_t kBackwardWithin = 2048;
inline constexpr size_t kCachedEightsBackwardWithin = 767;
bool ExchangeBackward(const uint8_t* dst, const uint8_t* src, size_t within = kBackwardWithin);

void ExchangeToRgbScalar(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel);

// bytesPerPixel is 3 or 4.
void ExchangeToRgbSsse3(StoreKind stores, uint8_t* dst, const uint8_t* src, size_t pixels,
                        size_t bytesPerPixel);
void ExchangeToRgbAvx2(StoreKind stores, uint8_t* dst, const uint8_t* src, size_t pixels,
                       size_t bytesPerPixel);
