// The copy workers: threads of the open driver that sleep between reads and take chunks of a
// frame beside the thread that reads it. They sleep on a wait on an address where the system
// has one (looked up when they start): the reading thread wakes one worker, and each worker
// woken wakes the next while chunks are left for it, so the reader pays for one wake-up and
// starts copying at once; cheap enough to split mid-size frames. Elsewhere they sleep on a
// semaphore, which the reader releases once for all of them, and only large frames are split.
#include "acquisition/parallel_copy.h"

#include <windows.h>

#include <atomic>
#include <climits>

#include "acquisition/copy_chunks.h"
#include "pixels/pixel_kernels.h"

namespace {

using WaitOnAddressFn = BOOL(WINAPI*)(volatile void* address, void* compare, SIZE_T size,
                                      DWORD milliseconds);
using WakeByAddressFn = void(WINAPI*)(void* address);

struct CopyWorkers {
  HANDLE threads[kMaxCopyWorkers] = {};  // the running workers; the driver lock
  int count = 0;                         // how many; the driver lock
  // The wait on an address, or all null for the semaphore: set before the first worker starts
  // and kept until the last has gone.
  WaitOnAddressFn waitOnAddress = nullptr;
  WakeByAddressFn wakeByAddressSingle = nullptr;
  WakeByAddressFn wakeByAddressAll = nullptr;
  // Rung (one more) for each split copy and for the stop; a worker sleeps while it holds the
  // value it last heard. A ring heard late, or a wake-up passed on after the chunks ran out,
  // only wakes a worker to find nothing to claim.
  std::atomic<uint32_t> bell{0};
  HANDLE wake = nullptr;                 // without the wait on an address: one unit per worker
                                         // woken; stale units as a late ring
  HANDLE running = nullptr;              // one unit from each worker as it starts
  std::atomic<bool> stopping{false};     // set before the last ring; read by each worker woken
  // The copy in progress: written by the reading thread before claims.Open, read by a worker
  // only after a claim on it succeeds, and not written again until every chunk is done.
  CopyJob job;
  ChunkClaims claims;
};

CopyWorkers g_workers;

// Returns once the bell has rung since `heard`, with the value it rang to.
uint32_t WaitForBell(uint32_t heard) {
  for (;;) {
    const uint32_t now = g_workers.bell.load(std::memory_order_acquire);
    if (now != heard) return now;
    // Returns at once when the bell no longer holds `heard`, or when woken, or spuriously.
    g_workers.waitOnAddress(&g_workers.bell, &heard, sizeof heard, INFINITE);
  }
}

DWORD WINAPI CopyWorkerMain(void*) {
  // No ring before every worker runs: the start waits for them, and copies and the stop come
  // after it, all under the driver lock.
  uint32_t heard = g_workers.bell.load(std::memory_order_acquire);
  ReleaseSemaphore(g_workers.running, 1, nullptr);
  for (;;) {
    if (g_workers.waitOnAddress != nullptr) {
      heard = WaitForBell(heard);
    } else {
      WaitForSingleObject(g_workers.wake, INFINITE);
    }
    if (g_workers.stopping.load()) return 0;
    // Passed on while there is a chunk for another thread beside this one's.
    if (g_workers.waitOnAddress != nullptr && g_workers.claims.Unclaimed() >= 2) {
      g_workers.wakeByAddressSingle(&g_workers.bell);
    }
    CopyClaimedChunks(g_workers.claims, g_workers.job);
  }
}

// For a copy: the first of the chain of wake-ups, or `workers` units of the semaphore.
void WakeWorkers(LONG workers) {
  if (g_workers.waitOnAddress != nullptr) {
    g_workers.bell.fetch_add(1, std::memory_order_release);
    g_workers.wakeByAddressSingle(&g_workers.bell);
  } else {
    // A failed release (the count at its maximum) only leaves more chunks to the reader.
    ReleaseSemaphore(g_workers.wake, workers, nullptr);
  }
}

// For the stop: every worker at once.
void WakeAllWorkers() {
  if (g_workers.waitOnAddress != nullptr) {
    g_workers.bell.fetch_add(1, std::memory_order_release);
    g_workers.wakeByAddressAll(&g_workers.bell);
  } else {
    ReleaseSemaphore(g_workers.wake, g_workers.count, nullptr);
  }
}

// The system's wait on an address: kernelbase.dll, always loaded in a process that has it,
// exports it from Windows 8 on. No reference is taken, so none is given back.
void FindWaitOnAddress(WorkerSleep sleep) {
  g_workers.waitOnAddress = nullptr;
  g_workers.wakeByAddressSingle = nullptr;
  g_workers.wakeByAddressAll = nullptr;
  if (sleep == WorkerSleep::Semaphore) return;
  HMODULE kernelBase = GetModuleHandleA("kernelbase.dll");
  if (kernelBase == nullptr) return;
  const auto find = [kernelBase](const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(kernelBase, name));
  };
  const auto wait = reinterpret_cast<WaitOnAddressFn>(find("WaitOnAddress"));
  const auto wakeOne = reinterpret_cast<WakeByAddressFn>(find("WakeByAddressSingle"));
  const auto wakeAll = reinterpret_cast<WakeByAddressFn>(find("WakeByAddressAll"));
  if (wait == nullptr || wakeOne == nullptr || wakeAll == nullptr) return;
  g_workers.waitOnAddress = wait;
  g_workers.wakeByAddressSingle = wakeOne;
  g_workers.wakeByAddressAll = wakeAll;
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

// The calling thread wakes the workers, takes chunks itself and waits only for chunks a worker
// has claimed: a worker slow to wake costs nothing, a worker descheduled costs the one chunk it
// holds.
void SplitCopy(const CopyJob& job) {
  g_workers.job = job;
  const auto chunks = static_cast<uint32_t>(job.plan.count);
  if (chunks == 0) return;
  g_workers.claims.Open(chunks);
  const LONG helpers = static_cast<LONG>(chunks - 1 < uint32_t(g_workers.count)
                                             ? chunks - 1 : uint32_t(g_workers.count));
  if (helpers > 0) WakeWorkers(helpers);
  CopyClaimedChunks(g_workers.claims, g_workers.job);
  WaitUntilAllDone(g_workers.claims);
}

bool CopyWorkersWaitOnAddress() { return g_workers.waitOnAddress != nullptr; }

bool SharedCopySplits(size_t outputBytes, size_t bytesPerPixel) {
  return g_workers.count > 0 &&
         SplitsCopy(outputBytes, bytesPerPixel,
                    g_workers.waitOnAddress != nullptr ? WakeCost::Cheap : WakeCost::Semaphore);
}

int CopyWorkersForThisProcess() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
  return CopyWorkersFor(CountBits(process));
}

int StartCopyWorkers(int count, WorkerSleep sleep) {
  if (count > kMaxCopyWorkers) count = kMaxCopyWorkers;
  if (count <= 0 || g_workers.count != 0) return g_workers.count;
  FindWaitOnAddress(sleep);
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
    WakeAllWorkers();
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
  if (!SharedCopySplits(bytes, 1)) return CopyFrameBytesWith(stores, dst, src, bytes);
  CopyJob job{dst, src, 1, SelectedKernelLevel(), stores, PlanFrameChunks(bytes, 1)};
  SplitCopy(job);
}

void SharedExchangeToRgb(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel) {
  const StoreKind stores = StoresFor(bytesPerPixel, pixels);
  if (!SharedCopySplits(3 * pixels, bytesPerPixel)) {
    return ExchangeToRgbAt(SelectedKernelLevel(), stores, dst, src, pixels, bytesPerPixel);
  }
  CopyJob job{dst, src, bytesPerPixel, SelectedKernelLevel(), stores,
              PlanFrameChunks(pixels, bytesPerPixel)};
  SplitCopy(job);
}
