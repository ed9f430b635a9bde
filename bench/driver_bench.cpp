// The frame read through the real DLL's exports against the simulated board, next to the
// kernel alone and memcpy of the same output bytes; and the time from the board's callback
// to Snapshot's return.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pixels/pixel_kernels.h"
#include "bench_buffers.h"
#include "bench_cold.h"
#include "bench_modules.h"
#include "bench_sections.h"
#include "bench_timing.h"
#include "sim_control.h"
#include "vorquill_loader.h"
#include "vorquill.h"

namespace {

// The driver and the board loaded as a host and a test do: the board first, so its options
// hold across the driver's open, from a scratch folder with logging off.
struct Rig {
  // Ends in a backslash, so file names are appended to it directly.
  std::string folder;
  HMODULE board = nullptr;
  // Zeroed, so the destructor can tell from a null module that the driver never loaded.
  VqDriver driver{};
  SimResetFn SimReset = nullptr;
  SimSetOptionFn SimSetOption = nullptr;
  SimGetCounterFn SimGetCounter = nullptr;

  // Stops at the first step that fails and undoes nothing; the destructor clears up after a
  // partial load too.
  bool Load() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps two benches running at once out of each other's folder.
    folder = std::string(temp) + "vorquill-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    SetCurrentDirectoryA(folder.c_str());
    const std::string dll = folder + "Vorquill.dll";
    // FALSE lets the copy replace a DLL left behind under the same name.
    if (!CopyFileA((BenchFolder() + "Vorquill.dll").c_str(), dll.c_str(), FALSE)) return false;
    WritePrivateProfileStringA("Settings", "Logging", "0", (folder + "VORQUILL.ini").c_str());

    board = LoadLibraryA((BenchFolder() + "..\\sim\\multicam.dll").c_str());
    if (board == nullptr || VqLoadDriver(&driver, dll.c_str()) != VQ_LOAD_OK) return false;
    SimReset = FindExport<SimResetFn>(board, "SimReset");
    SimSetOption = FindExport<SimSetOptionFn>(board, "SimSetOption");
    SimGetCounter = FindExport<SimGetCounterFn>(board, "SimGetCounter");
    return SimReset && SimSetOption && SimGetCounter;
  }

  // The settings the next Open reads: logging on or off.
  void SetLogging(bool on) const {
    WritePrivateProfileStringA("Settings", "Logging", on ? "1" : "0", (folder + "VORQUILL.ini").c_str());
  }

  // Sets the board up for one format and opens the driver on it, reading the settings file as
  // SetLogging last left it. A caller pairs it with CloseDriver before the next Open.
  bool Open(const FrameFormat& format) {
    SimReset();
    SimSetOption("Width", format.width);
    SimSetOption("Height", format.height);
    SimSetOption("BytesPerPixel", format.bytesPerPixel);
    SimSetOption("FrameDelayMs", 0);
    if (driver.OpenDriver() != 0) return false;
    // Takes one frame, so ReadFrame has something to copy without each benchmark calling Snapshot
    // first; an error in it makes Open fail.
    driver.Snapshot();
    return driver.DeviceError() == VQ_ERROR_NONE;
  }

  // The order matters: the driver is closed while the board is still loaded, and both are unloaded
  // before the files go, since Windows does not delete a loaded DLL. The process then leaves the
  // scratch folder, because a current directory cannot be removed, and the files are deleted first
  // because RemoveDirectory takes only an empty folder.
  ~Rig() {
    if (driver.module != nullptr) driver.CloseDriver();
    VqUnloadDriver(&driver);
    if (board) FreeLibrary(board);
    SetCurrentDirectoryA(BenchFolder().c_str());
    DeleteFileA((folder + "Vorquill.dll").c_str());
    DeleteFileA((folder + "VORQUILL.ini").c_str());
    DeleteFileA((folder + VQ_LOG_FILE_NAME).c_str());
    RemoveDirectoryA(folder.c_str());
  }
};

