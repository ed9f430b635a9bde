// The two elapsed-time rules, the snapshot's wait and the log's seconds, on one table of tick
// spans: the time-out's edge, the wrap at zero, the sign bit and the full span of the counter,
// where a signed or floating-point difference of the tick counts would go wrong.
#include <gtest/gtest.h>

#include <cstdint>

#include "acquisition/grab_timing.h"
#include "log/log_format.h"

namespace {

struct TickSpan {
  const char* name;
  uint32_t start, now;
  uint32_t ticks;  // the interval the counter really measured
};

void PrintTo(const TickSpan& c, std::ostream* os) { *os << c.name; }

class ReliabilityTicks : public ::testing::TestWithParam<TickSpan> {};

TEST_P(ReliabilityTicks, SnapshotWaitAndLogAgreeOnTheInterval) {
  const TickSpan& c = GetParam();
  EXPECT_EQ(TicksElapsed(c.start, c.now), c.ticks);
  EXPECT_EQ(SnapshotWaitOver(c.start, c.now), c.ticks >= 300);
  EXPECT_DOUBLE_EQ(ElapsedSeconds(c.start, c.now), c.ticks * 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, ReliabilityTicks,
    ::testing::Values(TickSpan{"SameTick", 1000, 1000, 0},
                      TickSpan{"JustUnderTimeOut", 1000, 1299, 299},
                      TickSpan{"AtTimeOut", 1000, 1300, 300},
                      TickSpan{"LongRun", 0, 123456, 123456},
                      TickSpan{"WrapBy1", 0xFFFFFFFFu, 0x0u, 1},
                      TickSpan{"WrapJustUnderTimeOut", 0xFFFFFF00u, 0x2Bu, 299},
                      TickSpan{"WrapAtTimeOut", 0xFFFFFF00u, 0x2Cu, 300},
                      TickSpan{"WrapToZeroAtTimeOut", 0xFFFFFED4u, 0x0u, 300},
                      TickSpan{"WrapPastTimeOut", 0xFFFFFF00u, 0x100u, 512},
                      TickSpan{"SignBitCrossedShort", 0x7FFFFF00u, 0x8000002Bu, 299},
                      TickSpan{"SignBitCrossedAtTimeOut", 0x7FFFFF00u, 0x8000002Cu, 300},
                      TickSpan{"SignBitCrossedBy1", 0x7FFFFFFFu, 0x80000000u, 1},
                      TickSpan{"HalfTheCounter", 0x10u, 0x80000010u, 0x80000000u},
                      TickSpan{"WholeCounterLessOne", 0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}),
    [](const ::testing::TestParamInfo<TickSpan>& info) { return std::string(info.param.name); });

TEST(ReliabilityTicksLine, LongestIntervalStillFitsTheLine) {
  char line[64];
  FormatLogLine(line, sizeof line, ElapsedSeconds(0x80000000u, 0x7FFFFFFFu), "x");
  // 4294967.295 has no exact double: the nearest lies just below and prints .29.
  EXPECT_STREQ(line, "Time 4294967.29 => x\n");
}

}  // namespace
