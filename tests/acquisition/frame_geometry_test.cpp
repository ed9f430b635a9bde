// Frame size arithmetic and the frame depth a host is told (the snapshot's time-out
// arithmetic: reliability/tick_wrap_test.cpp).
#include <gtest/gtest.h>

#include "acquisition/frame_geometry.h"

namespace {

struct SizeCase {
  int32_t width, height, bytesPerPixel;
  int32_t expected;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is named as "640x480x1"
// instead of a dump of the struct's bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << "x" << c.bytesPerPixel;
}

class FrameSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FrameSize, IsTheProductOrZeroWhenItCannotBeAFrame) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(FrameSizeBytes(c.width, c.height, c.bytesPerPixel), c.expected);
}

// Two negative sides multiply to a positive number (-640 * -480 = 307200), so a check on the sign
// of the product alone would let that case through. The upper limit is INT32_MAX: 65535 * 32768 =
// 2147450880 still fits, while 46341 * 46341 = 2147488281 does not. The last case is near 2^93, so
// it overflows 64-bit arithmetic as well.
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

// Depth is not the byte count: two-byte pixels still give 1, and four-byte pixels give 3.
TEST(FrameDepth, GreyUpToTwoBytesColourAbove) {
  EXPECT_EQ(FrameDepthFor(1), 1);
  EXPECT_EQ(FrameDepthFor(2), 1);
  EXPECT_EQ(FrameDepthFor(3), 3);
  EXPECT_EQ(FrameDepthFor(4), 3);
}

// The numbers threads are bound by: one per geometry while it is remembered, and a forgotten
// one finds nothing (so its thread is refused), never another geometry.
TEST(GeometryBook, NumbersEachGeometryOnceAndForgetsTheOldestOnly) {
  GeometryBook book;
  const FrameGeometry grey{640, 480, 1}, colour{640, 480, 3}, wide{1280, 480, 1};
  const uint32_t first = book.NumberOf(grey);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(book.NumberOf(grey), first);
  const uint32_t second = book.NumberOf(colour);
  EXPECT_NE(second, first);
  EXPECT_NE(book.NumberOf(wide), second);
  FrameGeometry found;
  ASSERT_TRUE(book.Find(first, &found));
  EXPECT_EQ(found, grey);
  ASSERT_TRUE(book.Find(second, &found));
  EXPECT_EQ(found, colour);
  EXPECT_FALSE(book.Find(0, &found)) << "0 stands for a thread not bound";
  EXPECT_FALSE(book.Find(second + 1000, &found)) << "a number never given";

  // Fill the book up with other geometries, up to the one that takes grey's place.
  for (int32_t i = 4; i <= static_cast<int32_t>(GeometryBook::kCapacity); ++i) {
    book.NumberOf(FrameGeometry{i, 7, 1});
  }
  ASSERT_TRUE(book.Find(first, &found)) << "still among the last kCapacity geometries";
  EXPECT_EQ(book.NumberOf(grey), first);
  book.NumberOf(FrameGeometry{999, 7, 1});
  found = FrameGeometry{};
  EXPECT_FALSE(book.Find(first, &found)) << "the oldest is forgotten";
  EXPECT_EQ(found, FrameGeometry{}) << "a forgotten number yields nothing";
  const uint32_t again = book.NumberOf(grey);
  EXPECT_NE(again, first) << "entered again under a new number";
  ASSERT_TRUE(book.Find(again, &found));
  EXPECT_EQ(found, grey);
  ASSERT_TRUE(book.Find(book.NumberOf(colour), &found));
  EXPECT_EQ(found, colour);
}

}  // namespace
