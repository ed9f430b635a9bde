// The frame read's copy split among 0 to the most copy workers beside the calling thread, against
// memcpy and the single-thread copy of the same frame; and what idle workers cost.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "acquisition/copy_chunks.h"
#include "acquisition/parallel_copy.h"
#include "pixels/pixel_kernels.h"
#include "bench_buffers.h"
#include "bench_sections.h"
#include "bench_timing.h"

namespace {

constexpr FrameFormat kThreadFormats[] = {
    {2048, 1088, 3}, {2048, 1088, 4}, {1024, 2912, 3}, {1024, 2912, 4}, {2048, 2048, 3},
    {4096, 3000, 1}, {4096, 3000, 3}, {4096, 3000, 4}, {8192, 4608, 3}};

void BenchWorkers(const FrameFormat& format) {
  const SourceFrame source(format);
  const uint8_t* const src = source.data();
  const size_t outBytes = source.outputBytes;
  std::vector<uint8_t> vector(outBytes);
  uint8_t* const dst = vector.data();
  const size_t bpp = source.bytesPerPixel;
  CopyJob job{dst, src, bpp, SelectedKernelLevel(), StoresFor(bpp, source.pixels),
              PlanFrameChunks(bpp <= 2 ? outBytes : source.pixels, bpp)};
  std::printf("  %dx%d, %d byte(s) per pixel, %.1f MB out, %zu chunks\n", format.width,
              format.height, format.bytesPerPixel, outBytes / 1e6, job.plan.count);
  std::vector<Candidate> candidates = {{"memcpy", [=] { std::memcpy(dst, src, outBytes); }},
                                       SingleThreadKernel(format, dst, src)};
  std::vector<double> ratios;
  for (int workers = 0; workers <= kMaxCopyWorkers; ++workers) {
    StopCopyWorkers();
    if (StartCopyWorkers(workers) != workers) {
      std::printf("    %d workers could not be started\n", workers);
      break;
    }
    candidates.resize(2);
    candidates.push_back({"split", [&] { SplitCopy(job); }});
    const std::vector<double> s = MedianSecondsPerCall(candidates, 21, 0.02);
    const double split = s[2] > 0 ? s[0] / s[2] : 0.0;
    const double single = s[1] > 0 ? s[0] / s[1] : 0.0;
    std::printf("    %d worker(s): split %5.2f  single %5.2f  (%.2f of single)\n", workers, split,
                single, single > 0 ? split / single : 0.0);
    char name[32];
    std::snprintf(name, sizeof name, "workers-%d", workers);
    PrintFigure(name, format.width, format.height, format.bytesPerPixel, "vector", split,
                workers + 1);
    PrintFigure("single", format.width, format.height, format.bytesPerPixel, "vector", single, 1);
  }
}

double ProcessSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto value = [](FILETIME t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
  };
  return value(kernel) + value(user);
}

}  // namespace

void RunThreadBench() {
  const int driverWorkers = CopyWorkersForThisProcess();
  std::printf("The copy split among copy workers (ratio: GB/s over memcpy GB/s of the same output "
              "bytes, median of 21;\nthreads: the workers and the calling thread). The driver "
              "starts %d worker(s) on this machine and splits\ncopies of at least the size "
              "SplitsCopy names.\n", driverWorkers);
  for (const FrameFormat& format : kThreadFormats) BenchWorkers(format);

  StopCopyWorkers();
  StartCopyWorkers(kMaxCopyWorkers);
  const double before = ProcessSeconds();
  Sleep(2000);
  std::printf("Idle: %d workers and this thread asleep for 2 s used %.1f ms of processor time\n",
              CopyWorkersRunning(), 1e3 * (ProcessSeconds() - before));
  StopCopyWorkers();
  StartCopyWorkers(driverWorkers);
}
