#include "memory_limit.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

// A memory that reads `gbps[i]` GB/s at its i-th measurement (the last one from then on).
struct ScriptedMemory {
  std::vector<double> gbps;
  int calls = 0;
  double operator()() {
    const size_t at = static_cast<size_t>(calls) < gbps.size() ? static_cast<size_t>(calls)
                                                                 : gbps.size() - 1;
    ++calls;
    return gbps[at];
  }
};

ReadLimit LimitOf(ScriptedMemory& memory) {
  return ReadLimit([&memory] { return memory(); });
}

struct FigureCase {
  const char* what;
  double outputGbps;
  int bytesPerPixel;
  bool bounded;
  bool suspect;
};

TEST(MemoryLimit, MarksOnlyWhatTheSourceCannotHaveArrivedAt) {
  // The memory reads 30 GB/s, whenever it is measured.
  const FigureCase cases[] = {
      {"well under the limit", 12.0, 3, true, false},
      {"exactly the limit", 30.0, 3, true, false},
      {"just over the limit", 30.5, 3, true, true},
      {"grey frames read what they write", 30.5, 1, true, true},
      {"4 -> 3 reads a third more: 24 written is 32 read", 24.0, 4, true, true},
      {"4 -> 3 at 22 written is 29.3 read", 22.0, 4, true, false},
      {"in the cache, nothing bounds it", 90.0, 3, false, false},
      {"in the cache, 4 -> 3", 90.0, 4, false, false},
  };
  for (const FigureCase& c : cases) {
    ScriptedMemory memory{{30.0}};
    ReadLimit limit = LimitOf(memory);
    EXPECT_EQ(limit.Suspect(c.outputGbps, c.bytesPerPixel, c.bounded), c.suspect) << c.what;
  }
}

TEST(MemoryLimit, AFigurePastTheLimitHasTheMemoryMeasuredAgainBesideIt) {
  // Measured at 20 GB/s while the machine was busy, 35 GB/s beside the figure.
  ScriptedMemory memory{{20.0, 35.0}};
  ReadLimit limit = LimitOf(memory);
  EXPECT_FALSE(limit.Suspect(10.0, 3, true));
  EXPECT_EQ(memory.calls, 1) << "a figure under the limit costs no measurement";
  EXPECT_FALSE(limit.Suspect(33.0, 3, true)) << "within what the memory carried beside it";
  EXPECT_EQ(memory.calls, 2);
  EXPECT_DOUBLE_EQ(limit.Best(), 35.0);
  EXPECT_TRUE(limit.Suspect(40.0, 3, true)) << "past every measurement, the one beside it too";
  EXPECT_EQ(memory.calls, 3);
}

TEST(MemoryLimit, KeepsTheBestMeasurementWhenALaterOneDips) {
  ScriptedMemory memory{{35.0, 18.0}};
  ReadLimit limit = LimitOf(memory);
  EXPECT_FALSE(limit.Suspect(30.0, 3, true));
  EXPECT_TRUE(limit.Suspect(36.0, 3, true));  // measured again: 18, the limit stays 35
  EXPECT_DOUBLE_EQ(limit.Best(), 35.0);
  EXPECT_FALSE(limit.Suspect(34.0, 3, true)) << "a dip in the memory's figure marks nothing";
}

TEST(MemoryLimit, NothingIsSuspectWhenTheMemoryCouldNotBeMeasured) {
  ScriptedMemory memory{{0.0}};
  ReadLimit limit = LimitOf(memory);
  EXPECT_FALSE(limit.Suspect(50.0, 3, true));
  EXPECT_DOUBLE_EQ(limit.Best(), 0.0);
}

TEST(MemoryLimit, AWarmFigureIsHeldToTheMemoryOnlyBeyondTheCachesOfItsThreads) {
  constexpr size_t kCache = size_t{32} << 20;
  struct Case {
    bool cold;
    size_t dataBytes;
    int threads;
    bool bounded;
  } const cases[] = {
      {true, 1 << 20, 1, true},           // cold: from memory, however small
      {true, 1 << 20, 4, true},
      {false, kCache, 1, false},          // warm, fits the one cache
      {false, kCache + 1, 1, true},       // warm, one thread, beyond its cache
      {false, 3 * kCache, 4, false},      // warm, four threads may hold four caches
      {false, 4 * kCache + 1, 4, true},
      {false, kCache + 1, 0, true},       // no thread count: one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemoryBounds(c.cold, c.dataBytes, kCache, c.threads), c.bounded)
        << (c.cold ? "cold " : "warm ") << c.dataBytes << " bytes on " << c.threads;
  }
}

TEST(MemoryLimit, TheBestRoundIsTheBound) {
  // Five rounds of 1 GB; one fast round among slow ones gives the bound, not the median.
  EXPECT_DOUBLE_EQ(BestRoundGbps({0.10, 0.05, 0.08, 0.09, 0.20}, 1'000'000'000), 20.0);
  // A round that took no measurable time is no round.
  EXPECT_DOUBLE_EQ(BestRoundGbps({0.0, 0.5}, 1'000'000'000), 2.0);
  EXPECT_DOUBLE_EQ(BestRoundGbps({}, 1'000'000'000), 0.0);
}

}  // namespace
