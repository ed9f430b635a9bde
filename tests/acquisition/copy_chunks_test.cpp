// The split of a frame copy into chunks, the claims on them, and the copy made by several
// threads at once, byte for byte against the copy made by one. Also built with
// ThreadSanitizer natively (tests/native), for the hand-off between the threads.
#include "acquisition/copy_chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

struct PlanCase {
  size_t units, granule, target;
  size_t expectedChunkUnits, expectedCount, expectedLastUnits;
};

// Whole granules in every chunk but the last, which takes the remainder; never more chunks than
// the claims can count.
TEST(PlanChunks, SplitsIntoWholeGranulesWithTheRemainderLast) {
  constexpr PlanCase kCases[] = {
      {1, 64, 1000, 1024, 1, 1},            // less than a granule: one chunk
      {1024, 64, 1000, 1024, 1, 1024},      // exactly one chunk
      {1025, 64, 1000, 1024, 2, 1},         // one unit over
      {4096 * 3000, 64, 174763, 174784, 71, 53120},
      {64 * 7 + 5, 64, 64, 64, 8, 5},
      {100, 1, 7, 7, 15, 2},
      // 0xFFFF chunks at most: the chunks grow instead.
      {size_t{64} << 20, 64, 64, 1088, 61681, 1024},
  };
  for (const PlanCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.units << " units, granule " << c.granule << ", target "
                                      << c.target);
    const ChunkPlan plan = PlanChunks(c.units, c.granule, c.target);
    EXPECT_EQ(plan.chunkUnits, c.expectedChunkUnits);
    EXPECT_EQ(plan.count, c.expectedCount);
    EXPECT_LE(plan.count, kMaxChunks);
    EXPECT_EQ(ChunkAt(plan, plan.count - 1).units, c.expectedLastUnits);
    // The chunks tile the frame, in order, with nothing left over or done twice.
    size_t next = 0;
    for (size_t i = 0; i < plan.count; ++i) {
      const ChunkSpan span = ChunkAt(plan, i);
      ASSERT_EQ(span.first, next) << "chunk " << i;
      ASSERT_GT(span.units, 0u) << "chunk " << i;
      if (i + 1 < plan.count) {
        ASSERT_EQ(span.units % c.granule, 0u) << "chunk " << i;
      }
      next += span.units;
    }
    EXPECT_EQ(next, c.units);
    EXPECT_EQ(ChunkAt(plan, plan.count).units, 0u) << "past the last chunk";
  }
  EXPECT_EQ(PlanChunks(0, 64, 1000).count, 0u);
}

// A colour chunk starts on a whole pixel of both sides: 4 bytes a pixel in, 3 out, so the
// chunks of a 4 -> 3 frame meet at a multiple of 256 bytes of source and 192 of output.
TEST(PlanFrameChunks, ColourChunksStartOnCacheLinesOfTheOutput) {
  for (size_t bpp : {3u, 4u}) {
    const ChunkPlan plan = PlanFrameChunks(4096 * 3000, bpp);
    ASSERT_GT(plan.count, 1u);
    for (size_t i = 0; i < plan.count; ++i) {
      ASSERT_EQ(3 * ChunkAt(plan, i).first % 64, 0u) << bpp << " bytes per pixel, chunk " << i;
    }
  }
  const ChunkPlan grey = PlanFrameChunks(5'000'001, 1);
  for (size_t i = 0; i < grey.count; ++i) ASSERT_EQ(ChunkAt(grey, i).first % 64, 0u) << i;
}

// include/vorquill.h promises both figures to hosts.
TEST(CopyWorkersFor, NoneBelowFourProcessorsOneLeftFreeAndSevenAtMost) {
  constexpr int kCases[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 3},
                               {5, 4}, {8, 7},  {9, 7}, {15, 7}, {64, 7}};
  for (const auto& c : kCases) EXPECT_EQ(CopyWorkersFor(c[0]), c[1]) << c[0] << " processors";
}

