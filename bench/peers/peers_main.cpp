// vorquill-peers: the frame read's colour path beside libyuv's conversions of the same pixels
// (RGB24ToRAW for three bytes per pixel, ARGBToRAW for four) and OpenCV's cvtColor (BGR2RGB,
// BGRA2RGB) with its default thread count, each as a ratio to memcpy of the same output bytes
// in the same run, into a std::vector and into a page-aligned block. The frame read's copy is
// timed on one thread and split as the driver splits it, among helpers of the same number and
// the same claims as its copy workers.
#include <libyuv.h>
#include <sched.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/copy_chunks.h"
#include "pixels/pixel_kernels.h"
#include "bench_cold.h"
#include "bench_timing.h"

namespace {

// Native stand-ins for the driver's copy workers (parallel_copy.cpp): threads that sleep on a
// semaphore and claim chunks beside the calling thread.
class Helpers {
 public:
  // Each thread sleeps until it gets a permit, then copies chunks until there are none left to
  // claim and sleeps again.
  explicit Helpers(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        for (;;) {
          wake_.acquire();
          // Tested after the wake-up, so a permit released by the destructor ends the thread
          // instead of starting another copy.
          if (stopping_.load()) return;
          CopyClaimedChunks(claims_, job_);
        }
      });
    }
  }
  ~Helpers() {
    // The flag is set before the permits go out, one per thread; the other way round, a thread
    // could wake, miss the flag and go back to sleep, and its join would never return.
    stopping_.store(true);
    wake_.release(static_cast<std::ptrdiff_t>(threads_.size()));
    for (std::thread& t : threads_) t.join();
  }
  int count() const { return static_cast<int>(threads_.size()); }
  void Copy(const CopyJob& job) {
    // Stored before the claims open, so a helper that claims a chunk of this copy finds its job in
    // place.
    job_ = job;
    const auto chunks = static_cast<uint32_t>(job.plan.count);
    claims_.Open(chunks);
    // The calling thread takes a share itself, so one helper fewer than there are chunks is
    // enough: 4 chunks and 7 helpers wake 3. The plan must hold at least one chunk, as the
    // subtraction is unsigned.
    const size_t helpers = std::min<size_t>(chunks - 1, threads_.size());
    if (helpers > 0) wake_.release(static_cast<std::ptrdiff_t>(helpers));
    // When this returns, helpers may still be copying chunks they claimed. The wait below holds
    // the caller back until those are done, so the output is complete when Copy returns.
    CopyClaimedChunks(claims_, job_);
    while (!claims_.AllDone()) std::this_thread::yield();
  }

 private:
  // Filled in the constructor's body, when the members below, which the threads use at once, are
  // already built.
  std::vector<std::thread> threads_;
  std::counting_semaphore<> wake_{0};
  std::atomic<bool> stopping_{false};
  CopyJob job_;
  ChunkClaims claims_;
};

constexpr size_t kPage = 4096;

struct PeerFormat {
  int width;
  int height;
  int bytesPerPixel;
};

constexpr PeerFormat kFormats[] = {{640, 480, 3}, {2048, 1088, 3}, {4096, 3000, 3}, {8192, 4608, 3},
                                   {640, 480, 4}, {2048, 1088, 4}, {4096, 3000, 4}, {8192, 4608, 4}};

// A page-aligned block, as the driver's frame buffers and a VirtualAlloc host buffer are.
struct PageBlock {
  // aligned_alloc wants a size that is a multiple of the alignment, so 5000 bytes become 8192; 0
  // stays 0.
  explicit PageBlock(size_t bytes)
      : data(static_cast<uint8_t*>(std::aligned_alloc(kPage, (bytes + kPage - 1) / kPage * kPage))) {}
  ~PageBlock() { std::free(data); }
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  uint8_t* data;
};

