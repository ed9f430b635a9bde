#include "pixels/pixel_kernels.h"
#include "pixels/pixel_kernels_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;
constexpr size_t kMaxOffset = 32;  // offsets 0..31 cover every alignment up to 256 bits

const char* LevelName(KernelLevel level) {
  switch (level) {
    case KernelLevel::Scalar: return "Scalar";
    case KernelLevel::Ssse3: return "Ssse3";
    case KernelLevel::Avx2: return "Avx2";
  }
  return "?";
}

// The colour path as defined: written here independently of the kernels.
std::vector<uint8_t> Expected(const uint8_t* src, size_t pixels, size_t bpp) {
  std::vector<uint8_t> out(3 * pixels);
  for (size_t p = 0; p < pixels; ++p) {
    for (size_t c = 0; c < 3; ++c) out[3 * p + c] = src[p * bpp + 2 - c];
  }
  return out;
}

// A destination with guard bytes on both sides, `offset` bytes past a multiple of `alignment`.
struct GuardedBuffer {
  GuardedBuffer(size_t bytes, size_t offset, size_t alignment = 64)
      : storage(bytes + 2 * kGuardBytes + alignment + offset, kGuard) {
    const auto base = reinterpret_cast<uintptr_t>(storage.data()) + kGuardBytes;
    start = storage.data() + (kGuardBytes + (alignment - base % alignment) % alignment + offset);
    size = bytes;
  }
  uint8_t* data() { return start; }
  // The first byte outside [start, start + size) that is not a guard, or -1.
  ptrdiff_t FirstTouchedGuard() const {
    for (size_t i = 0; i < storage.size(); ++i) {
      const uint8_t* p = storage.data() + i;
      if (p >= start && p < start + size) continue;
      if (*p != kGuard) return p - start;
    }
    return -1;
  }
  std::vector<uint8_t> storage;
  uint8_t* start;
  size_t size;
};

// A source that starts on a page as the driver's frame buffers do, allocated at its exact size
// so that the sanitizers catch a read on either side of it.
class PageAlignedBytes {
 public:
  explicit PageAlignedBytes(const std::vector<uint8_t>& bytes)
      : data_(static_cast<uint8_t*>(
            ::operator new(std::max<size_t>(bytes.size(), 1), std::align_val_t{kPage}))) {
    std::copy(bytes.begin(), bytes.end(), data_);
  }
  ~PageAlignedBytes() { ::operator delete(data_, std::align_val_t{kPage}); }
  PageAlignedBytes(const PageAlignedBytes&) = delete;
  PageAlignedBytes& operator=(const PageAlignedBytes&) = delete;
  const uint8_t* data() const { return data_; }
  static constexpr size_t kPage = 4096;

 private:
  uint8_t* data_;
};

// Four bytes from each draw: the threshold tests fill frames of several megabytes.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; i += 4) {
    const uint32_t word = static_cast<uint32_t>(rng());
    for (size_t k = 0; k < 4 && i + k < n; ++k) bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
  return bytes;
}

const char* StoresName(StoreKind stores) {
  return stores == StoreKind::Streaming ? "Streaming" : "Cached";
}

struct LevelCase {
  KernelLevel level;
  StoreKind stores;
  size_t bytesPerPixel;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
  *os << LevelName(c.level) << " " << StoresName(c.stores) << " " << c.bytesPerPixel
      << " bytes per pixel";
}

std::string CaseName(const ::testing::TestParamInfo<LevelCase>& info) {
  return std::string(LevelName(info.param.level)) + "_" + StoresName(info.param.stores) + "_" +
         std::to_string(info.param.bytesPerPixel) + "bpp";
}

class ExchangeToRgbLevel : public ::testing::TestWithParam<LevelCase> {
 protected:
  void SetUp() override {
    if (!KernelLevelSupported(GetParam().level)) GTEST_SKIP() << "this CPU lacks the level";
  }

