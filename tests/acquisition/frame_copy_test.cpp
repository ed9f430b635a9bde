// The frame read's copy decision: a copy during which the callback reported the copied buffer
// filled again is made again from the newest frame, a bounded number of times.
#include <gtest/gtest.h>

#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/frame_copy.h"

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
  const uint8_t* last = CopyWhole(g_acq.currentFrame.load(), [&](const uint8_t* source) {
    const int copy = static_cast<int>(sources.size());
    sources.push_back(Index(source));
    for (const Report& r : c.reports) {
      if (r.during != copy) continue;
      g_acq.fillCounts[r.buffer].fetch_add(1);
      g_acq.currentFrame.store(memory_[r.buffer]);
    }
  });
  EXPECT_EQ(sources, c.expectedSources);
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
        CopyCase{"RefilledDuringEveryCopyStopsAtTheBound", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

static_assert(kMaxRecopies == 2, "the bound case above expects three copies");

}  // namespace
