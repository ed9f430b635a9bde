// The pixel kernels alone against memcpy of the same output bytes, at the frame sizes the
// driver meets: the source a page-aligned frame as the driver's, the destination a host's
// std::vector or a page-aligned block (a host that allocates with VirtualAlloc, whose buffer
// shares the frame's page offsets).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/copy_chunks.h"
#include "acquisition/parallel_copy.h"
#include "pixels/pixel_kernels.h"
#include "bench_buffers.h"
#include "bench_cold.h"
#include "bench_sections.h"
#include "bench_timing.h"

// Times the frame copy against memcpy by wrapping each way of copying in a Candidate closure and
// comparing median seconds per call. RunKernelBench walks both destination kinds and all bench
// formats; for each pair BenchFrame sets up the buffers, and KernelCandidates builds the closures
// twice, first over one repeated source and then over a pool. The memcpy candidate must stay
// first, since every ratio divides its time by another's. FrameReadCopy, SingleThreadCopy and
// FrameReadThreads sit outside the anonymous namespace because the sweep and thread benches call
// them too.
void FrameReadCopy(const FrameFormat& format, uint8_t* dst, const uint8_t* src) {
  const size_t pixels = static_cast<size_t>(format.width) * format.height;
  const size_t bpp = static_cast<size_t>(format.bytesPerPixel);
  if (bpp <= 2) return SharedCopyFrameBytes(dst, src, bpp * pixels);
  SharedExchangeToRgb(dst, src, pixels, bpp);
}

void SingleThreadCopy(const FrameFormat& format, uint8_t* dst, const uint8_t* src) {
  const size_t pixels = static_cast<size_t>(format.width) * format.height;
  const size_t bpp = static_cast<size_t>(format.bytesPerPixel);
  // One or two bytes per pixel are copied unchanged, so 640x480 at 2 moves 614,400 bytes; wider
  // pixels come out as three bytes, so at 4 the same frame reads 1,228,800 and writes 921,600.
  if (bpp <= 2) return CopyFrameBytes(dst, src, bpp * pixels);
  ExchangeToRgb(dst, src, pixels, bpp);
}

Candidate FrameReadKernel(const FrameFormat& format, uint8_t* dst, const uint8_t* src) {
  // The closure holds its own copy of the format but just the pointers to the pixels, so both
  // buffers must outlive the candidate.
  return {"auto", [=] { FrameReadCopy(format, dst, src); }};
}

int FrameReadThreads(const FrameFormat& format) {
  // Counts the workers running at the moment of the call plus the calling thread, so the answer
  // changes when a bench restarts the workers.
  return SharedCopySplits(OutputBytes(format), static_cast<size_t>(format.bytesPerPixel)) ? CopyWorkersRunning() + 1 : 1;
}

Candidate SingleThreadKernel(const FrameFormat& format, uint8_t* dst, const uint8_t* src) {
  return {"single", [=] { SingleThreadCopy(format, dst, src); }};
}

