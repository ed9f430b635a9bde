// ReadFrame with 1 to the most copy workers, whatever the machine: the frame reaches the host byte for
// byte as the calling thread alone copies it, either side of the size where the copy is split
// and at odd sizes; the workers start and end without leaving a thread or a handle, and use no
// processor while they wait.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/copy_chunks.h"
#include "acquisition/parallel_copy.h"
#include "pixels/pixel_kernels.h"
#include "driver/driver_state.h"
#include "log/log.h"
#include "process_usage.h"
#include "vorquill.h"

extern "C" int32_t VQ_CALL ReadFrame(uint8_t* destination);

namespace {

// The smallest output of frames of `bytesPerPixel` the running workers split, found from the
// rule itself.
size_t SplitOutputBytes(size_t bytesPerPixel = 3) {
  size_t low = 1, high = size_t{1} << 31;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (SharedCopySplits(mid, bytesPerPixel)) high = mid; else low = mid + 1;
  }
  return low;
}

struct Geometry {
  int32_t width, height, bytesPerPixel;
};

// An open driver as ReadFrame sees it: one frame buffer holding the current frame, logging off;
// its workers sleeping on the system's wait on an address, or on the semaphore that serves
// where the system has none.
class SharedReadFrame : public ::testing::TestWithParam<WorkerSleep> {
 protected:
  void SetUp() override {
    SetLoggingFlag(0);
    g_driver.open = 1;
  }
  void TearDown() override {
    StopCopyWorkers();
    g_acq.currentFrame.store(nullptr);
    g_acq.frameBuffers[0] = nullptr;
    g_driver.open = 0;
  }
  // ReadFrame's bytes and result for a frame of `g` with random content.
  std::vector<uint8_t> Read(const Geometry& g, std::mt19937& rng, int32_t* result) {
    const size_t pixels = size_t(g.width) * size_t(g.height);
    frame_.resize(pixels * g.bytesPerPixel);
    for (uint8_t& b : frame_) b = static_cast<uint8_t>(rng());
    g_acq.frameWidth = g.width;
    g_acq.frameHeight = g.height;
    g_acq.bytesPerPixel = g.bytesPerPixel;
    g_acq.frameSize = static_cast<int32_t>(frame_.size());
    g_acq.frameBuffers[0] = frame_.data();
    g_acq.currentFrame.store(frame_.data());
    std::vector<uint8_t> out((g.bytesPerPixel <= 2 ? g.bytesPerPixel : 3) * pixels + 64, 0xA5);
    *result = ReadFrame(out.data());
    return out;
  }
  std::vector<uint8_t> Alone(const Geometry& g) const {
    const size_t pixels = size_t(g.width) * size_t(g.height);
    std::vector<uint8_t> out((g.bytesPerPixel <= 2 ? g.bytesPerPixel : 3) * pixels + 64, 0xA5);
    if (g.bytesPerPixel <= 2) {
      CopyFrameBytes(out.data(), frame_.data(), frame_.size());
    } else {
      ExchangeToRgb(out.data(), frame_.data(), pixels, size_t(g.bytesPerPixel));
    }
    return out;
  }

  std::vector<uint8_t> frame_;
};

TEST_P(SharedReadFrame, GivesTheBytesOfOneThreadWithOneToTheMostWorkers) {
  std::mt19937 rng(24);
  for (int workers = 1; workers <= kMaxCopyWorkers; ++workers) {
    ASSERT_EQ(StartCopyWorkers(workers, GetParam()), workers);
    // Lines of 1024 pixels around the split, and odd frames above it: their last chunk is short
    // and ends inside a pixel group of the kernels.
    const auto splitLines = static_cast<int32_t>(SplitOutputBytes() / (3 * 1024));
    const auto wideLines = static_cast<int32_t>(SplitOutputBytes(4) / (3 * 1024));
    const Geometry kGeometries[] = {
        {1024, splitLines - 1, 3}, {1024, splitLines, 3},     {1024, splitLines + 1, 3},
        {1024, splitLines + 1, 4}, {4097, 1023, 3},           {4099, 1021, 4},
        {3001, 2999, 1},           {2047, 3001, 2},           {1024, splitLines + 1, 5},
        {1024, wideLines - 1, 4},  {1024, wideLines, 4},      {1024, wideLines + 1, 4},
    };
    for (const Geometry& g : kGeometries) {
      SCOPED_TRACE(::testing::Message() << workers << " workers, " << g.width << " x " << g.height
                                        << ", " << g.bytesPerPixel << " bytes per pixel");
      int32_t result = 0;
      const std::vector<uint8_t> read = Read(g, rng, &result);
      const size_t out = size_t(g.width) * size_t(g.height) * (g.bytesPerPixel <= 2 ? g.bytesPerPixel : 3);
      EXPECT_EQ(result, static_cast<int32_t>(out));
      ASSERT_TRUE(read == Alone(g)) << "the bytes differ, or a byte past the frame was written";
    }
    StopCopyWorkers();
  }
}

