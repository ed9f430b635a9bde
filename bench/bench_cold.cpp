/*
 * Measures how fast memory copies and reads beyond the caches, times calls whose data has been
 * evicted, and prints each figure against those limits. BestGbps runs TimeThreads for five rounds,
 * MemoryBandwidth keeps the result per thread count, and PrintBoundedFigure turns it into a share
 * and asks a ReadLimit whether the figure is believable. The thread setting, the kept bandwidths
 * and the limits are process-wide and have no lock, so one thread must make these calls.
 * SetMemoryLimitThreads belongs before the first PrintBoundedFigure, which otherwise judges
 * against a single thread or the figure's own count.
 */
#include "bench_cold.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(_WIN32)
#include <windows.h>
#endif

#include "bench_timing.h"
#include "memory_limit.h"
#include "pixels/pixel_kernels.h"

namespace {

constexpr size_t kPage = 4096;

// Null when there is no room; the caller checks, and releases the block with FreePages.
uint8_t* AllocatePages(size_t bytes) {
#if defined(_WIN32)
  return static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE,
                                            PAGE_READWRITE));
#else
  // The size is rounded up to whole pages because aligned_alloc expects a multiple of the
  // alignment: 5000 bytes become 8192.
  return static_cast<uint8_t*>(std::aligned_alloc(kPage, (bytes + kPage - 1) / kPage * kPage));
#endif
}

void FreePages(uint8_t* p) {
#if defined(_WIN32)
  // MEM_RELEASE takes a size of 0 and gives back the whole reservation.
  if (p != nullptr) VirtualFree(p, 0, MEM_RELEASE);
#else
  std::free(p);
#endif
}

// The bench's picture bytes (bench_buffers.h): no run of equal bytes.
void Fill(uint8_t* p, size_t bytes) {
  // The shifted term adds the page number, so pages differ although i * 7 repeats every 256 bytes:
  // byte 0 is 0, byte 4096 is 1.
  for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
}

using Clock = std::chrono::steady_clock;

std::atomic<uint32_t> g_readSink{0};  // keeps the read pass from being optimised away
int g_limitThreads = 1;

// `threads` threads copy their parts of `src` into `dst` with `copy`, `passes` times each, all
// starting at once; seconds from the start to the last one's end.
template <typename Copy>
double TimeThreads(int threads, uint8_t* dst, const uint8_t* src, size_t bytes, int passes,
                   Copy copy) {
  // Rounded down to 64 bytes, so each part of a page-aligned block starts aligned for ReadOnly's
  // loads and no two threads write the same 64-byte line. 128 MiB on 3 threads gives parts of
  // 44739200 bytes and leaves 128 bytes uncopied.
  const size_t part = bytes / static_cast<size_t>(threads) / 64 * 64;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      for (int p = 0; p < passes; ++p) copy(dst + t * part, src + t * part, part);
    });
  }
  while (ready.load() < threads) std::this_thread::yield();
  // Taken only once all workers are spinning on `go`, so creating the threads is not timed.
  const Clock::time_point start = Clock::now();
  go.store(true);
  for (std::thread& w : workers) w.join();
  // Seconds for one pass, scaled up by the bytes the rounding left out, so the caller can divide
  // the full `bytes` by it.
  return std::chrono::duration<double>(Clock::now() - start).count() /
         static_cast<double>(passes) * static_cast<double>(bytes) /
         static_cast<double>(part * static_cast<size_t>(threads));
}

// Reads `bytes` from `src` and nothing else, prefetching ahead as the kernels do.
void ReadOnly(uint8_t*, const uint8_t* src, size_t bytes) {
#if defined(__SSE2__)
  // The aligned loads below need `src` on a 16-byte boundary, which page-aligned blocks and
  // 64-byte parts give.
  __m128i sum = _mm_setzero_si128();
  for (size_t i = 0; i + 64 <= bytes; i += 64) {
    // The address is computed as an integer because near the end it lies past the block, where
    // pointer arithmetic is undefined; a prefetch of such an address does not fault.
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(src + i) + 1024),
                 _MM_HINT_T0);
    const __m128i* p = reinterpret_cast<const __m128i*>(src + i);
    sum = _mm_or_si128(sum, _mm_or_si128(_mm_or_si128(_mm_load_si128(p), _mm_load_si128(p + 1)),
                                         _mm_or_si128(_mm_load_si128(p + 2), _mm_load_si128(p + 3))));
  }
  // One atomic update per call, not per block, so the threads do not contend for the sink while
  // reading.
  g_readSink.fetch_or(static_cast<uint32_t>(_mm_cvtsi128_si32(sum)), std::memory_order_relaxed);
