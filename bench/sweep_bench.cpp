// The frame read's kernels across frame sizes from well inside the cache to well beyond it,
// either side of the size where they turn from cached to streaming stores.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pixels/pixel_kernels.h"
#include "bench_buffers.h"
#include "bench_cold.h"
#include "bench_sections.h"
#include "bench_timing.h"

namespace {

// Measures how the copy's speed changes with frame size by timing memcpy, the frame read, the
// single-thread copy and both forced store kinds at each size. RunSweepBench goes through the
// pixel sizes and steps, SweepFormat turns a step into a frame, and BenchSize times it with a warm
// source and then a cold one. Measure returns its ratios by position, and the printed line and the
// figure names in BenchSize rely on that same order.
constexpr double kSmallestOutput = 0.1e6;
constexpr double kLargestOutput = 40e6;
constexpr int kSteps = 20;
constexpr int kWidth = 1024;

// Frames of kSteps + 1 output sizes in even ratios from the smallest to the largest.
FrameFormat SweepFormat(int step, int bytesPerPixel) {
  // The range spans a factor of 400, so each step grows the output by about 1.35 and step 10 of 20
  // lands on 2 MB, the geometric middle.
  const double output =
      kSmallestOutput * std::pow(kLargestOutput / kSmallestOutput, double(step) / kSteps);
  const double pixels = output / (bytesPerPixel <= 2 ? bytesPerPixel : 3);
  // The width is fixed, so the size is rounded to whole rows: step 0 at three bytes per pixel asks
  // for 32.55 rows, gets 33 and writes 101,376 bytes, a little over the nominal 100,000.
  return {kWidth, static_cast<int>(std::lround(pixels / kWidth)), bytesPerPixel};
}

struct SweepRatios {
  double memcpyGbps = 0;
  double autoGbps = 0;
  std::vector<double> ratios;  // auto, single, cached, streaming
};

// The candidates (memcpy first) on one destination: each call copies the source `next` gives.
template <typename Next>
SweepRatios Measure(const FrameFormat& format, uint8_t* out, Next next) {
  const size_t outBytes = OutputBytes(format);
  const size_t pixels = static_cast<size_t>(format.width) * format.height;
  const size_t bpp = static_cast<size_t>(format.bytesPerPixel);
  // Both store kinds forced, single-threaded: where their curves cross is where the dispatcher
  // switches.
  const auto forced = [=](StoreKind stores) -> Candidate {
    // Both forced candidates go through the same routine, at the same kernel level for colour, so
    // that a gap between them comes from the stores.
    if (bpp <= 2) return {"", [=] { CopyFrameBytesWith(stores, out, next(), outBytes); }};
    return {"", [=] {
              ExchangeToRgbAt(SelectedKernelLevel(), stores, out, next(), pixels, bpp);
            }};
  };
  const std::vector<Candidate> candidates = {
      {"memcpy", [=] { std::memcpy(out, next(), outBytes); }},
      {"auto", [=] { FrameReadCopy(format, out, next()); }},
      {"single", [=] { SingleThreadCopy(format, out, next()); }},
      forced(StoreKind::Cached), forced(StoreKind::Streaming)};
  const std::vector<double> seconds = MedianSecondsPerCall(candidates, 11, 0.02);
  SweepRatios r;
  r.memcpyGbps = GigabytesPerSecond(outBytes, seconds[0]);
  r.autoGbps = GigabytesPerSecond(outBytes, seconds[1]);
  // Starts past memcpy, so ratios[0] belongs to candidate 1; memcpy's own speed is kept as GB/s,
  // from which the other speeds can be worked out.
  for (size_t i = 1; i < seconds.size(); ++i) {
    r.ratios.push_back(seconds[i] > 0 ? seconds[0] / seconds[i] : 0.0);
  }
  return r;
}

void BenchSize(const FrameFormat& format) {
  const SourceFrame source(format);
  const size_t outBytes = source.outputBytes;
  const size_t srcBytes = source.bytesPerPixel * source.pixels;
  const size_t cache = LastLevelCacheBytes();
  std::vector<uint8_t> dst(outBytes);
  uint8_t* const out = dst.data();
  const uint8_t* const warmSource = source.data();
  const SweepRatios warm = Measure(format, out, [=] { return warmSource; });
  SourcePool pool(srcBytes, cache);
  // The lambda is copied into every candidate, and the pointer makes those copies advance one
  // shared pool.
  SourcePool* const cold = &pool;
  const SweepRatios fresh = Measure(format, out, [=] { return cold->Next(); });
  // For the printed label only: the \"auto\" and \"single\" candidates choose their stores without
  // it.
  const bool streaming = StoresFor(source.bytesPerPixel, source.pixels) == StoreKind::Streaming;
  const int threads = FrameReadThreads(format);
  std::printf("  %6.2f MB out  %-9s on %d thread(s)  warm: memcpy %6.2f GB/s, auto %.2f (single "
              "%.2f: cached %.2f, streaming %.2f)\n%43s cold: memcpy %6.2f GB/s, auto %.2f (single "
              "%.2f: cached %.2f, streaming %.2f)\n", outBytes / 1e6,
              streaming ? "streaming" : "cached", threads, warm.memcpyGbps, warm.ratios[0],
              warm.ratios[1], warm.ratios[2], warm.ratios[3], "", fresh.memcpyGbps,
              fresh.ratios[0], fresh.ratios[1], fresh.ratios[2], fresh.ratios[3]);
  // Must keep the order in which Measure lists its candidates after memcpy, or figures would be
  // printed under the wrong names.
  const char* const kNames[] = {"auto", "single", "cached", "streaming"};
  for (const bool isCold : {false, true}) {
    const SweepRatios& r = isCold ? fresh : warm;
    char name[32];
    std::snprintf(name, sizeof name, "%smemcpy", isCold ? "cold-" : "");
    PrintBoundedFigure(name, format.width, format.height, format.bytesPerPixel, "vector", 1.0, 1,
                       r.memcpyGbps, isCold, cache);
    for (size_t i = 0; i < r.ratios.size(); ++i) {
      std::snprintf(name, sizeof name, "%s%s", isCold ? "cold-" : "", kNames[i]);
      // Of these four only \"auto\" may be split among workers; the others run on the calling
      // thread.
      const int t = i == 0 ? threads : 1;
      // Ratio times memcpy's rate gives back the candidate's own GB/s, as the bytes are equal: 0.9
      // of 10 GB/s is 9.
      PrintBoundedFigure(name, format.width, format.height, format.bytesPerPixel, "vector",
                         r.ratios[i], t, r.ratios[i] * r.memcpyGbps, isCold, cache);
    }
  }
}

}  // namespace

