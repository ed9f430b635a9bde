// The frame read's copy decision: a copy during which the callback reported the copied buffer
// filled again is made again from the newest frame, a bounded number of times.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/frame_copy.h"
#include "acquisition/parallel_copy.h"
#include "driver/driver_state.h"
#include "log/log.h"
#include "log_file.h"
#include "temp_folder.h"
#include "vorquill.h"

extern "C" int32_t VQ_CALL ReadFrame(uint8_t* destination);

namespace {

// What the callback reports while copy number `during` (from 0) runs.
struct Report {
  int during;
  int buffer;  // its fill count goes up and it becomes the current frame
};

struct CopyCase {
  const char* name;
  std::vector<Report> reports;
  std::vector<int> expectedSources;  // buffer copied by each copy, in order
  bool expectedMixed = false;        // the last copy too saw its buffer refilled
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class FrameCopy : public ::testing::TestWithParam<CopyCase> {
 protected:
  void SetUp() override {
    for (int i = 0; i < kFrameBufferCount; ++i) g_acq.frameBuffers[i] = memory_[i];
    g_acq.currentFrame.store(memory_[0]);
  }
  void TearDown() override {
    for (uint8_t*& buffer : g_acq.frameBuffers) buffer = nullptr;
    g_acq.currentFrame.store(nullptr);
  }
  int Index(const uint8_t* frame) const {
    for (int i = 0; i < kFrameBufferCount; ++i) {
      if (frame == memory_[i]) return i;
    }
    return -1;
  }

  uint8_t memory_[kFrameBufferCount][16] = {};
};

TEST_P(FrameCopy, CopiesAgainOnlyWhileTheCopiedBufferWasRefilled) {
  const CopyCase& c = GetParam();
  std::vector<int> sources;
  bool mixed = true;
  const uint8_t* last = CopyWhole(g_acq.currentFrame.load(), [&](const uint8_t* source) {
    const int copy = static_cast<int>(sources.size());
    sources.push_back(Index(source));
    for (const Report& r : c.reports) {
      if (r.during != copy) continue;
      g_acq.fillCounts[r.buffer].fetch_add(1);
      g_acq.currentFrame.store(memory_[r.buffer]);
    }
  }, &mixed);
  EXPECT_EQ(sources, c.expectedSources);
  EXPECT_EQ(mixed, c.expectedMixed);
  EXPECT_EQ(Index(last), c.expectedSources.back());
}

INSTANTIATE_TEST_SUITE_P(
    Reports, FrameCopy,
    ::testing::Values(
        CopyCase{"NoneDuringTheCopy", {}, {0}},
        CopyCase{"CopiedBufferRefilled", {{0, 0}}, {0, 0}},
        CopyCase{"AnotherBufferFilled", {{0, 1}}, {0}},
        // Refilled, and a newer frame came in another buffer: that one is copied.
        CopyCase{"RefilledThenANewerFrame", {{0, 0}, {0, 1}}, {0, 1}},
        CopyCase{"NewerFrameRefilledInTurn", {{0, 0}, {0, 1}, {1, 1}}, {0, 1, 1}},
        CopyCase{"RefilledDuringEveryCopyStopsAtTheBound", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {0, 0, 0}, true},
        CopyCase{"RefilledUntilTheLastCopyIsWhole", {{0, 0}, {1, 0}}, {0, 0, 0}, false}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

static_assert(kMaxRecopies == 2, "the bound case above expects three copies");

// ReadFrame with the copied buffer refilled during every copy, as a board that keeps reporting
// the same buffer would: the log says the read stayed mixed, naming the buffer; a read with no
// refill says nothing. In this process, logging on, in a folder of the test's own.
class MixedRead : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLoggingFlag(1);
    g_driver.open = 1;
    frame_.assign(size_t{64} << 20, 0x5A);
    g_acq.frameWidth = 4096;
    g_acq.frameHeight = 4096;
    g_acq.bytesPerPixel = 4;
    g_acq.frameSize = static_cast<int32_t>(frame_.size());
    g_acq.frameBuffers[1] = frame_.data();
    g_acq.currentFrame.store(frame_.data());
  }
  void TearDown() override {
    CloseLog();
    SetLoggingFlag(0);
    g_acq.currentFrame.store(nullptr);
    g_acq.frameBuffers[1] = nullptr;
    g_acq.frameSize = 0;
    g_driver.open = 0;
  }
  std::vector<std::string> MixedLines() const {
    std::vector<std::string> found;
    for (const std::string& line : LogMessages(folder_ / VQ_LOG_FILE_NAME)) {
      if (line.rfind("Read Mixed", 0) == 0) found.push_back(line);
    }
    return found;
  }

  TempFolder folder_;
  CurrentDirectory cwd_{folder_.path()};
  std::vector<uint8_t> frame_;
};

TEST_F(MixedRead, IsLoggedWithItsBufferOnlyWhenEveryCopySawARefill) {
  std::vector<uint8_t> host(size_t{48} << 20);
  ASSERT_EQ(ReadFrame(host.data()), 48 << 20);
  EXPECT_TRUE(MixedLines().empty()) << "a read with no refill was called mixed";

  // The refills come from a thread of their own, as the board's callback would, as fast as it
  // can. A copy of 64 MiB outlasts a time slice, so that every copy sees some even where the
  // two threads share one processor in turn. The reads start once the refiller runs and go
  // on, within a bound, until one is called mixed.
  std::atomic<bool> stop{false};
  const auto before = g_acq.fillCounts[1].load();
  std::thread refiller([&] {
    while (!stop.load()) g_acq.fillCounts[1].fetch_add(1);
  });
  while (g_acq.fillCounts[1].load() == before) std::this_thread::yield();
  int32_t result = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (MixedLines().empty() && std::chrono::steady_clock::now() < giveUp) result = ReadFrame(host.data());
  stop.store(true);
  refiller.join();
  EXPECT_EQ(result, 48 << 20) << "a mixed read still returns the frame";
  const std::string address = std::to_string(static_cast<int32_t>(reinterpret_cast<uintptr_t>(frame_.data())));
  ASSERT_FALSE(MixedLines().empty());
  EXPECT_EQ(MixedLines().front(), "Read Mixed  Buffer 1  " + address);
}

}  // namespace
