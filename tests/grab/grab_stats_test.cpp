// The summary's figures: median and worst of the grab times.
#include "grab_stats.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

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

INSTANTIATE_TEST_SUITE_P(Values, GrabStatsTest,
                         ::testing::Values(MedianCase{"None", {}, 0, 0}, MedianCase{"One", {7.5}, 7.5, 7.5},
                                           MedianCase{"OddUnsorted", {30, 10, 20}, 20, 30},
                                           MedianCase{"EvenUnsorted", {40, 10, 30, 20}, 25, 40},
                                           MedianCase{"OneSlowOutlier", {20, 21, 300, 19, 22}, 21, 300}),
                         [](const ::testing::TestParamInfo<MedianCase>& info) { return std::string(info.param.name); });

TEST(GrabStats, SummaryShowsCountsTimesAndThroughput) {
  GrabStats stats;
  stats.requested = 4;
  stats.delivered = 3;
  stats.timeOuts = 1;
  stats.grabMs = {20, 300, 22, 21};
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
