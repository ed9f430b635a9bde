// Pixel kernels behind the frame read: the plain block copy and the colour path that writes
// three-byte pixels with the first and third byte exchanged. Portable C++; the SIMD variants are
// picked once at run time from CPUID and give the same bytes as the scalar loop.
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

// Whether this CPU (and this build) can run the kernels of `level`.
bool KernelLevelSupported(KernelLevel level);

// The level `ExchangeToRgb` uses: the best supported one, chosen on first use.
KernelLevel SelectedKernelLevel();

// The colour path of one given level, for tests and the benchmark. The caller checks
// KernelLevelSupported first; an unsupported level is not run.
void ExchangeToRgbAt(KernelLevel level, uint8_t* dst, const uint8_t* src, size_t pixels,
                     size_t bytesPerPixel);
