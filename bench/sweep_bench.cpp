// The frame read's kernels across frame sizes from well inside the cache to well beyond it,
// either side of the size where they turn from cached to streaming stores.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "acquisition/pixel_kernels.h"
#include "bench_buffers.h"
#include "bench_sections.h"
#include "bench_timing.h"

namespace {

constexpr double kSmallestOutput = 0.1e6;
constexpr double kLargestOutput = 40e6;
constexpr int kSteps = 20;
constexpr int kWidth = 1024;

// Frames of kSteps + 1 output sizes in even ratios from the smallest to the largest.
FrameFormat SweepFormat(int step, int bytesPerPixel) {
  const double output =
      kSmallestOutput * std::pow(kLargestOutput / kSmallestOutput, double(step) / kSteps);
  const double pixels = output / (bytesPerPixel <= 2 ? bytesPerPixel : 3);
  return {kWidth, static_cast<int>(std::lround(pixels / kWidth)), bytesPerPixel};
}

void BenchSize(const FrameFormat& format) {
  const SourceFrame source(format);
  const uint8_t* const src = source.data();
  const size_t outBytes = source.outputBytes;
  std::vector<uint8_t> dst(outBytes);
  uint8_t* const out = dst.data();
  const std::vector<Candidate> candidates = {
      {"memcpy", [=] { std::memcpy(out, src, outBytes); }}, FrameReadKernel(format, out, src)};
  const std::vector<double> seconds = MedianSecondsPerCall(candidates, 7, 0.02);
  const double ratio = seconds[1] > 0 ? seconds[0] / seconds[1] : 0.0;
  const bool streaming =
      StoresFor(source.bytesPerPixel * source.pixels, outBytes) == StoreKind::Streaming;
  std::printf("  %6.2f MB out  %-9s memcpy %6.2f GB/s  auto %6.2f GB/s\n", outBytes / 1e6,
              streaming ? "streaming" : "cached", GigabytesPerSecond(outBytes, seconds[0]),
              GigabytesPerSecond(outBytes, seconds[1]));
  PrintFigure("auto", format.width, format.height, format.bytesPerPixel, "vector", ratio);
}

}  // namespace

void RunSweepBench() {
  const size_t cache = LastLevelCacheBytes();
  std::printf("Frame sizes across the streaming threshold: last-level cache %.1f MB; streaming "
              "stores once source and output exceed %.1f MB\n(ratio: auto GB/s over memcpy GB/s "
              "of the same output bytes, destination a std::vector)\n",
              cache / 1e6, StreamingThresholdBytes(cache) / 1e6);
  for (int bpp = 1; bpp <= 4; ++bpp) {
    std::printf(" %d byte(s) per pixel\n", bpp);
    for (int step = 0; step <= kSteps; ++step) BenchSize(SweepFormat(step, bpp));
  }
}
