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
#include "bench_cold.h"
#include "bench_sections.h"
#include "bench_timing.h"

namespace {

// Finds what each added copy worker brings by restarting the workers with every count from zero up
// and timing the same frame again. BenchWorkers prepares one job per format, and Measure times it
// warm and cold beside memcpy and the single-thread copy. The running workers are state shared
// with the copy code, so they are stopped before each new count is started. RunThreadBench ends
// with the processor time of sleeping workers and then starts the driver's own number again.
constexpr FrameFormat kThreadFormats[] = {
    {1024, 683, 3},  {1024, 683, 4},  {1024, 1024, 3}, {1024, 1024, 4},
    {2048, 1088, 3}, {2048, 1088, 4}, {1024, 2912, 3}, {1024, 2912, 4}, {2048, 2048, 3},
    {4096, 3000, 1}, {4096, 3000, 3}, {4096, 3000, 4}, {8192, 4608, 3}};

// memcpy, the single-thread copy and the split copy of the source `next` gives, as ratios to
// memcpy, and memcpy's GB/s.
template <typename Next>
std::vector<double> Measure(const FrameFormat& format, uint8_t* dst, const CopyJob& job,
                            Next next) {
  const size_t outBytes = OutputBytes(format);
  const std::vector<Candidate> candidates = {
      {"memcpy", [=] { std::memcpy(dst, next(), outBytes); }},
      {"single", [=] { SingleThreadCopy(format, dst, next()); }},
      {"split", [=] {
         // The captured job is constant inside the closure, so each call changes the source in a
         // copy; destination, stores and chunk plan stay the same.
         CopyJob fresh = job;
         fresh.src = next();
         SplitCopy(fresh);
       }}};
  const std::vector<double> s = MedianSecondsPerCall(candidates, 7, 0.02);
  const auto ratio = [&](size_t i) { return s[i] > 0 ? s[0] / s[i] : 0.0; };
  // Callers index this by position: 0 is the single-thread ratio, 1 the split ratio, 2 memcpy's
  // GB/s.
  return {ratio(1), ratio(2), GigabytesPerSecond(outBytes, s[0])};
}

void BenchWorkers(const FrameFormat& format) {
  const SourceFrame source(format);
  const uint8_t* const src = source.data();
  const size_t outBytes = source.outputBytes;
  const size_t srcBytes = source.bytesPerPixel * source.pixels;
  const size_t cache = LastLevelCacheBytes();
  std::vector<uint8_t> vector(outBytes);
  uint8_t* const dst = vector.data();
  const size_t bpp = source.bytesPerPixel;
  // The plan counts bytes for plain copies and pixels for colour: 2048x1088 at three bytes per
  // pixel is planned as 2,228,224 pixels, not as its 6,684,672 bytes.
  const CopyJob job{dst, src, bpp, SelectedKernelLevel(), StoresFor(bpp, source.pixels),
                    PlanFrameChunks(bpp <= 2 ? outBytes : source.pixels, bpp)};
  std::printf("  %dx%d, %d byte(s) per pixel, %.1f MB out, %zu chunks\n", format.width,
              format.height, format.bytesPerPixel, outBytes / 1e6, job.plan.count);
  SourcePool pool(srcBytes, cache);
  SourcePool* const cold = &pool;
  // Zero workers leaves the calling thread alone with the chunks, which shows what splitting costs
  // before any help arrives.
  for (int workers = 0; workers <= kMaxCopyWorkers; ++workers) {
    StopCopyWorkers();
    // A shortfall ends this format's rows, since a figure labelled with the wrong number of
    // workers would mislead. The next format, or the idle test, stops whatever did start.
    if (StartCopyWorkers(workers) != workers) {
      std::printf("    %d workers could not be started\n", workers);
      break;
    }
    const std::vector<double> warm = Measure(format, dst, job, [=] { return src; });
    const std::vector<double> fresh = Measure(format, dst, job, [=] { return cold->Next(); });
    // Dividing the two ratios cancels memcpy and leaves the gain over one thread: split 2.40 and
    // single 0.80 print as 3.00 of single.
    std::printf("    %d worker(s): warm split %5.2f single %5.2f (%.2f of single);  cold split "
                "%5.2f single %5.2f (%.2f of single)\n", workers, warm[1], warm[0],
                warm[0] > 0 ? warm[1] / warm[0] : 0.0, fresh[1], fresh[0],
                fresh[0] > 0 ? fresh[1] / fresh[0] : 0.0);
    for (const bool isCold : {false, true}) {
      const std::vector<double>& r = isCold ? fresh : warm;
      char name[32];
      std::snprintf(name, sizeof name, "%sworkers-%d", isCold ? "cold-" : "", workers);
      PrintBoundedFigure(name, format.width, format.height, format.bytesPerPixel, "vector", r[1],
                         workers + 1, r[1] * r[2], isCold, cache);
      // Printed again for every worker count, because the single-thread copy is timed anew beside
      // each split.
      PrintBoundedFigure(isCold ? "cold-single" : "single", format.width, format.height,
                         format.bytesPerPixel, "vector", r[0], 1, r[0] * r[2], isCold,
                         cache);
    }
  }
}

// Processor time used so far by all threads of the process, kernel and user together, so it can
// grow faster than the clock on the wall.
double ProcessSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto value = [](FILETIME t) {
    // A FILETIME counts 100 ns units in two 32-bit halves. The high half is widened before the
    // shift so its bits are kept, and 1e7 units make one second.
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
  };
  return value(kernel) + value(user);
}

}  // namespace

void RunThreadBench() {
  const int driverWorkers = CopyWorkersForThisProcess();
  std::printf("The copy split among copy workers (ratio: GB/s over memcpy GB/s of the same output "
              "bytes, median of 7, cold and warm;\nthreads: the workers and the calling thread). The driver "
              "starts %d worker(s) on this machine and splits\ncopies of at least the size "
              "SplitsCopy names.\n", driverWorkers);
  for (const FrameFormat& format : kThreadFormats) BenchWorkers(format);

  StopCopyWorkers();
  StartCopyWorkers(kMaxCopyWorkers);
  // Read after the workers are started, so that the difference leaves out most of the cost of
  // creating them.
  const double before = ProcessSeconds();
  Sleep(2000);
  std::printf("Idle: %d workers and this thread asleep for 2 s used %.1f ms of processor time\n",
              CopyWorkersRunning(), 1e3 * (ProcessSeconds() - before));
  StopCopyWorkers();
  // Later calls of FrameReadThreads count the running workers, so the driver's number is put back
  // in place of the maximum.
  StartCopyWorkers(driverWorkers);
}
