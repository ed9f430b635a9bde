// Snapshot and the asynchronous grab against the simulated board.
#include <windows.h>

#include <algorithm>

#include "board_fixture.h"

namespace {

using Grab = BoardDriverTest;

static_assert(VQ_ASYNC_GRABBING == 2, "the value hosts were given for a grab under way");

// Takes a plain function pointer, which is how driver_ holds its entry points. The unsigned
// subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and an end of 0x10 give
// 32 ms.
DWORD MillisecondsOf(void (*call)()) {
  const DWORD start = GetTickCount();
  call();
  return GetTickCount() - start;
}

// Counts exact whole-line matches, with no wildcards as in the patterns given to LinesMatch.
size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST_F(Grab, SnapshotEndsWhenTheFrameArrives) {
  board_.SetOption("FrameDelayMs", 10);
  ASSERT_EQ(driver_->OpenDriver(), 0);
  // Drops the calls made by the open, so that the journal below holds the snapshot's own calls
  // alone.
  board_.ClearJournal();
  const DWORD elapsed = MillisecondsOf(driver_->Snapshot);
  // The bound lies below the 300 ms that a snapshot without a frame takes at least, so passing
  // shows that the frame ended the wait and not the time-out.
  EXPECT_LT(elapsed, 250u);
  EXPECT_EQ(driver_->DeviceError(), VQ_ERROR_NONE);
  EXPECT_EQ(board_.Counter("FramesDelivered"), 1);
  EXPECT_TRUE(LinesMatch(board_.Journal(), {"McSetParamInt(channel#1, 0x5C000, 1) -> 0",
                                            "McSetParamInt(channel#1, 0x3C000, 2) -> 0",
                                            "Signal(0, channel#1, 2, buffer#1)",
                                            "McGetParamInt(buffer#1, 0x80000, &*) -> 0"}));
  EXPECT_TRUE(LinesMatch(From(Log(), "Grab Frame"),
                         {"Grab Frame", "McSetParamInt_Ext 0", "McSetParamInt_Ext 0", "Event *  2"}));
}

TEST_F(Grab, SnapshotWithoutAFrameTimesOut) {
  board_.SetOption("SuppressFrames", 1);
  ASSERT_EQ(driver_->OpenDriver(), 0);
  const DWORD elapsed = MillisecondsOf(driver_->Snapshot);
  EXPECT_GE(elapsed, 300u);
  EXPECT_LT(elapsed, 1000u);
  EXPECT_EQ(driver_->DeviceError(), VQ_ERROR_SNAPSHOT_TIMEOUT);
  EXPECT_EQ(Log().back(), "Time Out");

  // The next snapshot that gets its frame clears the time-out.
  board_.SetOption("SuppressFrames", 0);
  // Returns the channel to idle after the grab that got no frame, so that the next snapshot starts
  // from a known state.
  driver_->ASyncAbort();
  driver_->Snapshot();
  EXPECT_EQ(driver_->DeviceError(), VQ_ERROR_NONE);
}

TEST_F(Grab, FailedStateWriteIsRetriedOnce) {
  board_.SetOption("FailGrabState", 1);
  ASSERT_EQ(driver_->OpenDriver(), 0);
  driver_->Snapshot();
  EXPECT_EQ(driver_->DeviceError(), VQ_ERROR_NONE);
  // The first 0 is the write of 0x5C000, the negative result is the failed state write, and the
  // line naming state 2 is the second attempt, which succeeds and so leaves no error.
  EXPECT_TRUE(LinesMatch(From(Log(), "Grab Frame"),
                         {"Grab Frame", "McSetParamInt_Ext 0", "McSetParamInt_Ext -*",
                          "McSetParamInt_Ext Channel State 2 0", "Event *  2"}));
}

TEST_F(Grab, AsyncStatusLogsOncePerChange) {
  // Long enough for the three status calls after the capture to find the grab still under way.
  board_.SetOption("FrameDelayMs", 150);
  ASSERT_EQ(driver_->OpenDriver(), 0);
  // An idle channel is logged as 1 but returned as 0. This call also accounts for the first of the
  // two idle lines counted below.
  EXPECT_EQ(driver_->ASyncStatus(), 0);  // idle (1) after the open
  driver_->ASyncCapture();
  EXPECT_EQ(driver_->DeviceError(), 0);
  EXPECT_EQ(driver_->ASyncStatus(), VQ_ASYNC_GRABBING);
  EXPECT_EQ(driver_->ASyncStatus(), VQ_ASYNC_GRABBING);
  EXPECT_EQ(driver_->ASyncStatus(), VQ_ASYNC_GRABBING);
  // The two-second limit turns a frame that never arrives into a failed check instead of a hang.
  const DWORD start = GetTickCount();
  while (driver_->ASyncStatus() == VQ_ASYNC_GRABBING && GetTickCount() - start < 2000) Sleep(5);
  EXPECT_EQ(driver_->ASyncStatus(), 0);
  EXPECT_EQ(board_.Counter("FramesDelivered"), 1);

  const auto log = Log();
  EXPECT_EQ(Count(log, "Async Status 2"), 1u);
  EXPECT_EQ(Count(log, "Async Status 1"), 2u);  // once after the open, once after the frame
  EXPECT_TRUE(LinesMatch(From(log, "Async Grab"),
                         {"Async Grab", "Async Status 2", "Event *  2", "Async Status 1"}));
}

TEST_F(Grab, LastReportedStateSurvivesAReopen) {
  ASSERT_EQ(driver_->OpenDriver(), 0);
  EXPECT_EQ(driver_->ASyncStatus(), 0);
  EXPECT_EQ(Count(Log(), "Async Status 1"), 1u);
  driver_->CloseDriver();
  ASSERT_EQ(driver_->OpenDriver(), 0);
  EXPECT_EQ(driver_->ASyncStatus(), 0);
  // The remembered state outlives the close: it is still 1 when the reopened driver reads 1, so
  // nothing is logged.
  EXPECT_EQ(Count(Log(), "Async Status 1"), 0u);  // a fresh log, and the state did not change
}

TEST_F(Grab, AbortDropsTheFrameInProgress) {
  board_.SetOption("FrameDelayMs", 200);
  ASSERT_EQ(driver_->OpenDriver(), 0);
  board_.ClearJournal();
  driver_->ASyncCapture();
  driver_->ASyncAbort();
  EXPECT_EQ(driver_->DeviceError(), 0);
  EXPECT_EQ(driver_->ASyncStatus(), 0);
  Sleep(300);  // past the 200 ms the frame would have taken: no event can say it never came
  EXPECT_EQ(board_.Counter("FramesDelivered"), 0);
  // The first two writes start the grab and the next two abort it. No Signal line may appear,
  // since that would mean the frame was still reported.
  EXPECT_TRUE(LinesMatch(board_.Journal(), {"McSetParamInt(channel#1, 0x5C000, 1) -> 0",
                                            "McSetParamInt(channel#1, 0x3C000, 2) -> 0",
                                            "McSetParamInt(channel#1, 0x3C000, 1) -> 0",
                                            "McSetParamInt(channel#1, 0x34000, 2) -> 0",
                                            "McGetParamInt(channel#1, 0x3C000, &1) -> 0"}));
  EXPECT_TRUE(LinesMatch(From(Log(), "Async Grab"), {"Async Grab", "Stop Async", "Async Status 1"}));
}

TEST_F(Grab, ClosedDriverMakesNoCallAndKeepsTheLastError) {
  board_.SetOption("FailCreateNm", 2);
  ASSERT_EQ(driver_->OpenDriver(), 1);
  board_.ClearJournal();
  const auto log = Log();
  driver_->Snapshot();
  driver_->ASyncCapture();
  driver_->ASyncAbort();
  EXPECT_EQ(driver_->ASyncStatus(), 0);
  // The 1 left by the failed open must survive all four calls, whereas a successful snapshot would
  // have reset it to VQ_ERROR_NONE.
  EXPECT_EQ(driver_->DeviceError(), 1);
  EXPECT_TRUE(board_.Journal().empty());
  EXPECT_EQ(Log(), log);
}

}  // namespace