// From 2 MiB of output on where the workers wake cheaply (1 MiB for four bytes per pixel and
// more), from 10 MiB on a semaphore whatever the pixels.
TEST(SplitsCopy, FromTwoMebibytesWithACheapWakeUpOneForWidePixelsTenWithASemaphore) {
  struct Case {
    size_t bytes;
    size_t bytesPerPixel;
    bool cheap, semaphore;
  };
  constexpr Case kCases[] = {
      {0, 3, false, false},
      {(size_t{1} << 20) - 1, 4, false, false},
      {size_t{1} << 20, 4, true, false},
      {size_t{1} << 20, 5, true, false},
      {size_t{1} << 20, 3, false, false},
      {size_t{1} << 20, 1, false, false},
      {(size_t{2} << 20) - 1, 3, false, false},
      {size_t{2} << 20, 3, true, false},
      {size_t{2} << 20, 1, true, false},
      {(size_t{10} << 20) - 1, 4, true, false},
      {(size_t{10} << 20) - 1, 2, true, false},
      {size_t{10} << 20, 3, true, true},
      {size_t{10} << 20, 4, true, true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(SplitsCopy(c.bytes, c.bytesPerPixel, WakeCost::Cheap), c.cheap)
        << c.bytes << " bytes of " << c.bytesPerPixel;
    EXPECT_EQ(SplitsCopy(c.bytes, c.bytesPerPixel, WakeCost::Semaphore), c.semaphore)
        << c.bytes << " bytes of " << c.bytesPerPixel;
  }
}

TEST(ChunkClaims, UnclaimedCountsDownToNone) {
  ChunkClaims claims;
  EXPECT_EQ(claims.Unclaimed(), 0u);
  claims.Open(3);
  EXPECT_EQ(claims.Unclaimed(), 3u);
  claims.Claim();
  EXPECT_EQ(claims.Unclaimed(), 2u);
  claims.Claim();
  claims.Claim();
  EXPECT_EQ(claims.Unclaimed(), 0u);
  EXPECT_EQ(claims.Claim(), ChunkClaims::kNone);
  EXPECT_EQ(claims.Unclaimed(), 0u);
}

TEST(ChunkClaims, EachChunkOnceThenNoneUntilTheNextCopyOpens) {
  ChunkClaims claims;
  EXPECT_EQ(claims.Claim(), ChunkClaims::kNone) << "nothing open yet";
  claims.Open(3);
  EXPECT_FALSE(claims.AllDone());
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(claims.Claim(), i);
  EXPECT_EQ(claims.Claim(), ChunkClaims::kNone);
  claims.Done();
  claims.Done();
  EXPECT_FALSE(claims.AllDone()) << "a chunk still being copied";
  claims.Done();
  EXPECT_TRUE(claims.AllDone());
  claims.Open(kMaxChunks);
  EXPECT_EQ(claims.Claim(), 0u) << "the next copy starts at its first chunk";
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// One frame's copy made by the calling thread alone.
std::vector<uint8_t> CopiedAlone(const std::vector<uint8_t>& src, size_t units, size_t bpp,
                                 StoreKind stores) {
  std::vector<uint8_t> out(bpp <= 2 ? units : 3 * units);
  if (bpp <= 2) {
    CopyFrameBytesWith(stores, out.data(), src.data(), units);
  } else {
    ExchangeToRgbAt(SelectedKernelLevel(), stores, out.data(), src.data(), units, bpp);
  }
  return out;
}

struct SplitCase {
  size_t units;  // pixels, or bytes of a grey frame
  size_t bpp;
  size_t granule, target;
};

// The calling thread and 0 to 8 helpers copy a run of frames chunk by chunk, the helpers
// claiming through the same claims the whole time, as the copy workers do: every frame comes
// out as the single copy makes it, whichever thread took which chunk, and a helper that claims
// late never writes into the next frame's copy with the last one's job. The frames alternate
// cached and streaming stores and lie at page distances where the colour path runs backward
// (its chunks then taken from the last) and forward.
TEST(SplitCopy, ManyThreadsGiveTheBytesOfOne) {
  constexpr SplitCase kCases[] = {
      {64 * 40 + 7, 3, 64, 64},  // odd pixels: 41 chunks, a short last one
      {64 * 40 + 7, 4, 64, 64},  // 4 -> 3 pixel boundaries
      {1000, 3, 64, 500},
      {3, 4, 64, 64},            // a single chunk shorter than a granule
      {100'003, 1, 64, 4096},    // grey bytes
      {50'001, 2, 64, 1000},
  };
  std::mt19937 rng(7);
  for (const SplitCase& c : kCases) {
    for (int helpers = 0; helpers <= 8; ++helpers) {
      SCOPED_TRACE(::testing::Message() << c.units << " units, " << c.bpp << " bytes per pixel, "
                                        << helpers << " helpers");
      constexpr int kFrames = 6;
      const size_t outBytes = (c.bpp <= 2 ? 1 : 3) * c.units;
      std::vector<std::vector<uint8_t>> sources, outputs;
      std::vector<uint8_t*> destinations;
      for (int f = 0; f < kFrames; ++f) {
        sources.push_back(RandomBytes(rng, (c.bpp <= 2 ? 1 : c.bpp) * c.units + 3));
        outputs.emplace_back(outBytes + 8192, 0x5A);
        // 16 bytes of page offset past the source: backward; 3000: forward.
        const uintptr_t want = f % 4 < 2 ? 16 : 3000;
        const uintptr_t base = reinterpret_cast<uintptr_t>(outputs[f].data()) + 4096;
        const uintptr_t have = (base - reinterpret_cast<uintptr_t>(sources[f].data())) % 4096;
        destinations.push_back(outputs[f].data() + 4096 + (want + 4096 - have) % 4096);
        if (c.bpp == 3 && SelectedKernelLevel() != KernelLevel::Scalar) {
          const StoreKind stores = f % 2 == 0 ? StoreKind::Cached : StoreKind::Streaming;
          ASSERT_EQ(ExchangeRunsBackward(SelectedKernelLevel(), stores, destinations[f],
                                         sources[f].data(), 3),
                    f % 4 < 2)
              << "frame " << f;
        }
      }
      CopyJob job;
      ChunkClaims claims;
      std::atomic<bool> stop{false};
      std::vector<std::thread> threads;
      for (int h = 0; h < helpers; ++h) {
        threads.emplace_back([&] {
          while (!stop.load()) {
            CopyClaimedChunks(claims, job);
            std::this_thread::yield();
          }
        });
      }
      for (int f = 0; f < kFrames; ++f) {
        const StoreKind stores = f % 2 == 0 ? StoreKind::Cached : StoreKind::Streaming;
        job = CopyJob{destinations[f], sources[f].data(), c.bpp, SelectedKernelLevel(), stores,
                      PlanChunks(c.units, c.granule, c.target)};
        claims.Open(static_cast<uint32_t>(job.plan.count));
        CopyClaimedChunks(claims, job);
        while (!claims.AllDone()) std::this_thread::yield();
        const std::vector<uint8_t> copied(destinations[f], destinations[f] + outBytes);
        ASSERT_EQ(copied, CopiedAlone(sources[f], c.units, c.bpp, stores)) << "frame " << f;
        const size_t before = static_cast<size_t>(destinations[f] - outputs[f].data());
        ASSERT_EQ(std::count(outputs[f].begin(), outputs[f].end(), 0x5A) -
                      std::count(copied.begin(), copied.end(), 0x5A),
                  static_cast<std::ptrdiff_t>(outputs[f].size() - outBytes))
            << "frame " << f << ": a byte outside the output was written (" << before
            << " bytes before it)";
      }
      stop.store(true);
      for (std::thread& t : threads) t.join();
    }
  }
}

}  // namespace
