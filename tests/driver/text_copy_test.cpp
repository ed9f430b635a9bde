/*
 * Checks CopyTextFixed by direct calls, without loading the driver DLL: the returned pointer, the
 * exact bytes written for each length, and a null buffer or text.
 */
#include "driver/text_copy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CopyCase {
  int32_t length;
  std::string expected;  // the bytes written, `length` of them; the rest stays 'X'
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << "length " << c.length; }


class CopyTextFixedTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyTextFixedTest, WritesExactlyLengthBytes) {
  const CopyCase& c = GetParam();
  char buffer[40];
  memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(CopyTextFixed(buffer, c.length, "Quorvane"), buffer);
  const size_t written = c.length > 0 ? static_cast<size_t>(c.length) : 0;
  EXPECT_EQ(std::string(buffer, written), c.expected);
  for (size_t i = written; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 'X') << "byte " << i;
}

// The text has eight characters: 7 cuts it, 8 fits it with no terminator, and 9 adds the first
// zero byte. That case gives std::string its size because a plain literal would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Lengths, CopyTextFixedTest,
    ::testing::Values(CopyCase{0, ""}, CopyCase{-1, ""}, CopyCase{INT32_MIN, ""},
                      CopyCase{1, "Q"}, CopyCase{7, "Quorvan"}, CopyCase{8, "Quorvane"},
                      CopyCase{9, std::string("Quorvane\0", 9)},
                      CopyCase{20, std::string("Quorvane") + std::string(12, '\0')}));

TEST(CopyTextFixed, NullBufferIsReturnedUntouched) {
  EXPECT_EQ(CopyTextFixed(nullptr, 20, "text"), nullptr);
}

// A null text counts as an empty one, so the whole length is padding.
TEST(CopyTextFixed, NullTextZeroFills) {
  char buffer[4] = {'a', 'b', 'c', 'd'};
  CopyTextFixed(buffer, 4, nullptr);
  EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
}

}  // namespace
