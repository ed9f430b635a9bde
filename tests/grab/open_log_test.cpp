// Reading the driver's log after an open: which lines vorquill-grab quotes as the reason for a
// failed open, and which as a step the board refused in an open that succeeded.
#include "driver/open_log.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct LogCase {
  const char* name;
  const char* log;
  std::vector<std::string> refused;  // RefusedSteps
  std::vector<std::string> reasons;  // OpenFailureReasons
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class OpenLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(OpenLog, QuotesTheLinesThatSayWhy) {
  const LogCase& c = GetParam();
  EXPECT_EQ(RefusedSteps(c.log), c.refused);
  EXPECT_EQ(OpenFailureReasons(c.log), c.reasons);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, OpenLog,
    ::testing::Values(
        LogCase{"CleanOpen",
                "Time  0.00 => Log Open\r\nTime  0.00 => MCOpen 0\r\nTime  0.00 => McGetParamStr 0\r\n"
                "Time  0.00 => McCreateNm 0\r\nTime  0.00 => McSetParamStr 0  Mono8_640x480.cam\r\n"
                "Time  0.00 => McSetParamInt_Ext 0\r\nTime  0.00 => Open Driver\r\n"
                "Time  0.01 => Event 26869760  2\r\nTime  0.01 => SIMGRAB-01\r\n",
                {},
                {}},
        LogCase{"RefusedCameraFile",
                "Time  0.00 => Log Open\r\nTime  0.00 => MCOpen 0\r\nTime  0.00 => McCreateNm 0\r\n"
                "Time  0.00 => McSetParamStr -4  NoSuch.cam\r\nTime  0.00 => McSetParamInt_Ext 0\r\n"
                "Time  0.00 => Open Driver\r\n",
                {"Time  0.00 => McSetParamStr -4  NoSuch.cam"},
                {"Time  0.00 => McSetParamStr -4  NoSuch.cam"}},
        // The retry repeats the failed attempt's lines: each text is quoted once.
        LogCase{"ChannelRefusedTwice",
                "Time  0.00 => Log Open\r\nTime  0.00 => MCOpen 0\r\nTime  0.00 => McCreateNm -3\r\n"
                "Time  0.00 => McSetParamStr -2  A202k_P48SC.cam\r\nTime  0.00 => Open Driver\r\n"
                "Time  0.00 => Close Driver\r\nTime  0.01 => MCOpen 0\r\nTime  0.01 => McCreateNm -3\r\n"
                "Time  0.01 => McSetParamStr -2  A202k_P48SC.cam\r\nTime  0.01 => Open Driver\r\n"
                "Time  0.01 => Close Driver\r\n",
                {"Time  0.00 => McCreateNm -3", "Time  0.00 => McSetParamStr -2  A202k_P48SC.cam"},
                {"Time  0.00 => McCreateNm -3", "Time  0.00 => McSetParamStr -2  A202k_P48SC.cam"}},
        LogCase{"NoVendorLibrary",
                "Time  0.00 => Log Open\r\nTime  0.00 => Missing multicam.dll\r\nTime  0.00 => Close Driver\r\n"
                "Time  0.01 => Missing multicam.dll\r\nTime  0.01 => Close Driver\r\n",
                {},
                {"Time  0.00 => Missing multicam.dll"}},
        LogCase{"BuffersRefused",
                "Time  0.00 => McCreateNm 0\nTime  0.00 => Frame Buffers Refused  0  480  1\n",
                {},
                {"Time  0.00 => Frame Buffers Refused  0  480  1"}},
        // The status of the retried state write is its last number, after the state itself.
        LogCase{"StatusAfterWords",
                "Time  0.30 => McSetParamInt_Ext Channel State 2 -7\r\n"
                "Time  0.60 => McSetParamInt_Ext Channel State 2 0\r\n",
                {"Time  0.30 => McSetParamInt_Ext Channel State 2 -7"},
                {"Time  0.30 => McSetParamInt_Ext Channel State 2 -7"}},
        // Numbers in other lines are not statuses; a board name or camera path is not a call.
        LogCase{"NumbersThatAreNoStatus",
                "Time  0.00 => Event -26869760  2\r\nTime  0.00 => Frame Size  640  480\r\n"
                "Time  0.00 => Async Status 1\r\nTime  0.00 => Mcguffin board 7\r\nnot a log line -1\r\n"
                "Time  0.00 => McSetParamInt_Ext\r\nTime  0.00 => McCreateNm x5\r\n",
                {},
                {}},
        LogCase{"EmptyLog", "", {}, {}}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

// The value the error names: what follows the status of a refused step's line.
TEST(OpenLogValue, IsWhatFollowsTheStatus) {
  EXPECT_EQ(RefusedValue("Time  0.00 => McSetParamStr -4  NoSuch.cam"), "NoSuch.cam");
  EXPECT_EQ(RefusedValue("Time  0.00 => McSetParamStr -4  C:\\my cams\\a b.cam\r"), "C:\\my cams\\a b.cam");
  EXPECT_EQ(RefusedValue("Time  0.00 => McSetParamInt_Ext Channel State 2 -5"), "");
  EXPECT_EQ(RefusedValue("Time  0.00 => McCreateNm -7"), "");
}

// The step that hands the board the camera file, told from the open's other calls and from
// lines that only mention the name.
TEST(OpenLogCameraStep, IsTheStringParameterWrite) {
  EXPECT_TRUE(IsCameraFileStep("Time  0.00 => McSetParamStr -4  NoSuch.cam"));
  EXPECT_TRUE(IsCameraFileStep("Time 12.50 => McSetParamStr 0  C:\\cams\\a.cam\r"));
  EXPECT_FALSE(IsCameraFileStep("Time  0.00 => McSetParamInt_Ext Channel State 2 -5"));
  EXPECT_FALSE(IsCameraFileStep("Time  0.00 => C:\\cams\\McSetParamStr -4.cam"));
  EXPECT_FALSE(IsCameraFileStep("McSetParamStr -4  NoSuch.cam"));
}

// Reading the log of a whole run after its close: the mixed reads it counts, and whether the
// last close's stop went unanswered (an earlier close's failure is not this run's end).
struct RunLogCase {
  const char* name;
  const char* log;
  int mixedReads;
  bool stopRefused;
};
void PrintTo(const RunLogCase& c, std::ostream* os) { *os << c.name; }

class RunLog : public ::testing::TestWithParam<RunLogCase> {};

TEST_P(RunLog, CountsMixedReadsAndSeesAnUnansweredStop) {
  const RunLogFindings found = ReadRunLog(GetParam().log);
  EXPECT_EQ(found.mixedReads, GetParam().mixedReads);
  EXPECT_EQ(found.stopRefused, GetParam().stopRefused);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, RunLog,
    ::testing::Values(
        RunLogCase{"CleanRun", "Time  0.00 => Log Open\r\nTime  0.10 => Close Driver\r\nTime  0.10 => Log Close\r\n", 0,
                   false},
        RunLogCase{"TwoMixedReads",
                   "Time  0.00 => Read Mixed  Buffer 1  26869760\r\nTime  0.01 => Frame Depth 3\r\n"
                   "Time  0.02 => Read Mixed  Buffer 2  26881024\r\nTime  0.10 => Close Driver\r\n",
                   2, false},
        RunLogCase{"StopUnanswered",
                   "Time  0.10 => Close Driver\r\nTime  0.10 => McStopAcq -9\r\nTime  0.10 => McStopAcq -9\r\n"
                   "Time  0.10 => Channel Kept  1  27648\r\nTime  0.10 => Log Close\r\n",
                   0, true},
        RunLogCase{"EarlierCloseOnly",
                   "Time  0.10 => Close Driver\r\nTime  0.10 => McStopAcq -7\r\nTime  0.20 => MCOpen 0\r\n"
                   "Time  0.30 => Close Driver\r\nTime  0.30 => Log Close\r\n",
                   0, false},
        RunLogCase{"NotALogLine", "Read Mixed  Buffer 1  0\r\nMcStopAcq -9\r\n", 0, false}),
    [](const ::testing::TestParamInfo<RunLogCase>& info) { return std::string(info.param.name); });

}  // namespace
