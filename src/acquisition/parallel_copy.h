// The open driver's copy workers, and the frame read's copies that share their frames with
// them.
#pragma once

#include <cstddef>
#include <cstdint>

// The workers OpenDriver starts here: by CopyWorkersFor, from the processors this process may
// run on.
int CopyWorkersForThisProcess();

// Starts `count` workers (at most kMaxCopyWorkers) and returns once each is running (its
// thread start, which clears the last error, is over); returns how many started. Expects none
// running. Under the driver lock, never under the loader lock. They sleep on the system's wait
// on an address where it has one, unless `sleep` asks for the semaphore that serves elsewhere.
enum class WorkerSleep { Best, Semaphore };
int StartCopyWorkers(int count, WorkerSleep sleep = WorkerSleep::Best);
// Wakes the workers to end and joins them; nothing when none runs. Under the driver lock, never
// under the loader lock.
void StopCopyWorkers();
int CopyWorkersRunning();
// Whether the running workers sleep on a wait on an address (false: on a semaphore).
bool CopyWorkersWaitOnAddress();
// Whether the frame read's copy of `outputBytes` from frames of `bytesPerPixel` is split among
// the running workers.
bool SharedCopySplits(size_t outputBytes, size_t bytesPerPixel);

// The frame read's block copy and colour path (pixel_kernels.h), each made by the calling
// thread alone or, for a large frame while workers run, by it and the workers together: the
// same bytes either way. One at a time (the driver lock).
void SharedCopyFrameBytes(uint8_t* dst, const uint8_t* src, size_t bytes);
void SharedExchangeToRgb(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel);

struct CopyJob;
// `job` made by the calling thread and the running workers, whatever its size (the benchmark
// measures where splitting pays).
void SplitCopy(const CopyJob& job);
