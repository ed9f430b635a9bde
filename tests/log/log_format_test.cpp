/*
 * Checks the text of a log line without any file or clock. Start and current tick counts go
 * through ElapsedSeconds, and the seconds with the message into FormatLogLine, whose buffer and
 * returned length are both compared. The expected lines end in a bare line feed, although the log
 * file itself holds carriage return and line feed.
 */
#include "log/log_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct LineCase {
  const char* name;
  uint32_t start;
  uint32_t now;
  const char* text;
  const char* line;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LogLineLayout : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLineLayout, FormatsElapsedTicksAndTextExactly) {
  const LineCase& c = GetParam();
  char buffer[256];
  const int length = FormatLogLine(buffer, sizeof buffer, ElapsedSeconds(c.start, c.now), c.text);
  EXPECT_EQ(std::string(buffer), c.line);
  EXPECT_EQ(length, static_cast<int>(std::string(c.line).size()));
}

// Ticks are milliseconds, and the seconds fill at least five columns, so 123.46 widens the line.
// In tick_wrap the unsigned difference is 0x200, or 512 ms, shown as 0.51.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogLineLayout,
    ::testing::Values(
        LineCase{"zero", 5000, 5000, "Log Open", "Time  0.00 => Log Open\n"},
        LineCase{"one_and_a_half", 1000, 2500, "Grab Frame", "Time  1.50 => Grab Frame\n"},
        LineCase{"beyond_five_columns", 0, 123456, "Log Close", "Time 123.46 => Log Close\n"},
        LineCase{"rounds_half_up", 0, 9995, "x", "Time 10.00 => x\n"},
        // The counter wrapped between start and now: 0x100 ticks after, 0x100 before the top.
        LineCase{"tick_wrap", 0xFFFFFF00u, 0x00000100u, "Event 1  2", "Time  0.51 => Event 1  2\n"},
        LineCase{"wrap_by_one", 0xFFFFFFFFu, 0u, "x", "Time  0.00 => x\n"},
        LineCase{"percent_is_literal", 0, 0, "cam%d%s%n%%.cam", "Time  0.00 => cam%d%s%n%%.cam\n"},
        LineCase{"two_blanks_kept", 0, 20, "Frame Size  640  480",
                 "Time  0.02 => Frame Size  640  480\n"},
        LineCase{"empty_text", 0, 0, "", "Time  0.00 => \n"}));

// Twelve bytes hold 11 characters and the terminator, yet the length returned is the 25 of the
// whole line.
TEST(FormatLogLine, ShortBufferIsCutTerminatedAndReportsTheFullLength) {
  char buffer[12];
  const int length = FormatLogLine(buffer, sizeof buffer, 1.5, "Grab Frame");
  EXPECT_EQ(length, static_cast<int>(std::string("Time  1.50 => Grab Frame\n").size()));
  EXPECT_EQ(std::string(buffer), "Time  1.50 ");
}

}  // namespace
