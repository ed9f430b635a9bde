// Pixel kernels behind the frame read: the plain block copy and the colour path that writes
// three-byte pixels with the first and third byte exchanged. Portable C++; the SIMD variants and
// the cache size that decides between cached and streaming stores are read from CPUID once, when
// the library is loaded, and every variant gives the same bytes as the scalar loop.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies `bytes` bytes from `src` to `dst` (the frames of one and two bytes per pixel).
void CopyFrameBytes(uint8_t* dst, const uint8_t* src, size_t bytes);

// For each pixel p: dst[3p] = src[p*bpp + 2], dst[3p+1] = src[p*bpp + 1],
// dst[3p+2] = src[p*bpp]. Writes exactly 3 * pixels bytes; `bytesPerPixel` is 3 or more.
// `src` and `dst` may have any alignment and must not overlap.
void ExchangeToRgb(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel);

enum class KernelLevel { Scalar, Ssse3, Avx2 };

// Cached stores keep the output in the cache for the host; streaming stores bypass it, so a
// frame that outgrows the cache does not evict its own source on the way.
enum class StoreKind { Cached, Streaming };

// Whether this CPU (and this build) can run the kernels of `level`.
bool KernelLevelSupported(KernelLevel level);

// The level `ExchangeToRgb` uses: the best supported one, read when the library is loaded.
KernelLevel SelectedKernelLevel();

// The size of the largest data cache the CPU reports, or a typical size when it reports none.
size_t LastLevelCacheBytes();

// The stores the kernels use for a frame of `pixels` of `bytesPerPixel` (1 and 2: the block
// copy; 3 or more: the colour path): streaming once its source and output together exceed
// StreamingThresholdBytes: half the cache, or three eighths for four or more bytes per pixel.
size_t StreamingThresholdBytes(size_t bytesPerPixel, size_t cacheBytes = LastLevelCacheBytes());
StoreKind StoresFor(size_t bytesPerPixel, size_t pixels,
                    size_t cacheBytes = LastLevelCacheBytes());

// Whether the colour path of `level` with `stores` goes through a frame of `bytesPerPixel` from
// its last pixel to its first for these two addresses (only their distance within a page
// counts). A copy cut into pieces takes the pieces in the same direction, so that the whole
// stays one stream for the hardware prefetchers.
bool ExchangeRunsBackward(KernelLevel level, StoreKind stores, const uint8_t* dst,
                          const uint8_t* src, size_t bytesPerPixel);

// One given level and store kind, for tests and the benchmark. The caller checks
// KernelLevelSupported first; an unsupported level is not run.
void ExchangeToRgbAt(KernelLevel level, StoreKind stores, uint8_t* dst, const uint8_t* src,
                     size_t pixels, size_t bytesPerPixel);
void CopyFrameBytesWith(StoreKind stores, uint8_t* dst, const uint8_t* src, size_t bytes);