// Times memcpy, the kernel and ReadFrame on one format, first warm and then cold. The order of
// `candidates` is fixed: memcpy at 0 is the base of the ratios, and ReadFrame is read back at 2.
void BenchReadFrame(Rig& rig, const FrameFormat& format) {
  const size_t pixels = static_cast<size_t>(format.width) * format.height;
  const size_t bpp = static_cast<size_t>(format.bytesPerPixel);
  // Four-byte pixels come out as three, so 640x480 reads 1228800 bytes and writes 921600.
  const size_t outBytes = (bpp <= 2 ? bpp : 3) * pixels;
  std::printf("  %dx%d, %d byte(s) per pixel, %zu output bytes\n", format.width, format.height,
              format.bytesPerPixel, outBytes);
  if (!rig.Open(format)) {
    std::printf("    the driver did not open on this format\n");
    // Open also fails when the driver opened but its first snapshot did not succeed, so the driver
    // is closed here as well.
    rig.driver.CloseDriver();
    return;
  }
  // The kernel and memcpy on buffers as ReadFrame has them: a page-aligned frame, the host's
  // heap buffer.
  const PageBuffer source(bpp * pixels);
  uint8_t* const src = source.data();
  // Writing the frame faults its pages in before anything is timed.
  std::memset(src, 0x5A, bpp * pixels);
  std::vector<uint8_t> dst(outBytes);
  std::printf("    source at %zu mod 4096 (VirtualAlloc), destination at %zu mod 4096 "
              "(std::vector)\n", PageOffset(src), PageOffset(dst.data()));
  std::vector<Candidate> candidates;
  // Copies the output size, not the frame size, so all three candidates write the same number of
  // bytes.
  candidates.push_back({"memcpy", [&] { std::memcpy(dst.data(), src, outBytes); }});
  if (bpp <= 2) {
    candidates.push_back(
        {"kernel alone", [&] { CopyFrameBytes(dst.data(), src, outBytes); }});
  } else {
    candidates.push_back(
        {"kernel alone", [&] { ExchangeToRgb(dst.data(), src, pixels, bpp); }});
  }
  candidates.push_back({"ReadFrame", [&] { rig.driver.ReadFrame(dst.data()); }});
  // Sizes the eviction block of the cold pass and decides in PrintBoundedFigure whether a warm
  // figure counts as in the cache.
  const size_t cache = LastLevelCacheBytes();
  // ReadFrame's threads: as the driver's own split decides, which the bench's copy shares.
  const int threads = FrameReadThreads(format);
  for (const bool isCold : {false, true}) {
    std::printf("   %s\n", isCold ? "cold: the caches flushed before each call"
                                   : "warm: the same frame every call");
    // A cold round makes a single call after each eviction, since a repeat would find its data
    // cached; a warm round repeats the call in a batch.
    const std::vector<double> seconds = isCold ? MedianSecondsPerColdCall(candidates, 21, cache)
                                               : MedianSecondsPerCall(candidates);
    PrintRates(candidates, seconds, outBytes);
    std::printf("    %-22s %8.1f us per call\n", "ReadFrame", seconds[2] * 1e6);
    const char* const kNames[] = {"memcpy", "kernel", "readframe"};
    for (size_t i = 0; i < 3; ++i) {
      const std::string name = std::string(isCold ? "cold-" : "") + kNames[i];
      // The ratio divides memcpy's time by the candidate's: 100 us against 50 us gives 2.0. Only
      // ReadFrame is reported with the split's thread count; the other two run on the calling
      // thread.
      PrintBoundedFigure(name.c_str(), format.width, format.height, format.bytesPerPixel,
                         "vector", seconds[i] > 0 ? seconds[0] / seconds[i] : 0.0,
                         i == 2 ? threads : 1, GigabytesPerSecond(outBytes, seconds[i]),
                         isCold, cache);
    }
  }
  rig.driver.CloseDriver();
}

// ReadFrame with logging on (five lines per call, each opening, appending to and closing the
// log file) and off, each against memcpy of the same bytes in its own open.
void BenchLoggedReadFrame(Rig& rig, const FrameFormat& format, const char* name) {
  const size_t outBytes = OutputBytes(format);
  std::vector<uint8_t> dst(outBytes);
  std::vector<uint8_t> src(outBytes, 0x5A);
  std::printf("  %s: %dx%d, %d byte(s) per pixel, %zu output bytes\n", name, format.width,
              format.height, format.bytesPerPixel, outBytes);
  for (const bool logging : {false, true}) {
    // Must come before Open, which is when the driver reads the setting.
    rig.SetLogging(logging);
    if (!rig.Open(format)) {
      std::printf("    the driver did not open on this format\n");
      rig.driver.CloseDriver();
      continue;
    }
    const std::vector<Candidate> candidates = {
        {"memcpy", [&] { std::memcpy(dst.data(), src.data(), outBytes); }},
        {logging ? "ReadFrame, logging on" : "ReadFrame, logging off",
         [&] { rig.driver.ReadFrame(dst.data()); }}};
    // Five rounds with batches of at least 0.05 s, in place of the default nine of 0.03 s.
    const std::vector<double> seconds = MedianSecondsPerCall(candidates, 5, 0.05);
    PrintRates(candidates, seconds, outBytes);
    std::printf("    %-22s %8.1f us per call\n", candidates[1].label.c_str(), seconds[1] * 1e6);
    rig.driver.CloseDriver();
    // Deleted once the driver is closed, so the next logged run does not append to this one's
    // file.
    DeleteFileA((rig.folder + VQ_LOG_FILE_NAME).c_str());
  }
  // Leaves the setting off for whatever opens the driver next.
  rig.SetLogging(false);
}