// Rows are packed without padding, so the strides are plain widths in bytes: at 640 pixels, 1920
// for three bytes per pixel and 2560 for four.
void Convert(const PeerFormat& f, const uint8_t* src, uint8_t* dst) {
  if (f.bytesPerPixel == 3) {
    libyuv::RGB24ToRAW(src, 3 * f.width, dst, 3 * f.width, f.width, f.height);
  } else {
    libyuv::ARGBToRAW(src, 4 * f.width, dst, 3 * f.width, f.width, f.height);
  }
}

void ConvertOpenCv(const PeerFormat& f, const uint8_t* src, uint8_t* dst) {
  const int type = f.bytesPerPixel == 3 ? CV_8UC3 : CV_8UC4;
  // Both Mats wrap the caller's memory without copying or owning it. The const_cast is needed
  // because the constructor takes a void*; cvtColor only reads its input. The output already has
  // the size and type cvtColor produces, so it writes into dst rather than allocating a new image.
  const cv::Mat in(f.height, f.width, type, const_cast<uint8_t*>(src));
  cv::Mat out(f.height, f.width, CV_8UC3, dst);
  cv::cvtColor(in, out, f.bytesPerPixel == 3 ? cv::COLOR_BGR2RGB : cv::COLOR_BGRA2RGB);
}

struct Ratios {
  double ours;
  double split;  // as ReadFrame copies: split where the driver splits
  int splitThreads;
  double peer;
  double openCv;
  std::vector<double> gbps;  // memcpy, single, auto, libyuv, OpenCV
};

// The candidates against memcpy, each call copying the source `next` gives.
template <typename Next>
Ratios Time(const PeerFormat& f, uint8_t* dst, const CopyJob& job, Helpers& helpers, Next next) {
  const size_t pixels = static_cast<size_t>(f.width) * f.height;
  const size_t bpp = static_cast<size_t>(f.bytesPerPixel);
  const size_t outBytes = 3 * pixels;
  const bool splits = SplitsCopy(outBytes, bpp, WakeCost::Cheap);  // threads wake cheaply natively
  const std::vector<Candidate> candidates = {
      {"memcpy", [=] { std::memcpy(dst, next(), outBytes); }},
      {"single", [=] { ExchangeToRgb(dst, next(), pixels, bpp); }},
      {"auto", [=, &helpers] {
         if (!splits) return ExchangeToRgb(dst, next(), pixels, bpp);
         CopyJob fresh = job;
         fresh.src = next();
         helpers.Copy(fresh);
       }},
      {"libyuv", [=] { Convert(f, next(), dst); }},
      {"opencv", [=] { ConvertOpenCv(f, next(), dst); }},
  };
  const std::vector<double> s = MedianSecondsPerCall(candidates, 21);
  const auto ratio = [&](size_t i) { return s[i] > 0 ? s[0] / s[i] : 0.0; };
  Ratios r{ratio(1), ratio(2), splits ? helpers.count() + 1 : 1, ratio(3), ratio(4), {}};
  for (double seconds : s) r.gbps.push_back(GigabytesPerSecond(outBytes, seconds));
  return r;
}

struct Measured {
  Ratios warm, cold;
};

Measured Measure(const PeerFormat& f, const char* layout, Helpers& helpers, size_t cache) {
  const size_t pixels = static_cast<size_t>(f.width) * f.height;
  const size_t bpp = static_cast<size_t>(f.bytesPerPixel);
  const size_t outBytes = 3 * pixels;
  const PageBlock source(bpp * pixels);
  for (size_t i = 0; i < bpp * pixels; ++i) source.data[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  const bool page = std::strcmp(layout, "page") == 0;
  std::vector<uint8_t> vector(page ? 0 : outBytes);
  const PageBlock block(page ? outBytes : 0);
  uint8_t* const dst = page ? block.data : vector.data();
  const uint8_t* const src = source.data;

  std::vector<uint8_t> reference(outBytes);
  ExchangeToRgb(reference.data(), src, pixels, bpp);
  const CopyJob job{dst, src, bpp, SelectedKernelLevel(), StoresFor(bpp, pixels),
                    PlanFrameChunks(pixels, bpp)};
  const auto check = [&](const char* name, auto convert) {
    std::memset(dst, 0, outBytes);
    convert();
    if (std::memcmp(reference.data(), dst, outBytes) != 0) {
      std::printf("  %s's bytes differ from the frame read's at %dx%d, %d bytes per pixel\n", name,
                  f.width, f.height, f.bytesPerPixel);
    }
  };
  check("libyuv", [&] { Convert(f, src, dst); });
  check("OpenCV", [&] { ConvertOpenCv(f, src, dst); });
  check("the split copy", [&] { helpers.Copy(job); });
  Measured m;
  m.warm = Time(f, dst, job, helpers, [=] { return src; });
  SourcePool pool(bpp * pixels, cache);
  SourcePool* const cold = &pool;
  m.cold = Time(f, dst, job, helpers, [=] { return cold->Next(); });
  return m;
}

}  // namespace