  // Runs the level on `pixels` pixels at the given offsets and checks every output byte and
  // every guard byte.
  void Check(size_t pixels, size_t srcOffset, size_t dstOffset) {
    SCOPED_TRACE(::testing::Message() << pixels << " pixels, source offset " << srcOffset
                                      << ", destination offset " << dstOffset);
    const std::vector<uint8_t> source =
        RandomBytes(rng_, GetParam().bytesPerPixel * pixels + srcOffset);
    GuardedBuffer dst(3 * pixels, dstOffset);
    CheckInto(dst, source.data() + srcOffset, pixels);
  }

  // The driver's geometry: the source starts on a page, the destination `dstPageOffset` bytes
  // past the start of one.
  void CheckFromPage(size_t pixels, size_t dstPageOffset) {
    SCOPED_TRACE(::testing::Message() << pixels << " pixels from a page-aligned source, "
                                      << "destination at " << dstPageOffset << " mod 4096");
    const PageAlignedBytes source(RandomBytes(rng_, GetParam().bytesPerPixel * pixels));
    GuardedBuffer dst(3 * pixels, dstPageOffset, PageAlignedBytes::kPage);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(dst.data()) % 4096, dstPageOffset);
    CheckInto(dst, source.data(), pixels);
  }

  void CheckInto(GuardedBuffer& dst, const uint8_t* src, size_t pixels) {
    const LevelCase& c = GetParam();
    ExchangeToRgbAt(c.level, c.stores, dst.data(), src, pixels, c.bytesPerPixel);
    const std::vector<uint8_t> expected = Expected(src, pixels, c.bytesPerPixel);
    const size_t mismatch =
        std::mismatch(expected.begin(), expected.end(), dst.data()).first - expected.begin();
    ASSERT_EQ(mismatch, expected.size()) << "first wrong byte";
    ASSERT_EQ(dst.FirstTouchedGuard(), -1) << "a byte outside the output was written";
  }

  std::mt19937 rng_{20240611};
};

// Sizes around the 16- and 32-pixel groups, the loops of five- and eight-pixel blocks (20 and
// 32 pixels after a head of up to 3) and the alignment heads of the SIMD loops.
constexpr size_t kEdgeSizes[] = {0,  1,  2,  3,  4,  5,  7,  8,   15,  16,  17,  18,  19,  20, 21,
                                 22, 31, 32, 33, 34, 35, 36, 37,  40,  41,  42,  47,  48,  49, 61,
                                 63, 64, 65, 66, 67, 68, 69, 81,  95,  96,  97,  99,  100, 101,
                                 127, 128, 129, 255, 257};

