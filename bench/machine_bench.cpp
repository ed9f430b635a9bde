// What the machine offers the copy, for the line above every measured table: the processors
// this process may run on, the kernel level and last-level cache the driver found, and the
// memory's bandwidth as memcpy of a block far larger than any cache sees it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "acquisition/parallel_copy.h"
#include "bench_buffers.h"
#include "bench_cold.h"
#include "bench_sections.h"
#include "bench_timing.h"
#include "pixels/pixel_kernels.h"

namespace {

int ProcessorsOfThisProcess() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

}  // namespace

void RunMachineBench() {
  std::printf("The machine\n");
  std::printf("processors %d\n", ProcessorsOfThisProcess());
  std::printf("kernel-level %s\n", KernelLevelName(SelectedKernelLevel()));
  std::printf("last-level-cache-bytes %zu\n", LastLevelCacheBytes());
  // Eight times the largest cache, at least 128 MiB: every pass reads and writes memory.
  size_t bytes = 8 * LastLevelCacheBytes();
  if (bytes < (size_t{128} << 20)) bytes = size_t{128} << 20;
  const PageBuffer src(bytes), dst(bytes);
  if (src.data() == nullptr || dst.data() == nullptr) {
    std::printf("  no room for two blocks of %zu bytes: bandwidth not measured\n", bytes);
    return;
  }
  FillPattern(src.data(), bytes);
  const std::vector<Candidate> candidates = {
      {"memcpy", [&] { std::memcpy(dst.data(), src.data(), bytes); }}};
  const std::vector<double> seconds = MedianSecondsPerCall(candidates, 9, 0.05);
  // Bytes copied per second; the memory moves twice as many (each read and each write).
  std::printf("memcpy-bandwidth-gbps %.2f block-bytes %zu\n", GigabytesPerSecond(bytes, seconds[0]),
              bytes);
  // What the copy's figures are shares of: one thread, and as many as ReadFrame's split uses.
  for (const int threads : {1, CopyWorkersForThisProcess() + 1}) {
    const Bandwidth memory = MemoryBandwidth(threads, LastLevelCacheBytes());
    std::printf("memory-bandwidth threads %d copy-gbps %.2f read-gbps %.2f\n", threads,
                memory.copy, memory.read);
    if (threads == CopyWorkersForThisProcess() + 1) break;
  }
}