struct Row {
  PeerFormat format;
  const char* layout;
  Measured measured;
};

// The processors this process may run on, as the driver counts them from its affinity (all of
// the machine's when the system will not say).
int ProcessorsOfThisProcess() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

int main() {
  const int processors = ProcessorsOfThisProcess();
  Helpers helpers(CopyWorkersFor(processors));
  const int splitThreads = helpers.count() + 1;
  const int openCvThreads = cv::getNumThreads();
  SetMemoryLimitThreads(splitThreads > openCvThreads ? splitThreads : openCvThreads);
  const size_t cache = LastLevelCacheBytes();
  std::printf("The frame read's colour path (the level this CPU runs) on one thread, and as ReadFrame\n"
              "copies (auto: split on %d threads where the driver splits it on %d processors), beside\n"
              "libyuv and OpenCV's cvtColor (its default, %d threads), built natively (ratio: GB/s over\n"
              "memcpy GB/s of the same output bytes, same run, median of 21; warm: the same source\n"
              "every call, cold: each call the next source of a pool of at least three times the\n"
              "%.1f MB cache, written by another thread)\n\n",
              splitThreads, processors, openCvThreads, cache / 1e6);
  std::printf("| frame | bytes per pixel | destination | source | Vorquill, 1 thread | "
              "Vorquill, auto (threads) | libyuv | OpenCV, %d threads |\n", openCvThreads);
  std::printf("|---|---|---|---|---|---|---|---|\n");
  std::vector<Row> rows;
  for (const char* layout : {"vector", "page"}) {
    for (const PeerFormat& f : kFormats) {
      rows.push_back({f, layout, Measure(f, layout, helpers, cache)});
      for (const bool isCold : {true, false}) {
        const Ratios& r = isCold ? rows.back().measured.cold : rows.back().measured.warm;
        std::printf("| %dx%d | %d → 3 | %s | %s | %.2f | %.2f (%d) | %.2f | %.2f |\n", f.width,
                    f.height, f.bytesPerPixel, layout, isCold ? "cold" : "warm", r.ours, r.split,
                    r.splitThreads, r.peer, r.openCv);
      }
      std::fflush(stdout);
    }
  }
  std::printf("\n");
  for (const Row& row : rows) {
    const PeerFormat& f = row.format;
    for (const bool isCold : {false, true}) {
      const Ratios& r = isCold ? row.measured.cold : row.measured.warm;
      const std::string prefix = isCold ? "cold-" : "";
      const auto print = [&](const char* name, double ratio, int threads, double gbps) {
        PrintBoundedFigure((prefix + name).c_str(), f.width, f.height, f.bytesPerPixel, row.layout,
                           ratio, threads, gbps, isCold, cache);
      };
      print("memcpy", 1.0, 1, r.gbps[0]);
      print("single", r.ours, 1, r.gbps[1]);
      print("auto", r.split, r.splitThreads, r.gbps[2]);
      print("libyuv", r.peer, 1, r.gbps[3]);
      print("opencv", r.openCv, openCvThreads, r.gbps[4]);
    }
  }
  return 0;
}