#else
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    uint32_t word;
    std::memcpy(&word, src + i, 4);
    sum |= word;
  }
  g_readSink.fetch_or(sum, std::memory_order_relaxed);
#endif
}

// The best of five rounds (memory_limit.h: the bound, where a median would move with the load).
template <typename Copy>
double BestGbps(int threads, uint8_t* dst, const uint8_t* src, size_t bytes, Copy copy) {
  std::vector<double> seconds;
  for (int round = 0; round < 5; ++round) {
    seconds.push_back(TimeThreads(threads, dst, src, bytes, 2, copy));
  }
  return BestRoundGbps(seconds, bytes);
}

// Four times the cache but at least 128 MiB: an 8 MiB cache gives 128 MiB, a 64 MiB cache 256 MiB.
size_t BandwidthBlockBytes(size_t cacheBytes) {
  const size_t bytes = 4 * cacheBytes;
  return bytes < (size_t{128} << 20) ? size_t{128} << 20 : bytes;
}

// Both bandwidths stay 0 when either block cannot be allocated; PrintBoundedFigure then prints a
// share of 0.
Bandwidth MeasureBandwidth(int threads, size_t cacheBytes) {
  const size_t bytes = BandwidthBlockBytes(cacheBytes);
  uint8_t* src = AllocatePages(bytes);
  uint8_t* dst = AllocatePages(bytes);
  Bandwidth b;
  if (src != nullptr && dst != nullptr) {
    // Writing both blocks first also faults their pages in, which would otherwise be timed as part
    // of the first round.
    Fill(src, bytes);
    std::memset(dst, 0, bytes);
    const auto streaming = [](uint8_t* d, const uint8_t* s, size_t n) {
      CopyFrameBytesWith(StoreKind::Streaming, d, s, n);
    };
    const auto plain = [](uint8_t* d, const uint8_t* s, size_t n) { std::memcpy(d, s, n); };
    b.copy = std::max(BestGbps(threads, dst, src, bytes, streaming),
                      BestGbps(threads, dst, src, bytes, plain));
    b.read = BestGbps(threads, dst, src, bytes, ReadOnly);
  }
  FreePages(src);
  FreePages(dst);
  return b;
}

// The read pass alone again, for a figure that passed the best read seen so far.
double MeasureRead(int threads, size_t cacheBytes) {
  const size_t bytes = BandwidthBlockBytes(cacheBytes);
  uint8_t* src = AllocatePages(bytes);
  double gbps = 0;
  if (src != nullptr) {
    std::memset(src, 1, bytes);
    // ReadOnly ignores its destination, so the source stands in for it and no second block is
    // needed.
    gbps = BestGbps(threads, src, src, bytes, ReadOnly);
  }
  FreePages(src);
  return gbps;
}

std::map<int, Bandwidth>& Bandwidths() {
  static std::map<int, Bandwidth> measured;
  return measured;
}

// One limit per thread count, starting from the read of the first measurement on that many.
ReadLimit& ReadLimitOn(int threads, size_t cacheBytes) {
  // Each limit captures the `cacheBytes` of the first call on its thread count; later calls with
  // another value do not change it.
  static std::map<int, ReadLimit> limits;
  auto found = limits.find(threads);
  if (found == limits.end()) {
    // Copied into the mutable lambda, which keeps its own flag: its first call returns the kept
    // bandwidth, each later one measures afresh.
    bool first = true;
    found = limits
                .emplace(threads, ReadLimit([threads, cacheBytes, first]() mutable {
                  if (first) {
                    first = false;
                    return MemoryBandwidth(threads, cacheBytes).read;
                  }
                  const double gbps = MeasureRead(threads, cacheBytes);
                  std::printf("    (memory on %d thread(s) read again beside a figure: %.2f GB/s)\n",
                              threads, gbps);
                  return gbps;
                }))
                .first;
  }
  // The reference stays valid as further thread counts are added, since a std::map does not move
  // its elements.
  return found->second;
}

}  // namespace

SourcePool::SourcePool(size_t bytes, size_t cacheBytes) {
  const size_t wanted = 3 * cacheBytes;
  // Rounded up: with an 8 MiB cache and 307200-byte frames, 25165824 bytes are wanted and 82
  // sources made.
  size_t count = bytes == 0 ? 2 : (wanted + bytes - 1) / bytes;
  if (count < 2) count = 2;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* source = AllocatePages(bytes == 0 ? 1 : bytes);
    if (source == nullptr) break;
    sources_.push_back(source);
  }
  // Written by another thread, as the board's frames are: none of it in this thread's cache.
  std::thread writer([this, bytes] {
    for (uint8_t* source : sources_) Fill(source, bytes);
  });
  writer.join();
  // Next would index an empty vector, so a pool without a single source ends the run.
  if (sources_.empty()) {
    std::fprintf(stderr, "no room for a pool of sources of %zu bytes\n", bytes);
    std::abort();
  }
}

