// The summary's figures: median and worst of the grab times.
#include "stats/grab_stats.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Checks the median and worst of a list of times, the bounded sample a long run keeps, and the
// summary text built from them. A table feeds plain lists to MedianOf and WorstOf. The later tests
// fill a GrabStats, one through NoteGrabTime and one field by field, and search the text
// FormatSummary returns.
struct MedianCase {
  const char* name;
  std::vector<double> values;
  double median;
  double worst;
};

void PrintTo(const MedianCase& c, std::ostream* os) { *os << c.name; }

class GrabStatsTest : public ::testing::TestWithParam<MedianCase> {};

TEST_P(GrabStatsTest, MedianAndWorst) {
  EXPECT_DOUBLE_EQ(MedianOf(GetParam().values), GetParam().median);
  EXPECT_DOUBLE_EQ(WorstOf(GetParam().values), GetParam().worst);
}

// An even count takes the mean of the middle two in sorted order: 10, 20, 30, 40 gives (20 + 30) /
// 2 = 25. An empty list gives 0 for both figures.
INSTANTIATE_TEST_SUITE_P(Values, GrabStatsTest,
                         ::testing::Values(MedianCase{"None", {}, 0, 0}, MedianCase{"One", {7.5}, 7.5, 7.5},
                                           MedianCase{"OddUnsorted", {30, 10, 20}, 20, 30},
                                           MedianCase{"EvenUnsorted", {40, 10, 30, 20}, 25, 40},
                                           MedianCase{"OneSlowOutlier", {20, 21, 300, 19, 22}, 21, 300}),
                         [](const ::testing::TestParamInfo<MedianCase>& info) { return std::string(info.param.name); });

// A live run may grab for days: the times kept stay bounded, evenly spaced, and the worst of
// all is still the worst.
TEST(GrabStats, KeepsABoundedEvenSampleOfGrabTimes) {
  GrabStats stats;
  const uint64_t grabs = 2 * kMaxGrabTimes + kMaxGrabTimes / 2;
  // 1234567 leaves 3 when divided by 4, so the 500 ms grab is not among every fourth time kept:
  // the worst must be tracked apart from grabMs.
  for (uint64_t i = 0; i < grabs; ++i) NoteGrabTime(&stats, i == 1234567 ? 500.0 : static_cast<double>(i % 100));
  EXPECT_EQ(stats.grabsTimed, grabs);
  // 2.5 times the limit at a stride of 4 leaves about 0.625 of the limit, between the two bounds.
  EXPECT_LT(stats.grabMs.size(), kMaxGrabTimes);
  EXPECT_GT(stats.grabMs.size(), kMaxGrabTimes / 4);
  EXPECT_EQ(stats.grabStride, 4u);
  EXPECT_DOUBLE_EQ(stats.worstGrabMs, 500);
  // Times 0 to 99 in turn: every fourth one kept is 0, 4, 8, ... 96, whose median is 48.
  EXPECT_DOUBLE_EQ(MedianOf(stats.grabMs), 48);
  EXPECT_NE(FormatSummary(stats, false).find("worst 500.0 ms"), std::string::npos);
}

TEST(GrabStats, SummaryShowsCountsTimesAndThroughput) {
  GrabStats stats;
  stats.requested = 4;
  stats.delivered = 3;
  stats.timeOuts = 1;
  stats.grabMs = {20, 300, 22, 21};
  // 3000000 bytes / 0.002 s is 1.5 GB/s, and the size per frame divides by the 3 delivered, not
  // the 4 requested.
  stats.readBytes = 3000000;
  stats.readSeconds = 0.002;
  const std::string summary = FormatSummary(stats, false);
  EXPECT_NE(summary.find("frames delivered  3 of 4\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("time-outs         1\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("snapshot time     median 21.5 ms, worst 300.0 ms\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("ReadFrame         1.50 GB/s (1.00 MB per frame)\n"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("empty reads"), std::string::npos) << summary;
  EXPECT_NE(FormatSummary(stats, true).find("capture time      median"), std::string::npos);
}

}  // namespace
