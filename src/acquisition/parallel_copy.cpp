// The copy workers: threads of the open driver that wait on a semaphore between reads and take
// chunks of a large frame beside the thread that reads it.
#include "acquisition/parallel_copy.h"

#include <windows.h>

#include <atomic>
#include <climits>

#include "acquisition/copy_chunks.h"
#include "pixels/pixel_kernels.h"

namespace {

struct CopyWorkers {
  HANDLE threads[kMaxCopyWorkers] = {};  // the running workers; the driver lock
  int count = 0;                     // how many; the driver lock
  HANDLE wake = nullptr;             // one unit per worker woken; stale units only wake a
                                     // worker to find nothing to claim
  HANDLE running = nullptr;          // one unit from each worker as it starts
  std::atomic<bool> stopping{false}; // set before the last wake; read by each worker woken
  // The copy in progress: written by the reading thread before claims.Open, read by a worker
  // only after a claim on it succeeds, and not written again until every chunk is done.
  CopyJob job;
  ChunkClaims claims;
};

CopyWorkers g_workers;

DWORD WINAPI CopyWorkerMain(void*) {
  ReleaseSemaphore(g_workers.running, 1, nullptr);
  for (;;) {
    WaitForSingleObject(g_workers.wake, INFINITE);
    if (g_workers.stopping.load()) return 0;
    CopyClaimedChunks(g_workers.claims, g_workers.job);
  }
}

int CountBits(DWORD_PTR mask) {
  int bits = 0;
  for (; mask != 0; mask &= mask - 1) ++bits;
  return bits;
}

// The chunks still held by workers: each is at most one chunk's copy away, so a short spin,
// then giving the processor to whoever holds one.
void WaitUntilAllDone(const ChunkClaims& claims) {
  for (int spins = 0; !claims.AllDone(); ++spins) {
    if (spins < 2000) {
      YieldProcessor();
    } else {
      SwitchToThread();
    }
  }
}

}  // namespace

// The calling thread wakes as many workers as there are chunks beside its own, takes chunks
// itself and waits only for chunks a worker has claimed: a worker slow to wake costs nothing,
// a worker descheduled costs the one chunk it holds.
void SplitCopy(const CopyJob& job) {
  g_workers.job = job;
  const auto chunks = static_cast<uint32_t>(job.plan.count);
  if (chunks == 0) return;
  g_workers.claims.Open(chunks);
  const LONG helpers = static_cast<LONG>(chunks - 1 < uint32_t(g_workers.count)
                                             ? chunks - 1 : uint32_t(g_workers.count));
  // A failed release (the count at its maximum) only leaves more chunks to this thread.
  if (helpers > 0) ReleaseSemaphore(g_workers.wake, helpers, nullptr);
  CopyClaimedChunks(g_workers.claims, g_workers.job);
  WaitUntilAllDone(g_workers.claims);
}

int CopyWorkersForThisProcess() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
  return CopyWorkersFor(CountBits(process));
}

int StartCopyWorkers(int count) {
  if (count > kMaxCopyWorkers) count = kMaxCopyWorkers;
  if (count <= 0 || g_workers.count != 0) return g_workers.count;
  g_workers.wake = CreateSemaphoreA(nullptr, 0, LONG_MAX, nullptr);
  g_workers.running = CreateSemaphoreA(nullptr, 0, kMaxCopyWorkers, nullptr);
  if (g_workers.wake != nullptr && g_workers.running != nullptr) {
    for (int i = 0; i < count; ++i) {
      HANDLE thread = CreateThread(nullptr, 0, CopyWorkerMain, nullptr, 0, nullptr);
      if (thread == nullptr) break;
      g_workers.threads[g_workers.count++] = thread;
    }
    for (int i = 0; i < g_workers.count; ++i) WaitForSingleObject(g_workers.running, INFINITE);
  }
  if (g_workers.count == 0) StopCopyWorkers();  // gives back the semaphores
  return g_workers.count;
}

void StopCopyWorkers() {
  // Signal, join, then close: a worker still waiting must find the flag when it wakes, and the
  // semaphore must outlive every wait on it.
  if (g_workers.count > 0) {
    g_workers.stopping.store(true);
    ReleaseSemaphore(g_workers.wake, g_workers.count, nullptr);
    WaitForMultipleObjects(static_cast<DWORD>(g_workers.count), g_workers.threads, TRUE, INFINITE);
    for (int i = 0; i < g_workers.count; ++i) CloseHandle(g_workers.threads[i]);
  }
  for (HANDLE* semaphore : {&g_workers.wake, &g_workers.running}) {
    if (*semaphore != nullptr) CloseHandle(*semaphore);
    *semaphore = nullptr;
  }
  g_workers.count = 0;
  g_workers.stopping.store(false);
}

int CopyWorkersRunning() { return g_workers.count; }

void SharedCopyFrameBytes(uint8_t* dst, const uint8_t* src, size_t bytes) {
  const StoreKind stores = StoresFor(1, bytes);
  if (g_workers.count == 0 || !SplitsCopy(bytes)) return CopyFrameBytesWith(stores, dst, src, bytes);
  CopyJob job{dst, src, 1, SelectedKernelLevel(), stores, PlanFrameChunks(bytes, 1)};
  SplitCopy(job);
}

void SharedExchangeToRgb(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel) {
  const StoreKind stores = StoresFor(bytesPerPixel, pixels);
  if (g_workers.count == 0 || !SplitsCopy(3 * pixels)) {
    return ExchangeToRgbAt(SelectedKernelLevel(), stores, dst, src, pixels, bytesPerPixel);
  }
  CopyJob job{dst, src, bytesPerPixel, SelectedKernelLevel(), stores,
              PlanFrameChunks(pixels, bytesPerPixel)};
  SplitCopy(job);
}
