// The recording's figures: frames left out kept as ranges, and the summary's lines.
#include "stats/recording_stats.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Fills a RecordingStats, by NoteLeftOut or field by field, and checks the text that FormatRanges
// and FormatRecordingSummary make of it. The struct carries all the state between those calls, so
// each test starts from a fresh one.
struct RangeCase {
  const char* name;
  std::vector<int64_t> leftOut;
  const char* text;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of its raw
// bytes.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class LeftOutRangesTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(LeftOutRangesTest, ListsEveryNumberOnce) {
  RecordingStats stats;
  // The numbers go in ascending order. One that follows the last number extends its range, so 40
  // and 41 become "40-41", while 9 stays single.
  for (int64_t n : GetParam().leftOut) NoteLeftOut(&stats, n);
  EXPECT_EQ(stats.leftOut, static_cast<int64_t>(GetParam().leftOut.size()));
  EXPECT_EQ(FormatRanges(stats), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Numbers, LeftOutRangesTest,
                         ::testing::Values(RangeCase{"None", {}, ""}, RangeCase{"One", {17}, "17"},
                                           RangeCase{"Run", {20, 21, 22, 23}, "20-23"},
                                           RangeCase{"RunsAndSingles", {0, 2, 3, 9, 40, 41}, "0, 2-3, 9, 40-41"}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(LeftOutRanges, KeepsCountingPastTheRangesItKeeps) {
  RecordingStats stats;
  const int64_t count = static_cast<int64_t>(kMaxLeftOutRanges) + 10;
  // The gaps of two give each number a range of its own, so the last ten find the list full. They
  // still count in leftOut, but rangesComplete turns false and the text ends in ", ...".
  for (int64_t i = 0; i < count; ++i) NoteLeftOut(&stats, 2 * i);  // no two adjacent
  EXPECT_EQ(stats.leftOut, count);
  EXPECT_EQ(stats.leftOutRanges.size(), kMaxLeftOutRanges);
  EXPECT_FALSE(stats.rangesComplete);
  const std::string text = FormatRanges(stats);
  EXPECT_EQ(text.substr(text.size() - 5), ", ...") << text;
}

TEST(RecordingSummary, CountsWrittenLeftOutUnwrittenAndTheRate) {
  RecordingStats stats;
  stats.offered = 100;
  stats.written = 90;
  NoteLeftOut(&stats, 40);
  NoteLeftOut(&stats, 41);
  stats.unwritten = 8;
  stats.bytesWritten = 4500000;
  // The rates divide by the busy time: 90 / 0.5 s is 180.0 pictures a second, and 4,500,000 bytes
  // / 0.5 s is 9.0 MB/s, with a megabyte of 1,000,000 bytes.
  stats.busySeconds = 0.5;
  stats.writers = 4;
  // The name holds "%06d" and must reach the summary unchanged, so it may not be taken as a format
  // string.
  const std::string text = FormatRecordingSummary(stats, "shots/frame-%06d.png");
  EXPECT_NE(text.find("  frames written    90 of 100 (shots/frame-%06d.png)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  left out          2, the writers fell behind: numbers 40-41\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  not written       8, the recording had stopped\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  write rate        180.0 pictures/s, 9.0 MB/s (4 writers, encoding and writing)\n"), std::string::npos)
      << text;

  RecordingStats stack = stats;
  stack.stack = true;
  const std::string pages = FormatRecordingSummary(stack, "take.tif");
  EXPECT_NE(pages.find("(4 writers, writing pages)\n"), std::string::npos) << pages;

  // With nothing left out or unwritten, those lines are dropped rather than shown with a zero.
  const std::string clean = FormatRecordingSummary(RecordingStats(), "f%d.png");
  EXPECT_EQ(clean.find("left out"), std::string::npos) << clean;
  EXPECT_EQ(clean.find("not written"), std::string::npos) << clean;
}

}  // namespace