// Turns a count of performance counter ticks into microseconds: 25000 ticks at 10 MHz are 2500.
double Microseconds(LARGE_INTEGER ticks) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1e6 * static_cast<double>(ticks.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void BenchSnapshotLatency(Rig& rig) {
  std::printf("Callback to Snapshot's return, 100 snapshots of a 640x480 grey frame\n");
  if (!rig.Open({640, 480, 1})) {
    std::printf("  the driver did not open\n");
    return;
  }
  std::vector<double> latencies;
  for (int i = 0; i < 100; ++i) {
    rig.driver.Snapshot();
    // Read straight after Snapshot returns, before the board is asked for its counter, so that
    // call is not part of the latency.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const int32_t signalled = rig.SimGetCounter("LastSignalMicros");
    // A negative counter means no signal time, and a failed snapshot has no latency to report;
    // both are left out, so fewer than 100 values may be summed up.
    if (signalled < 0 || rig.driver.DeviceError() != VQ_ERROR_NONE) continue;
    // The board keeps the low 31 bits of the same microsecond clock.
    const auto nowMicros = static_cast<uint32_t>(static_cast<uint64_t>(Microseconds(now)) & 0x7FFFFFFF);
    // Masking the difference to 31 bits keeps it right when the clock wraps between signal and
    // return: a signal at 0x7FFFFFF0 and a return at 0x10 give 32 us.
    latencies.push_back(static_cast<double>((nowMicros - static_cast<uint32_t>(signalled)) & 0x7FFFFFFF));
  }
  rig.driver.CloseDriver();
  if (latencies.empty()) {
    std::printf("  the board reports no signal time\n");
    return;
  }
  // Sorting puts the fastest at the front, the slowest at the back and the median in the middle.
  std::sort(latencies.begin(), latencies.end());
  std::printf("  median %.1f us, fastest %.1f us, slowest %.1f us over %zu snapshots\n",
              latencies[latencies.size() / 2], latencies.front(), latencies.back(),
              latencies.size());
}

// Kernel plus user time of the calling thread alone, so the driver's other threads do not count; 0
// when the times cannot be read.
double ThreadSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  const auto value = [](const FILETIME& t) {
    // A FILETIME counts units of 100 ns in two 32-bit halves: a high half of 0 and a low half of
    // 10000000 make 1 second.
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
  };
  return value(kernel) + value(user);
}

// Snapshot polls until the frame or 300 ms: processor time of the calling thread over the wall
// time of 100 snapshots, with the board 20 ms from grab to frame (a 50 fps camera).
void BenchSnapshotProcessor(Rig& rig) {
  std::printf("Processor time of the thread in Snapshot, 100 snapshots 20 ms apart\n");
  if (!rig.Open({640, 480, 1})) {
    std::printf("  the driver did not open\n");
    return;
  }
  // Set after Open, which puts the delay at 0; set earlier it would be overwritten.
  rig.SimSetOption("FrameDelayMs", 20);
  LARGE_INTEGER start, end;
  const double cpuStart = ThreadSeconds();
  QueryPerformanceCounter(&start);
  int delivered = 0;
  for (int i = 0; i < 100; ++i) {
    rig.driver.Snapshot();
    if (rig.driver.DeviceError() == VQ_ERROR_NONE) ++delivered;
  }
  QueryPerformanceCounter(&end);
  const double cpu = ThreadSeconds() - cpuStart;
  LARGE_INTEGER span;
  span.QuadPart = end.QuadPart - start.QuadPart;
  const double wall = Microseconds(span) * 1e-6;
  rig.driver.CloseDriver();
  // Processor time over wall time: 0.5 s in 2.0 s prints as 25%.
  std::printf("  %d of 100 frames, %.2f s of processor time in %.2f s (%.0f%% of one processor)\n",
              delivered, cpu, wall, wall > 0 ? 100.0 * cpu / wall : 0.0);
}

}  // namespace

// One Rig serves all the benchmarks, each opening and closing the driver for itself, so the DLL
// and the board are loaded once. Its destructor cleans up on the early return as well.
void RunDriverBench() {
  Rig rig;
  if (!rig.Load()) {
    std::printf("Frame read through the exports: the driver or the simulated board did not load\n");
    return;
  }
  std::printf("ReadFrame through the exports against the simulated board, logging off\n"
              "(ratio: GB/s over memcpy GB/s of the same output bytes)\n");
  for (const FrameFormat& format : kBenchFormats) BenchReadFrame(rig, format);
  BenchSnapshotLatency(rig);
  BenchSnapshotProcessor(rig);
  std::printf("ReadFrame with the driver's log on and off (ratio: GB/s over memcpy GB/s)\n");
  // The three formats write 3024048, 36864 and 307200 bytes per call, which shows how the log's
  // cost weighs on large and small frames.
  BenchLoggedReadFrame(rig, {1004, 1004, 3}, "the default camera");
  BenchLoggedReadFrame(rig, {128, 96, 3}, "the 2000 fps camera");
  BenchLoggedReadFrame(rig, {640, 480, 1}, "640x480 grey");
}
