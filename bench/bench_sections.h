// The benchmark's sections and the frame formats they all measure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/pixel_kernels.h"
#include "bench_buffers.h"
#include "bench_timing.h"

// The level's name in the benchmark's figures.
inline const char* KernelLevelName(KernelLevel level) {
  switch (level) {
    case KernelLevel::Scalar: return "scalar";
    case KernelLevel::Ssse3: return "ssse3";
    case KernelLevel::Avx2: return "avx2";
  }
  return "?";
}

struct FrameFormat {
  int width;
  int height;
  int bytesPerPixel;
};

inline constexpr FrameFormat kBenchFormats[] = {
    {640, 480, 1},   {640, 480, 2},   {640, 480, 3},   {640, 480, 4},
    {2048, 1088, 1}, {2048, 1088, 2}, {2048, 1088, 3}, {2048, 1088, 4},
    {4096, 3000, 1}, {4096, 3000, 2}, {4096, 3000, 3}, {4096, 3000, 4}};

// The bytes the frame read writes for a frame of this format.
inline size_t OutputBytes(const FrameFormat& format) {
  const size_t pixels = static_cast<size_t>(format.width) * static_cast<size_t>(format.height);
  return (format.bytesPerPixel <= 2 ? static_cast<size_t>(format.bytesPerPixel) : 3) * pixels;
}

// A frame of `format` as the driver holds it: page-aligned, filled with FillPattern.
struct SourceFrame {
  explicit SourceFrame(const FrameFormat& format)
      : pixels(static_cast<size_t>(format.width) * static_cast<size_t>(format.height)),
        bytesPerPixel(static_cast<size_t>(format.bytesPerPixel)),
        outputBytes(OutputBytes(format)),
        buffer(bytesPerPixel * pixels) {
    FillPattern(buffer.data(), bytesPerPixel * pixels);
  }
  const uint8_t* data() const { return buffer.data(); }
  size_t pixels;
  size_t bytesPerPixel;
  size_t outputBytes;
  PageBuffer buffer;
};

// The copy ReadFrame makes of a frame of this format, labelled "auto": split among the copy
// workers the benchmark started as the driver starts them, when the frame is large enough.
// FrameReadThreads: how many threads that copy runs on (kernel_bench.cpp).
// The copy ReadFrame makes and the same on the calling thread alone, as calls.
void FrameReadCopy(const FrameFormat& format, uint8_t* dst, const uint8_t* src);
void SingleThreadCopy(const FrameFormat& format, uint8_t* dst, const uint8_t* src);
Candidate FrameReadKernel(const FrameFormat& format, uint8_t* dst, const uint8_t* src);
int FrameReadThreads(const FrameFormat& format);
// The same copy on the calling thread alone, labelled "single".
Candidate SingleThreadKernel(const FrameFormat& format, uint8_t* dst, const uint8_t* src);

// The kernels alone against memcpy, into a std::vector and into a page-aligned block
// (kernel_bench.cpp).
void RunKernelBench();
// The frame read's kernels over a sweep of frame sizes (sweep_bench.cpp).
void RunSweepBench();
// The colour paths at a range of destination page offsets (offset_bench.cpp).
void RunOffsetBench();
// The split copy with 0 to the most workers, and the workers' processor time while idle
// (thread_bench.cpp).
void RunThreadBench();
// ReadFrame through the DLL's exports against the simulated board, and the time from the
// board's callback to Snapshot's return (driver_bench.cpp).
void RunDriverBench();
// The time the tracer adds to a vendor call and to a signal (trace_bench.cpp).
void RunTraceBench();
// The processors, the kernel level, the last-level cache and memcpy's bandwidth beyond the
// cache, for the line that names the machine above each measured table (machine_bench.cpp).
void RunMachineBench();
