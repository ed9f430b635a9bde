// The benchmark's sections and the frame formats they all measure.
#pragma once

struct FrameFormat {
  int width;
  int height;
  int bytesPerPixel;
};

inline constexpr FrameFormat kBenchFormats[] = {
    {640, 480, 1},   {640, 480, 2},   {640, 480, 3},   {640, 480, 4},
    {2048, 1088, 1}, {2048, 1088, 2}, {2048, 1088, 3}, {2048, 1088, 4},
    {4096, 3000, 1}, {4096, 3000, 2}, {4096, 3000, 3}, {4096, 3000, 4}};

// The kernels alone against memcpy (kernel_bench.cpp).
void RunKernelBench();
// The colour paths at a range of destination page offsets (offset_bench.cpp).
void RunOffsetBench();
// ReadFrame through the DLL's exports against the simulated board, and the time from the
// board's callback to Snapshot's return (driver_bench.cpp).
void RunDriverBench();