namespace {

// The candidates, memcpy first, then "auto" (the path ReadFrame takes), "single" and each
// supported level; each call copies the source `next` gives.
template <typename Next>
std::vector<Candidate> KernelCandidates(const FrameFormat& format, uint8_t* dst, Next next,
                                        bool sayUnsupported) {
  const size_t pixels = static_cast<size_t>(format.width) * format.height;
  const size_t bpp = static_cast<size_t>(format.bytesPerPixel);
  const size_t outBytes = OutputBytes(format);
  // Each closure takes its own copy of `next`, so a source that must advance across candidates has
  // to be reached through a pointer inside it.
  std::vector<Candidate> candidates = {
      {"memcpy", [=] { std::memcpy(dst, next(), outBytes); }},
      {"auto", [=] { FrameReadCopy(format, dst, next()); }},
      {"single", [=] { SingleThreadCopy(format, dst, next()); }}};
  // Plain byte copies exchange no channels, so there are no kernel levels to compare and the list
  // ends at three.
  if (bpp <= 2) return candidates;
  // Chosen once for the frame, so the levels differ in their instructions and not in their kind of
  // store.
  const StoreKind stores = StoresFor(bpp, pixels);
  for (KernelLevel level : {KernelLevel::Scalar, KernelLevel::Ssse3, KernelLevel::Avx2}) {
    if (!KernelLevelSupported(level)) {
      if (sayUnsupported) std::printf("    %-22s not supported by this CPU\n", KernelLevelName(level));
      continue;
    }
    candidates.push_back({KernelLevelName(level), [=] {
                            ExchangeToRgbAt(level, stores, dst, next(), pixels, bpp);
                          }});
  }
  return candidates;
}

void BenchFrame(const FrameFormat& format, const char* layout) {
  const SourceFrame source(format);
  const uint8_t* const src = source.data();
  const size_t outBytes = source.outputBytes;
  const size_t srcBytes = source.bytesPerPixel * source.pixels;
  const size_t cache = LastLevelCacheBytes();
  const bool page = std::strcmp(layout, "page") == 0;
  // One of the two destinations gets the full size and the other zero; both live to the end of the
  // function because the candidates keep the raw pointer.
  std::vector<uint8_t> vector(page ? 0 : outBytes);
  const PageBuffer block(page ? outBytes : 0);
  uint8_t* const dst = page ? block.data() : vector.data();

  std::printf("  %dx%d, %d byte(s) per pixel, %zu output bytes, %s stores\n", format.width,
              format.height, format.bytesPerPixel, outBytes,
              StoresFor(source.bytesPerPixel, source.pixels) == StoreKind::Streaming
                  ? "streaming"
                  : "cached");
  std::printf("    auto: %d thread(s)\n", FrameReadThreads(format));
  std::printf("    source at %zu mod 4096 (VirtualAlloc), destination at %zu mod 4096 (%s)\n",
              PageOffset(src), PageOffset(dst), page ? "VirtualAlloc" : "std::vector");
  SourcePool pool(srcBytes, cache);
  // Captured by value as a pointer, so all the cold candidates draw from the same pool instead of
  // copying it.
  SourcePool* const cold = &pool;
  for (const bool isCold : {false, true}) {
    std::printf("   %s\n", isCold ? "cold: each call the next source of the pool"
                                   : "warm: the same source every call");
    // Unsupported levels are reported in the warm pass alone, which keeps the notice from
    // appearing twice for a frame.
    const std::vector<Candidate> candidates =
        isCold ? KernelCandidates(format, dst, [=] { return cold->Next(); }, false)
               : KernelCandidates(format, dst, [=] { return src; }, true);
    const std::vector<double> seconds = MedianSecondsPerCall(candidates, 21);
    PrintRates(candidates, seconds, outBytes);
    for (size_t i = 0; i < candidates.size(); ++i) {
      // memcpy, auto, single, then the levels, each on one thread
      const std::string name = (isCold ? "cold-" : "") + candidates[i].label;
      // Every candidate writes the same number of bytes, so the inverted times give the ratio of
      // rates: memcpy at 2 ms against a kernel at 2.5 ms is 0.8. A time of zero gives 0 instead of
      // a division by zero.
      const double ratio = seconds[i] > 0 ? seconds[0] / seconds[i] : 0.0;
      PrintBoundedFigure(name.c_str(), format.width, format.height, format.bytesPerPixel, layout,
                         ratio, i == 1 ? FrameReadThreads(format) : 1,
                         GigabytesPerSecond(outBytes, seconds[i]), isCold, cache);
    }
  }
}

}  // namespace

void RunKernelBench() {
  std::printf("Pixel kernels alone (ratio: kernel GB/s over memcpy GB/s of the same output bytes)\n");
  for (const char* layout : {"vector", "page"}) {
    std::printf(" destination: %s\n", layout);
    for (const FrameFormat& format : kBenchFormats) BenchFrame(format, layout);
  }
}