TEST_P(ExchangeToRgbLevel, MatchesDefinitionAtEdgeSizesAndEveryAlignment) {
  for (size_t pixels : kEdgeSizes) {
    for (size_t dstOffset = 0; dstOffset < kMaxOffset; ++dstOffset) {
      Check(pixels, dstOffset % 7, dstOffset);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(ExchangeToRgbLevel, MatchesDefinitionAtRandomSizesAndOffsets) {
  std::uniform_int_distribution<size_t> size(0, 5000), offset(0, kMaxOffset - 1);
  for (int i = 0; i < 60; ++i) {
    Check(size(rng_), offset(rng_), offset(rng_));
    if (HasFatalFailure()) return;
  }
}

// Destination page offsets against a page-aligned source, either side of where the three-byte
// path turns from forward to backward and back (0, 1 to 2048 or to 767, then forward again up
// to 4095), and at distances a host's heap gives its blocks.
constexpr size_t kPageOffsets[] = {0,    1,    2,    8,    16,   31,   32,   33,   48,   64,
                                   400,  767,  768,  1664, 2047, 2048, 2049, 3000, 4032, 4064,
                                   4088, 4095};

TEST_P(ExchangeToRgbLevel, MatchesDefinitionFromAPageAlignedSourceAtEveryPageDistance) {
  // Odd counts, so that head and tail pixels are left either side of the groups and loops; one
  // loop of five- and of eight-pixel blocks and their heads and tails; and several pages.
  for (size_t pixels : {size_t{21}, size_t{37}, size_t{97}, size_t{4099}}) {
    for (size_t offset : kPageOffsets) {
      CheckFromPage(pixels, offset);
      if (HasFatalFailure()) return;
    }
  }
}

// Frames of many pages, where the streaming loops prefetch ahead (odd count, unaligned both
// ways; and from a page-aligned source in either direction and onto a page).
TEST_P(ExchangeToRgbLevel, MatchesDefinitionOnLargeFrames) {
  constexpr size_t kPixels = (size_t{3} << 20) / 3 + 13;
  Check(640 * 480, 0, 0);
  Check(kPixels, 5, 11);
  CheckFromPage(kPixels, 0);
  CheckFromPage(kPixels, 32);
  CheckFromPage(kPixels, 4064);
}

TEST_P(ExchangeToRgbLevel, ExchangesFirstAndThirdByte) {
  const LevelCase& c = GetParam();
  // 40 pixels, so the SIMD loops run, each pixel 10 20 30 (or 40 50 60) padded to bpp with 99.
  constexpr size_t kPixels = 40;
  std::vector<uint8_t> src;
  for (size_t p = 0; p < kPixels; ++p) {
    const uint8_t base = p % 2 == 0 ? 10 : 40;
    src.insert(src.end(), {base, static_cast<uint8_t>(base + 10), static_cast<uint8_t>(base + 20)});
    src.insert(src.end(), c.bytesPerPixel - 3, 99);
  }
  std::vector<uint8_t> dst(3 * kPixels);
  ExchangeToRgbAt(c.level, c.stores, dst.data(), src.data(), kPixels, c.bytesPerPixel);
  for (size_t p = 0; p < kPixels; p += 2) {
    SCOPED_TRACE(::testing::Message() << "pixels " << p << " and " << p + 1);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin() + 3 * p, dst.begin() + 3 * p + 6),
              (std::vector<uint8_t>{30, 20, 10, 60, 50, 40}));
  }
}

std::vector<LevelCase> AllLevelCases() {
  std::vector<LevelCase> cases;
  for (size_t bpp : {3, 4, 5}) cases.push_back({KernelLevel::Scalar, StoreKind::Cached, bpp});
  for (KernelLevel level : {KernelLevel::Ssse3, KernelLevel::Avx2}) {
    for (StoreKind stores : {StoreKind::Cached, StoreKind::Streaming}) {
      for (size_t bpp : {3, 4, 5}) cases.push_back({level, stores, bpp});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Levels, ExchangeToRgbLevel, ::testing::ValuesIn(AllLevelCases()),
                         CaseName);

struct DirectionCase {
  size_t dstPageOffset;
  bool backward;
};

void PrintTo(const DirectionCase& c, std::ostream* os) {
  *os << "destination at " << c.dstPageOffset << " mod 4096";
}

// The direction decides whether the backward loops run at all in the page tests above.
class ExchangeDirection : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(ExchangeDirection, BackwardOnlyWhenTheStoresSitJustBelowTheNextLoads) {
  const DirectionCase& c = GetParam();
  const PageAlignedBytes pages(std::vector<uint8_t>(3 * PageAlignedBytes::kPage));
  const uint8_t* src = pages.data() + 4096;
  const uint8_t* below = pages.data() + c.dstPageOffset;
  for (const uint8_t* dst : {below, below + 8192}) {
    EXPECT_EQ(ExchangeBackward(dst, src), c.backward)
        << "destination " << (dst < src ? "below" : "above") << " the source";
  }
}

// The public question follows the SIMD paths: only three-byte pixels on a SIMD level run
// backward, and only at the distances above; the AVX2 loop with cached stores only at the
// shortest of them.
TEST(ExchangeRunsBackward, OnlyThreeBytePixelsOfASimdLevel) {
  const PageAlignedBytes pages(std::vector<uint8_t>(3 * PageAlignedBytes::kPage));
  const uint8_t* src = pages.data();
  const uint8_t* near = pages.data() + 4096 + 16;   // backward for every SIMD path
  const uint8_t* mid = pages.data() + 4096 + 1664;  // backward but for the cached AVX2 loop
  const uint8_t* far = pages.data() + 4096 + 3000;  // forward
  struct Case {
    KernelLevel level;
    StoreKind stores;
    bool backwardWhenNear, backwardAtMid;
  };
  constexpr Case kCases[] = {
      {KernelLevel::Scalar, StoreKind::Cached, false, false},
      {KernelLevel::Scalar, StoreKind::Streaming, false, false},
      {KernelLevel::Ssse3, StoreKind::Cached, true, true},
      {KernelLevel::Ssse3, StoreKind::Streaming, true, true},
      {KernelLevel::Avx2, StoreKind::Cached, true, false},
      {KernelLevel::Avx2, StoreKind::Streaming, true, true},
  };
  for (const Case& c : kCases) {
    if (!KernelLevelSupported(c.level)) continue;
    SCOPED_TRACE(::testing::Message() << "level " << int(c.level) << ", "
                                      << (c.stores == StoreKind::Cached ? "cached" : "streaming"));
    EXPECT_EQ(ExchangeRunsBackward(c.level, c.stores, near, src, 3), c.backwardWhenNear);
    EXPECT_EQ(ExchangeRunsBackward(c.level, c.stores, mid, src, 3), c.backwardAtMid);
    EXPECT_FALSE(ExchangeRunsBackward(c.level, c.stores, far, src, 3));
    EXPECT_FALSE(ExchangeRunsBackward(c.level, c.stores, near, src, 4));
  }
}

// The shorter reach of the cached AVX2 loop, either side of its end.
TEST(ExchangeDirectionWithin, TurnsBackOnlyUpToItsReach) {
  const PageAlignedBytes pages(std::vector<uint8_t>(3 * PageAlignedBytes::kPage));
  const uint8_t* src = pages.data() + 4096;
  constexpr size_t kWithin = kCachedEightsBackwardWithin;
  for (size_t ahead : {size_t{0}, size_t{1}, kWithin, kWithin + 1, kBackwardWithin}) {
    SCOPED_TRACE(::testing::Message() << "destination at " << ahead << " mod 4096");
    EXPECT_EQ(ExchangeBackward(src + ahead, src, kWithin), ahead != 0 && ahead <= kWithin);
    EXPECT_EQ(ExchangeBackward(src + ahead - 4096, src, kWithin), ahead != 0 && ahead <= kWithin);
  }
}

INSTANTIATE_TEST_SUITE_P(PageOffsets, ExchangeDirection,
                         ::testing::Values(DirectionCase{0, false}, DirectionCase{1, true},
                                           DirectionCase{32, true}, DirectionCase{2048, true},
                                           DirectionCase{2049, false}, DirectionCase{4064, false},
                                           DirectionCase{4095, false}));

TEST(ExchangeToRgb, SixBytesReachTheHostExchanged) {
  const uint8_t src[] = {10, 20, 30, 40, 50, 60};
  uint8_t dst[7] = {0, 0, 0, 0, 0, 0, kGuard};
  ExchangeToRgb(dst, src, 2, 3);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 7), (std::vector<uint8_t>{30, 20, 10, 60, 50, 40, kGuard}));
}

TEST(ExchangeToRgb, DispatcherUsesTheBestSupportedLevel) {
  const KernelLevel selected = SelectedKernelLevel();
  EXPECT_TRUE(KernelLevelSupported(selected));
  EXPECT_EQ(selected, SelectedKernelLevel());
  for (KernelLevel better : {KernelLevel::Ssse3, KernelLevel::Avx2}) {
    if (static_cast<int>(better) > static_cast<int>(selected)) {
      EXPECT_FALSE(KernelLevelSupported(better)) << LevelName(better) << " is supported but unused";
    }
  }
}

TEST(ExchangeToRgb, DispatcherMatchesDefinition) {
  std::mt19937 rng(7);
  const std::vector<uint8_t> src = RandomBytes(rng, 4 * 1001);
  for (size_t bpp : {3u, 4u, 6u}) {
    SCOPED_TRACE(::testing::Message() << bpp << " bytes per pixel");
    const size_t pixels = src.size() / bpp;
    std::vector<uint8_t> dst(3 * pixels);
    ExchangeToRgb(dst.data(), src.data(), pixels, bpp);
    EXPECT_EQ(dst, Expected(src.data(), pixels, bpp));
  }
}

// Sizes either side of the streaming copy's aligned head plus one 64-byte step, and large ones;
// destinations at every 16-byte alignment.
TEST(CopyFrameBytes, CopiesExactlyTheGivenBytesWithEitherStores) {
  std::mt19937 rng(11);
  constexpr size_t kSizes[] = {0, 1, 33, 63, 64, 65, 79, 80, 127, 128, 129, 640 * 480, 2 * 2048 * 1088 + 7};
  for (StoreKind stores : {StoreKind::Cached, StoreKind::Streaming}) {
    for (size_t bytes : kSizes) {
      for (size_t dstOffset : {0, 1, 9, 15}) {
        SCOPED_TRACE(::testing::Message() << StoresName(stores) << ", " << bytes
                                          << " bytes, destination offset " << dstOffset);
        const std::vector<uint8_t> src = RandomBytes(rng, bytes + 3);
        GuardedBuffer dst(bytes, dstOffset);
        CopyFrameBytesWith(stores, dst.data(), src.data() + 3, bytes);
        ASSERT_TRUE(std::equal(src.begin() + 3, src.end(), dst.data()));
        ASSERT_EQ(dst.FirstTouchedGuard(), -1);
      }
    }
  }
}

// The frame read itself just below and just above the size where it turns to streaming stores.
TEST(ExchangeToRgb, DispatcherMatchesDefinitionEitherSideOfTheStreamingThreshold) {
  std::mt19937 rng(13);
  for (size_t bpp : {3u, 4u}) {
    const size_t atThreshold = StreamingThresholdBytes(bpp) / (bpp + 3);
    for (size_t pixels : {atThreshold, atThreshold + 1}) {
      SCOPED_TRACE(::testing::Message() << bpp << " bytes per pixel, " << pixels << " pixels");
      ASSERT_EQ(StoresFor(bpp, pixels),
                pixels == atThreshold ? StoreKind::Cached : StoreKind::Streaming);
      const PageAlignedBytes source(RandomBytes(rng, bpp * pixels));
      GuardedBuffer dst(3 * pixels, 32, PageAlignedBytes::kPage);
      ExchangeToRgb(dst.data(), source.data(), pixels, bpp);
      const std::vector<uint8_t> expected = Expected(source.data(), pixels, bpp);
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), dst.data()));
      ASSERT_EQ(dst.FirstTouchedGuard(), -1);
    }
  }
  const size_t threshold = StreamingThresholdBytes(1);
  for (size_t bytes : {threshold / 2, threshold / 2 + 1}) {
    SCOPED_TRACE(::testing::Message() << "a copy of " << bytes << " bytes");
    ASSERT_EQ(StoresFor(1, bytes), bytes == threshold / 2 ? StoreKind::Cached : StoreKind::Streaming);
    const std::vector<uint8_t> src = RandomBytes(rng, bytes);
    GuardedBuffer dst(bytes, 5);
    CopyFrameBytes(dst.data(), src.data(), bytes);
    ASSERT_TRUE(std::equal(src.begin(), src.end(), dst.data()));
    ASSERT_EQ(dst.FirstTouchedGuard(), -1);
  }
}

