// Frame size arithmetic and the snapshot's time-out arithmetic.
#include <gtest/gtest.h>

#include "acquisition/frame_geometry.h"
#include "acquisition/grab_timing.h"

namespace {

struct SizeCase {
  int32_t width, height, bytesPerPixel;
  int32_t expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << "x" << c.bytesPerPixel;
}

// Each case runs as a separate test, so one wrong geometry does not hide the results of the
// others.
class FrameSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FrameSize, IsTheProductOrZeroWhenItCannotBeAFrame) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(FrameSizeBytes(c.width, c.height, c.bytesPerPixel), c.expected);
}

// 40000 * 40000 * 4 is 6400000000, which modulo 2^32 leaves 2105032704. That is a valid positive
// int32_t, so overflow cannot be recognised by looking for a negative result.
INSTANTIATE_TEST_SUITE_P(
    Geometries, FrameSize,
    ::testing::Values(SizeCase{20, 10, 3, 600}, SizeCase{640, 480, 1, 307200},
                      SizeCase{1004, 1004, 3, 3024048}, SizeCase{1, 1, 4, 4},
                      SizeCase{0, 480, 1, 0}, SizeCase{640, 0, 1, 0}, SizeCase{640, 480, 0, 0},
                      SizeCase{-640, -480, 1, 0}, SizeCase{640, 480, -2, 0},
                      SizeCase{46341, 46341, 1, 0},         // just past 2^31
                      SizeCase{65536, 32768, 1, 0},         // exactly 2^31
                      SizeCase{65535, 32768, 1, 2147450880},
                      SizeCase{40000, 40000, 4, 0},         // wraps to a small positive 32-bit value
                      SizeCase{INT32_MAX, INT32_MAX, INT32_MAX, 0}));

TEST(FrameDepth, GreyUpToTwoBytesColourAbove) {
  EXPECT_EQ(FrameDepthFor(1), 1);
  EXPECT_EQ(FrameDepthFor(2), 1);
  EXPECT_EQ(FrameDepthFor(3), 3);
  EXPECT_EQ(FrameDepthFor(4), 3);
}

// The expected values are held apart: elapsed checks the subtraction and over checks the
// comparison with the limit, so a failure shows which of the two is wrong.
struct TickCase {
  uint32_t start, now;
  uint32_t elapsed;
  bool over;
};

void PrintTo(const TickCase& c, std::ostream* os) { *os << c.start << " to " << c.now; }

class SnapshotTicks : public ::testing::TestWithParam<TickCase> {};

// Unsigned subtraction is modulo 2^32, so now - start stays right when the tick counter passes
// zero between the two readings, as long as less than one full turn went by.
TEST_P(SnapshotTicks, CountAcrossTheWrap) {
  const TickCase& c = GetParam();
  EXPECT_EQ(TicksElapsed(c.start, c.now), c.elapsed);
  EXPECT_EQ(SnapshotWaitOver(c.start, c.now), c.over);
}

// The wait is over at 300 ticks exactly, not after it: 299 is false and 300 is true, with and
// without a wrap. From 0xFFFFFF00 it takes 256 ticks to reach zero, and 0x2C adds 44, which makes
// 300.
INSTANTIATE_TEST_SUITE_P(
    Ticks, SnapshotTicks,
    ::testing::Values(TickCase{1000, 1000, 0, false}, TickCase{1000, 1299, 299, false},
                      TickCase{1000, 1300, 300, true}, TickCase{0xFFFFFF00u, 0x2Cu, 300, true},
                      TickCase{0xFFFFFFFFu, 0x0u, 1, false},
                      TickCase{0xFFFFFF00u, 0x2Bu, 299, false},
                      TickCase{0xFFFFFED4u, 0x0u, 300, true}));

}  // namespace
