// The colour paths at every kind of distance between source and destination within a page:
// a load from the same page offset as a store made a moment before waits for that store, so a
// kernel can be fast at one relative offset and slow at another.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pixels/pixel_kernels.h"
#include "bench_buffers.h"
#include "bench_sections.h"
#include "bench_timing.h"

namespace {

// Destination page offsets: aligned, just above the source's (a host heap block), mid-page,
// and just below it.
constexpr size_t kDestinationOffsets[] = {0, 8, 32, 64, 256, 1024, 2048, 3072, 4032, 4064, 4088};

void BenchOffsets(const FrameFormat& format) {
  const size_t pixels = static_cast<size_t>(format.width) * format.height;
  const size_t bpp = static_cast<size_t>(format.bytesPerPixel);
  const size_t outBytes = 3 * pixels;
  const PageBuffer source(bpp * pixels);
  uint8_t* const src = source.data();
  FillPattern(src, bpp * pixels);
  const PageBuffer destination(outBytes + 4096);
  std::printf("  %dx%d, %d bytes per pixel, source at 0 mod 4096\n", format.width, format.height,
              format.bytesPerPixel);
  for (size_t offset : kDestinationOffsets) {
    uint8_t* const dst = destination.data() + offset;
    std::printf("   destination at %zu mod 4096\n", offset);
    std::vector<Candidate> candidates;
    candidates.push_back({"memcpy", [&] { std::memcpy(dst, src, outBytes); }});
    const StoreKind stores = StoresFor(bpp, pixels);
    for (KernelLevel level : {KernelLevel::Ssse3, KernelLevel::Avx2}) {
      if (!KernelLevelSupported(level)) continue;
      candidates.push_back({KernelLevelName(level), [&, level, stores] {
                              ExchangeToRgbAt(level, stores, dst, src, pixels, bpp);
                            }});
    }
    PrintRates(candidates, MedianSecondsPerCall(candidates, 7), outBytes);
  }
}

}  // namespace

void RunOffsetBench() {
  std::printf("Colour paths by destination page offset (ratio: over memcpy of the same bytes)\n");
  for (const FrameFormat& format : kBenchFormats) {
    if (format.bytesPerPixel == 3 || (format.bytesPerPixel == 4 && format.width == 2048)) {
      BenchOffsets(format);
    }
  }
}