struct StoresCase {
  size_t bytesPerPixel;
  size_t pixels;
  StoreKind expected;
};

// Streaming once source and output together exceed half the cache, here one of 32 MiB, for
// block copies and three bytes per pixel; three eighths of it from four bytes per pixel on,
// whose larger source leaves the cache sooner. Each case counts its own bytes: the source's bytes
// per pixel and three (or, for block copies, the same) out.
TEST(StoresFor, StreamsOnceTheFrameTakesItsShareOfTheCache) {
  constexpr size_t kCache = size_t{32} << 20;
  constexpr size_t kHalf = kCache / 2;
  constexpr size_t kThreeEighths = kCache / 8 * 3;
  constexpr StoresCase kCases[] = {
      {1, 0, StoreKind::Cached},
      {1, kHalf / 2, StoreKind::Cached},
      {1, kHalf / 2 + 1, StoreKind::Streaming},
      {2, kHalf / 4, StoreKind::Cached},
      {2, kHalf / 4 + 1, StoreKind::Streaming},
      {3, kHalf / 6, StoreKind::Cached},
      {3, kHalf / 6 + 1, StoreKind::Streaming},
      {4, kThreeEighths / 7, StoreKind::Cached},
      {4, kThreeEighths / 7 + 1, StoreKind::Streaming},
      {4, kHalf / 7, StoreKind::Streaming},
      {5, kThreeEighths / 8, StoreKind::Cached},  // more bytes per pixel count their own source
      {5, kThreeEighths / 8 + 1, StoreKind::Streaming},
  };
  for (const StoresCase& c : kCases) {
    EXPECT_EQ(StoresFor(c.bytesPerPixel, c.pixels, kCache), c.expected)
        << c.bytesPerPixel << " bytes per pixel, " << c.pixels << " pixels";
  }
  EXPECT_EQ(StoresFor(1, size_t{2} << 20, size_t{5} << 20), StoreKind::Streaming)
      << "a smaller cache streams smaller frames";
}

