// The two elapsed-time rules, the snapshot's wait and the log's seconds, where a signed or
// floating-point difference of the tick counts would go wrong: across the sign bit and across
// the full span of the counter (the plain wrap at zero is covered beside each rule's own tests).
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
    ::testing::Values(TickSpan{"SignBitCrossedShort", 0x7FFFFF00u, 0x8000002Bu, 299},
                      TickSpan{"SignBitCrossedAtTimeOut", 0x7FFFFF00u, 0x8000002Cu, 300},
                      TickSpan{"SignBitCrossedBy1", 0x7FFFFFFFu, 0x80000000u, 1},
                      TickSpan{"HalfTheCounter", 0x10u, 0x80000010u, 0x80000000u},
                      TickSpan{"WholeCounterLessOne", 0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu},
                      TickSpan{"WrapAfter49Days", 0xFFFFFFF0u, 0x11Cu, 300}),
    [](const ::testing::TestParamInfo<TickSpan>& info) { return std::string(info.param.name); });

TEST(ReliabilityTicksLine, LongestIntervalStillFitsTheLine) {
  char line[64];
  FormatLogLine(line, sizeof line, ElapsedSeconds(0x80000000u, 0x7FFFFFFFu), "x");
  // 4294967.295 has no exact double: the nearest lies just below and prints .29.
  EXPECT_STREQ(line, "Time 4294967.29 => x\n");
}

}  // namespace