SourcePool::~SourcePool() {
  for (uint8_t* source : sources_) FreePages(source);
}

// `rounds` must be at least 1, or the median is taken from an empty list.
std::vector<double> MedianSecondsPerColdCall(const std::vector<Candidate>& candidates, int rounds,
                                             size_t cacheBytes) {
  const size_t bytes = 3 * cacheBytes;
  uint8_t* block = AllocatePages(bytes);
  if (block == nullptr) {
    std::fprintf(stderr, "no room for an eviction block of %zu bytes\n", bytes);
    std::abort();
  }
  std::memset(block, 1, bytes);
  // The volatile store makes the compiler keep the sum, and with it the reads of the eviction
  // pass.
  volatile uint8_t sink = 0;
  const auto evict = [&] {
    uint8_t sum = 0;
    // One read and one write per 64 bytes reach each cache line of that size without touching
    // every byte.
    for (size_t i = 0; i < bytes; i += 64) {
      sum = static_cast<uint8_t>(sum + block[i]);
      block[i] = sum;
    }
    sink = sum;
  };
  std::vector<std::vector<double>> perCall(candidates.size());
  for (const Candidate& c : candidates) c.work();  // fault the pages in
  for (int r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < candidates.size(); ++i) {
      evict();
      const Clock::time_point start = Clock::now();
      candidates[i].work();
      perCall[i].push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  (void)sink;
  FreePages(block);
  std::vector<double> medians;
  for (std::vector<double>& times : perCall) {
    std::sort(times.begin(), times.end());
    // The upper middle for an even count: 21 rounds take the 11th smallest, 4 rounds the 3rd.
    medians.push_back(times[times.size() / 2]);
  }
  return medians;
}

Bandwidth MemoryBandwidth(int threads, size_t cacheBytes) {
  if (threads < 1) threads = 1;
  auto& measured = Bandwidths();
  // The key is the thread count alone, so the first call's `cacheBytes` decides the kept result.
  const auto found = measured.find(threads);
  if (found != measured.end()) return found->second;
  const Bandwidth b = MeasureBandwidth(threads, cacheBytes);
  measured[threads] = b;
  std::printf("    (memory on %d thread(s), beyond the cache: copy %.2f GB/s, read %.2f GB/s)\n",
              threads, b.copy, b.read);
  return b;
}

void PrintBoundedFigure(const char* name, int width, int height, int bytesPerPixel,
                        const char* layout, double ratio, int threads, double gigabytesPerSecond,
                        bool cold, size_t cacheBytes) {
  const auto pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  const auto bpp = static_cast<size_t>(bytesPerPixel);
  // Bytes read plus bytes written; four-byte pixels are written as three, so 640x480 gives 1228800
  // + 921600 = 2150400.
  const size_t dataBytes = pixels * bpp + pixels * (bpp <= 2 ? bpp : 3);
  const bool bounded = MemoryBounds(cold, dataBytes, cacheBytes, threads);
  // The first figure on a thread count runs the whole measurement here, and its line is printed
  // ahead of the figure.
  const Bandwidth memory = MemoryBandwidth(threads, cacheBytes);
  const double share = memory.copy > 0 ? gigabytesPerSecond / memory.copy : 0.0;
  // The limit is what the memory gives the most threads a copy here uses: one thread alone is
  // bound by how many misses it keeps in flight, which differs from one way of copying to the
  // next, so its own bandwidth is no limit for another copy on one thread.
  const int most = threads > g_limitThreads ? threads : g_limitThreads;
  const bool suspect =
      ReadLimitOn(most, cacheBytes).Suspect(gigabytesPerSecond, bytesPerPixel, bounded);
  std::printf("%s%s %dx%d %d %s ratio %.2f threads %d\n", suspect ? "suspect " : "", name, width,
              height, bytesPerPixel, layout, ratio, threads);
  std::printf("share %s %dx%d %d %s %.2f of the %d-thread copy from memory (%.2f of %.2f GB/s)%s\n",
              name, width, height, bytesPerPixel, layout, share, threads, gigabytesPerSecond,
              memory.copy, bounded ? "" : ", in the cache");
}

void SetMemoryLimitThreads(int threads) { g_limitThreads = threads < 1 ? 1 : threads; }

// Lists what has been measured, in rising thread count, and measures nothing itself.
void PrintBandwidths(size_t cacheBytes) {
  (void)cacheBytes;
  for (const auto& [threads, b] : Bandwidths()) {
    std::printf("bandwidth threads %d copy %.2f read %.2f GB/s\n", threads, b.copy, b.read);
  }
}