// The registers of one deterministic cache parameters subleaf, from the cache's fields.
struct CacheFields {
  unsigned type, level, ways, partitions, lineBytes, sets;
  size_t expectedBytes;
};

TEST(DescribeCache, ReadsLevelAndSizeFromTheCacheParameters) {
  constexpr CacheFields kCases[] = {
      {3, 3, 16, 1, 64, 32768, size_t{32} << 20},  // a unified L3 of 32 MiB
      {3, 2, 16, 1, 64, 1024, size_t{1} << 20},    // a unified L2 of 1 MiB
      {1, 1, 12, 1, 64, 64, 48 << 10},             // an L1 data cache of 48 KiB
      {3, 3, 12, 2, 64, 8192, size_t{12} << 20},   // two partitions: 12 MiB
      {2, 1, 8, 1, 64, 64, 0},                     // instructions: not a data cache
      {0, 0, 1, 1, 1, 1, 0},                       // the end of the list
  };
  for (const CacheFields& c : kCases) {
    const unsigned eax = c.type | (c.level << 5);
    const unsigned ebx = (c.ways - 1) << 22 | (c.partitions - 1) << 12 | (c.lineBytes - 1);
    const CacheDescription cache = DescribeCache(eax, ebx, c.sets - 1);
    EXPECT_EQ(cache.bytes, c.expectedBytes) << "type " << c.type << ", level " << c.level;
    if (c.expectedBytes != 0) {
      EXPECT_EQ(cache.level, c.level);
    }
  }
  // Fields at their widest describe more than any cache: taken as the largest one believed.
  EXPECT_EQ(DescribeCache(3 | 3 << 5, 0xFFFFFFFF, 0xFFFFFFFF).bytes, kMaxCacheBytes);
}

TEST(CacheBytesFromSizeLeaf, TakesTheL3ThenTheL2) {
  const unsigned l2OneMiB = 1024u << 16;   // ECX[31:16], in KiB
  const unsigned l3ThirtyTwoMiB = 64u << 18;  // EDX[31:18], in 512 KiB
  EXPECT_EQ(CacheBytesFromSizeLeaf(l2OneMiB, l3ThirtyTwoMiB), size_t{32} << 20);
  EXPECT_EQ(CacheBytesFromSizeLeaf(l2OneMiB, 0), size_t{1} << 20);
  EXPECT_EQ(CacheBytesFromSizeLeaf(0, 0), 0u);
}

TEST(LastLevelCacheBytes, IsTheReportedCacheOrTheTypicalOne) {
  const size_t bytes = LastLevelCacheBytes();
  EXPECT_GE(bytes, size_t{256} << 10) << "no CPU this runs on has a smaller last-level cache";
  EXPECT_LE(bytes, kMaxCacheBytes);
}

}  // namespace
