#include "acquisition/pixel_kernels.h"
#include "acquisition/pixel_kernels_levels.h"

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

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> bytes(n);
  std::uniform_int_distribution<int> byte(0, 255);
  for (auto& b : bytes) b = static_cast<uint8_t>(byte(rng));
  return bytes;
}

struct LevelCase {
  KernelLevel level;
  size_t bytesPerPixel;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
  *os << LevelName(c.level) << " " << c.bytesPerPixel << " bytes per pixel";
}

std::string CaseName(const ::testing::TestParamInfo<LevelCase>& info) {
  return std::string(LevelName(info.param.level)) + "_" + std::to_string(info.param.bytesPerPixel) +
         "bpp";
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
    ExchangeToRgbAt(c.level, dst.data(), src, pixels, c.bytesPerPixel);
    const std::vector<uint8_t> expected = Expected(src, pixels, c.bytesPerPixel);
    const size_t mismatch =
        std::mismatch(expected.begin(), expected.end(), dst.data()).first - expected.begin();
    ASSERT_EQ(mismatch, expected.size()) << "first wrong byte";
    ASSERT_EQ(dst.FirstTouchedGuard(), -1) << "a byte outside the output was written";
  }

  std::mt19937 rng_{20240611};
};

// Sizes around the 16-, 32-pixel groups and the alignment heads of the SIMD loops.
constexpr size_t kEdgeSizes[] = {0,  1,  2,  3,  4,  5,  7,  8,  15, 16, 17, 18, 31, 32, 33, 34,
                                 47, 48, 49, 63, 64, 65, 66, 95, 96, 97, 127, 128, 129, 255, 257};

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
// path turns from forward to backward and back (0, 1 to 2048, 2049 to 4095).
constexpr size_t kPageOffsets[] = {0,    1,    2,    8,    31,   32,   33,  64,
                                   2047, 2048, 2049, 4032, 4064, 4088, 4095};

TEST_P(ExchangeToRgbLevel, MatchesDefinitionFromAPageAlignedSourceAtEveryPageDistance) {
  // Odd counts, so that head and tail pixels are left either side of the groups; the larger
  // one spans several pages of output.
  for (size_t pixels : {size_t{97}, size_t{4099}}) {
    for (size_t offset : kPageOffsets) {
      CheckFromPage(pixels, offset);
      if (HasFatalFailure()) return;
    }
  }
}

// A cached frame, and frames past the size where the output bypasses the cache (odd count,
// unaligned both ways; and from a page-aligned source in either direction).
TEST_P(ExchangeToRgbLevel, MatchesDefinitionOnLargeFrames) {
  Check(640 * 480, 0, 0);
  Check(kStreamingBytes / 3 + 13, 5, 11);
  CheckFromPage(kStreamingBytes / 3 + 13, 32);
  CheckFromPage(kStreamingBytes / 3 + 13, 4064);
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
  ExchangeToRgbAt(c.level, dst.data(), src.data(), kPixels, c.bytesPerPixel);
  for (size_t p = 0; p < kPixels; p += 2) {
    SCOPED_TRACE(::testing::Message() << "pixels " << p << " and " << p + 1);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin() + 3 * p, dst.begin() + 3 * p + 6),
              (std::vector<uint8_t>{30, 20, 10, 60, 50, 40}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ExchangeToRgbLevel,
    ::testing::Values(LevelCase{KernelLevel::Scalar, 3}, LevelCase{KernelLevel::Scalar, 4},
                      LevelCase{KernelLevel::Scalar, 5}, LevelCase{KernelLevel::Ssse3, 3},
                      LevelCase{KernelLevel::Ssse3, 4}, LevelCase{KernelLevel::Ssse3, 5},
                      LevelCase{KernelLevel::Avx2, 3}, LevelCase{KernelLevel::Avx2, 4},
                      LevelCase{KernelLevel::Avx2, 5}),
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

TEST(CopyFrameBytes, CopiesExactlyTheGivenBytes) {
  std::mt19937 rng(11);
  for (size_t bytes : {size_t{0}, size_t{1}, size_t{33}, size_t{640 * 480}, size_t{2 * 2048 * 1088 + 7}}) {
    SCOPED_TRACE(::testing::Message() << bytes << " bytes");
    const std::vector<uint8_t> src = RandomBytes(rng, bytes + 3);
    GuardedBuffer dst(bytes, 9);
    CopyFrameBytes(dst.data(), src.data() + 3, bytes);
    EXPECT_TRUE(std::equal(src.begin() + 3, src.end(), dst.data()));
    EXPECT_EQ(dst.FirstTouchedGuard(), -1);
  }
}

}  // namespace