void RunSweepBench() {
  const size_t cache = LastLevelCacheBytes();
  std::printf("Frame sizes across the streaming threshold: last-level cache %.1f MB\n(ratio: GB/s "
              "over memcpy GB/s of the same output bytes, destination a std::vector; median of "
              "11;\nwarm: the same source every call; cold: each call the next source of a pool "
              "of at least\nthree times the cache, written by another thread)\n", cache / 1e6);
  // VQ_SWEEP_BPP=34 sweeps only those pixel sizes.
  const char* only = std::getenv("VQ_SWEEP_BPP");
  for (int bpp = 1; bpp <= 4; ++bpp) {
    // Looks for the pixel size as a digit in the variable's text, so \"34\" skips 1 and 2, and a
    // text with none of the digits 1 to 4 sweeps nothing. Unset, all four sizes run.
    if (only != nullptr && std::strchr(only, '0' + bpp) == nullptr) continue;
    std::printf(" %d byte(s) per pixel: streaming stores once source and output exceed %.1f MB\n",
                bpp, StreamingThresholdBytes(static_cast<size_t>(bpp), cache) / 1e6);
    // Both ends are included, which makes 21 frame sizes for each pixel size.
    for (int step = 0; step <= kSteps; ++step) BenchSize(SweepFormat(step, bpp));
  }
}
