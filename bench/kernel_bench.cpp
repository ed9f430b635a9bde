// The pixel kernels alone against memcpy of the same output bytes, at the frame sizes the
// driver meets: the source a page-aligned frame as the driver's, the destination a host's
// std::vector.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "acquisition/pixel_kernels.h"
#include "bench_buffers.h"
#include "bench_sections.h"
#include "bench_timing.h"

namespace {

const char* LevelName(KernelLevel level) {
  switch (level) {
    case KernelLevel::Scalar: return "scalar";
    case KernelLevel::Ssse3: return "ssse3";
    case KernelLevel::Avx2: return "avx2";
  }
  return "?";
}

void BenchFrame(const FrameFormat& format) {
  const size_t pixels = static_cast<size_t>(format.width) * format.height;
  const size_t bpp = static_cast<size_t>(format.bytesPerPixel);
  const size_t outBytes = (bpp <= 2 ? bpp : 3) * pixels;
  const PageBuffer source(bpp * pixels);
  uint8_t* const src = source.data();
  for (size_t i = 0; i < bpp * pixels; ++i) src[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  std::vector<uint8_t> dst(outBytes);

  std::printf("  %dx%d, %d byte(s) per pixel, %zu output bytes\n", format.width, format.height,
              format.bytesPerPixel, outBytes);
  std::printf("    source at %zu mod 4096 (VirtualAlloc), destination at %zu mod 4096 "
              "(std::vector)\n", PageOffset(src), PageOffset(dst.data()));
  std::vector<Candidate> candidates;
  candidates.push_back({"memcpy", [&] { std::memcpy(dst.data(), src, outBytes); }});
  if (bpp <= 2) {
    candidates.push_back(
        {"CopyFrameBytes", [&] { CopyFrameBytes(dst.data(), src, outBytes); }});
  } else {
    candidates.push_back({std::string("ExchangeToRgb (") + LevelName(SelectedKernelLevel()) + ")",
                          [&] { ExchangeToRgb(dst.data(), src, pixels, bpp); }});
    for (KernelLevel level : {KernelLevel::Scalar, KernelLevel::Ssse3, KernelLevel::Avx2}) {
      if (!KernelLevelSupported(level)) {
        std::printf("    %-22s not supported by this CPU\n", LevelName(level));
        continue;
      }
      candidates.push_back({LevelName(level), [&, level] {
                              ExchangeToRgbAt(level, dst.data(), src, pixels, bpp);
                            }});
    }
  }
  PrintRates(candidates, MedianSecondsPerCall(candidates), outBytes);
}

}  // namespace

void RunKernelBench() {
  std::printf("Pixel kernels alone (ratio: kernel GB/s over memcpy GB/s of the same output bytes)\n");
  for (const FrameFormat& format : kBenchFormats) BenchFrame(format);
}
