// The frame read's kernels across frame sizes from well inside the cache to well beyond it,
// either side of the size where they turn from cached to streaming stores.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pixels/pixel_kernels.h"
#include "bench_buffers.h"
#include "bench_sections.h"
#include "bench_timing.h"

namespace {

// Times the same frame output through memcpy, the frame read's own choice of kernel and threads,
// and the single-thread copy with its stores left automatic, forced cached and forced streaming.
// For every pixel size the run walks a geometric series of output sizes, turns each into a frame,
// measures all five candidates together and reports each speed relative to memcpy. Results are
// tied to candidates by list position alone, so the list, the ratios and the printed columns must
// change together.
constexpr double kSmallestOutput = 0.1e6;
constexpr double kLargestOutput = 40e6;
constexpr int kSteps = 20;
constexpr int kWidth = 1024;

// Frames of kSteps + 1 output sizes in even ratios from the smallest to the largest.
FrameFormat SweepFormat(int step, int bytesPerPixel) {
  // Each step multiplies the output by 400^(1/20), about 1.35, so step 10 lands on 0.1e6 * 20 = 2
  // MB.
  const double output =
      kSmallestOutput * std::pow(kLargestOutput / kSmallestOutput, double(step) / kSteps);
  // Output of 3- and 4-byte pixels is 3 bytes each, so 2 MB there is 666,667 pixels, or 651 rows
  // of 1024.
  const double pixels = output / (bytesPerPixel <= 2 ? bytesPerPixel : 3);
  return {kWidth, static_cast<int>(std::lround(pixels / kWidth)), bytesPerPixel};
}

void BenchSize(const FrameFormat& format) {
  const SourceFrame source(format);
  const uint8_t* const src = source.data();
  const size_t outBytes = source.outputBytes;
  std::vector<uint8_t> dst(outBytes);
  uint8_t* const out = dst.data();
  const size_t pixels = source.pixels, bpp = source.bytesPerPixel;
  // Both store kinds forced, single-threaded: where their curves cross is where the dispatcher
  // switches.
  const auto forced = [=](StoreKind stores) -> Candidate {
    // One- and two-byte pixels are copied unchanged and counted in bytes; wider ones go through
    // the RGB exchange, counted in pixels.
    if (bpp <= 2) return {"", [=] { CopyFrameBytesWith(stores, out, src, outBytes); }};
    return {"", [=] { ExchangeToRgbAt(SelectedKernelLevel(), stores, out, src, pixels, bpp); }};
  };
  const std::vector<Candidate> candidates = {
      {"memcpy", [=] { std::memcpy(out, src, outBytes); }}, FrameReadKernel(format, out, src),
      SingleThreadKernel(format, out, src), forced(StoreKind::Cached),
      forced(StoreKind::Streaming)};
  const std::vector<double> seconds = MedianSecondsPerCall(candidates, 21, 0.02);
  // Every candidate writes the same byte count, so the inverse ratio of times is the ratio of
  // speeds: memcpy at 2 ms against 1 ms gives 2.0. A zero time yields 0 instead of a division by
  // zero.
  const auto ratio = [&](size_t i) { return seconds[i] > 0 ? seconds[0] / seconds[i] : 0.0; };
  const bool streaming = StoresFor(bpp, pixels) == StoreKind::Streaming;
  const int threads = FrameReadThreads(format);
  std::printf("  %6.2f MB out  %-9s memcpy %6.2f GB/s  auto %6.2f GB/s on %d thread(s)  "
              "(single %.2f: cached %.2f, streaming %.2f)\n", outBytes / 1e6,
              streaming ? "streaming" : "cached", GigabytesPerSecond(outBytes, seconds[0]),
              GigabytesPerSecond(outBytes, seconds[1]), threads, ratio(2), ratio(3), ratio(4));
  const auto print = [&](const char* name, double r, int t) {
    PrintFigure(name, format.width, format.height, format.bytesPerPixel, "vector", r, t);
  };
  print("auto", ratio(1), threads);
  print("single", ratio(2), 1);
  print("cached", ratio(3), 1);
  print("streaming", ratio(4), 1);
}

}  // namespace

void RunSweepBench() {
  const size_t cache = LastLevelCacheBytes();
  std::printf("Frame sizes across the streaming threshold: last-level cache %.1f MB\n(ratio: GB/s "
              "over memcpy GB/s of the same output bytes, destination a std::vector; median of "
              "21)\n", cache / 1e6);
  for (int bpp = 1; bpp <= 4; ++bpp) {
    std::printf(" %d byte(s) per pixel: streaming stores once source and output exceed %.1f MB\n",
                bpp, StreamingThresholdBytes(static_cast<size_t>(bpp), cache) / 1e6);
    for (int step = 0; step <= kSteps; ++step) BenchSize(SweepFormat(step, bpp));
  }
}