// Each start is undone by its stop: 200 of them leave the process's threads and handles as they
// were, and after a read the workers sleep until the next.
TEST_P(SharedReadFrame, WorkersComeAndGoWithoutATraceAndSleepWhileIdle) {
  const ProcessUsage before = MeasureProcessUsage();
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(StartCopyWorkers(1 + i % kMaxCopyWorkers, GetParam()), 1 + i % kMaxCopyWorkers);
    StopCopyWorkers();
  }
  const ProcessUsage after = MeasureProcessUsage();
  EXPECT_EQ(after.threads, before.threads) << DescribeChange(before, after);
  EXPECT_EQ(after.handles, before.handles) << DescribeChange(before, after);
  EXPECT_EQ(CopyWorkersRunning(), 0);

  // Asked for more than the cap, the start runs the cap's number: no more threads than the
  // workers' record holds.
  ASSERT_EQ(StartCopyWorkers(kMaxCopyWorkers + 5, GetParam()), kMaxCopyWorkers);
  EXPECT_EQ(MeasureProcessUsage().threads, before.threads + kMaxCopyWorkers);
  ASSERT_LT(SplitOutputBytes(), size_t{1} << 31) << "the workers split no copy";
  std::mt19937 rng(5);
  int32_t result = 0;
  const Geometry split{1024, static_cast<int32_t>(SplitOutputBytes() / (3 * 1024)) + 1, 3};
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint8_t> read = Read(split, rng, &result);
    ASSERT_TRUE(read == Alone(split)) << "read " << i;
  }
  const auto processSeconds = [] {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto value = [](FILETIME t) {
      return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
    };
    return value(kernel) + value(user);
  };
  const double idleStart = processSeconds();
  Sleep(1000);  // the processor time of a second of idling is what is measured
  // Seven threads spinning would use 7 s; the bound is wide for a loaded machine's clock.
  EXPECT_LT(processSeconds() - idleStart, 0.2) << "the idle workers used the processor";
}

// Where the system exports the wait on an address the workers sleep on it, and they sleep on
// the semaphore only when asked to.
TEST_P(SharedReadFrame, WorkersSleepOnTheWaitOnAddressWhereTheSystemHasIt) {
  HMODULE kernelBase = GetModuleHandleA("kernelbase.dll");
  const bool systemHasIt = kernelBase != nullptr &&
                           GetProcAddress(kernelBase, "WaitOnAddress") != nullptr &&
                           GetProcAddress(kernelBase, "WakeByAddressAll") != nullptr;
  ASSERT_EQ(StartCopyWorkers(2, GetParam()), 2);
  const bool cheap = GetParam() == WorkerSleep::Best && systemHasIt;
  EXPECT_EQ(CopyWorkersWaitOnAddress(), cheap);
  // Split from the size the rule names for that wake-up.
  const WakeCost wake = cheap ? WakeCost::Cheap : WakeCost::Semaphore;
  for (size_t bytes : {size_t{1} << 20, size_t{3} << 20, size_t{11} << 20, size_t{40} << 20}) {
    for (size_t bpp : {size_t{1}, size_t{3}, size_t{4}}) {
      EXPECT_EQ(SharedCopySplits(bytes, bpp), SplitsCopy(bytes, bpp, wake))
          << bytes << " bytes of " << bpp;
    }
  }
  StopCopyWorkers();
  EXPECT_FALSE(SharedCopySplits(size_t{40} << 20, 3)) << "no workers, no split";
}

INSTANTIATE_TEST_SUITE_P(Sleep, SharedReadFrame,
                         ::testing::Values(WorkerSleep::Best, WorkerSleep::Semaphore),
                         [](const ::testing::TestParamInfo<WorkerSleep>& info) {
                           return info.param == WorkerSleep::Best ? "Best" : "Semaphore";
                         });

}  // namespace
