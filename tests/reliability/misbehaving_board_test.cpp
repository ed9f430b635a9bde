// The driver against a board that misbehaves: one row per misbehaviour of the simulated board
// (its options), with what the driver must do about it: the snapshot still works or times out
// as it should, the log says what happened, the board records no violation, and after the
// cycles the process holds no more memory or handles than before. The board lies beside the
// driver, which loads and unloads it as a host's driver does.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "process_usage.h"
#include "reliability_fixture.h"
#include "test_pattern.h"
#include "time_limit.h"

namespace {

using namespace std::chrono_literals;

struct MisbehaviourCase {
  const char* name;
  const char* boardOptions;  // applied at each load of the board
  int cycles;
  int32_t snapshotError;     // what DeviceError says after the snapshot
  int afterCloseMs;          // waited after each close (a late signal comes then)
  std::vector<std::string> logged;     // lines the log of a run has, in this order
  std::vector<std::string> notLogged;  // lines it must not have
};
void PrintTo(const MisbehaviourCase& c, std::ostream* os) { *os << c.name; }

// The frame number of a host frame of the board's pattern, or -1.
int64_t FrameNumberOf(std::vector<uint8_t> frame, const SmallCamera& c) {
  for (size_t p = 0; p + 2 < frame.size(); p += 3) std::swap(frame[p], frame[p + 2]);
  uint32_t code = 0;
  if (!PatternReadCode(frame.data(), c.width, c.height, c.bytesPerPixel, &code)) return -1;
  return code;
}

bool HasInOrder(const std::vector<std::string>& messages, const std::vector<std::string>& wanted) {
  auto at = messages.begin();
  for (const std::string& line : wanted) {
    at = std::find(at, messages.end(), line);
    if (at == messages.end()) return false;
    ++at;
  }
  return true;
}

class MisbehavingBoard : public ReliabilityTest, public ::testing::WithParamInterface<MisbehaviourCase> {
 protected:
  // One open, snapshot, read and close; what went wrong, or empty.
  std::string Cycle() {
    const MisbehaviourCase& c = GetParam();
    const DriverExports& d = *driver_->operator->();
    const SmallCamera& camera = kSmallCamera;
    watchdog_.Arm(10s, "OpenDriver");
    const int32_t opened = d.OpenDriver();
    watchdog_.Disarm();
    if (opened != 0) return "OpenDriver returned " + std::to_string(opened);
    int32_t w = 0, h = 0, bits = 0, depth = 0;
    d.GetFrameInfo(&w, &h, &bits, &depth);
    watchdog_.Arm(10s, "Snapshot");
    d.Snapshot();
    watchdog_.Disarm();
    std::string fault;
    if (d.DeviceError() != c.snapshotError) fault = "Snapshot: last error " + std::to_string(d.DeviceError());
    std::vector<uint8_t> frame(static_cast<size_t>(camera.width) * camera.height * camera.bytesPerPixel, 0xCD);
    const int32_t read = d.ReadFrame(frame.data());
    if (fault.empty() && c.snapshotError == 0 &&
        (read != 3 * camera.width * camera.height || FrameNumberOf(frame, camera) < 0)) {
      fault = "ReadFrame returned " + std::to_string(read) + " or not a whole frame of the board's";
    }
    watchdog_.Arm(10s, "CloseDriver");
    const bool closed = d.CloseDriver() == 0;
    watchdog_.Disarm();
    if (!closed && fault.empty()) fault = "CloseDriver did not return 0";
    if (d.DeviceReady() != 0 && fault.empty()) fault = "still open after CloseDriver";
    if (c.afterCloseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.afterCloseMs));
    return fault;
  }

  // The calls of every cycle run under a time limit; one thread for the whole test, started
  // before the leak check's first measure.
  Watchdog watchdog_;
};

TEST_P(MisbehavingBoard, DriverCopesAndLeavesNothingBehind) {
  const MisbehaviourCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LoadWithBoardBeside("1", c.boardOptions));
  constexpr int kWarmUp = 4;  // even: a channel kept by one run is given back by the next
  for (int i = 0; i < kWarmUp; ++i) ASSERT_EQ(Cycle(), "") << "warm-up cycle " << i;
  const ProcessUsage before = MeasureProcessUsage();
  int failed = 0;
  std::string first;
  std::vector<std::string> firstLog;  // of the first measured run, whose board was fresh
  for (int i = 0; i < c.cycles; ++i) {
    const std::string fault = Cycle();
    if (i == 0) firstLog = LogMessages(LogPath());
    if (!fault.empty() && failed++ == 0) first = "cycle " + std::to_string(i) + ": " + fault;
  }
  const ProcessUsage after = MeasureProcessUsage();
  EXPECT_EQ(failed, 0) << first;
  EXPECT_TRUE(HasInOrder(firstLog, c.logged)) << ::testing::PrintToString(firstLog);
  for (const std::string& line : c.notLogged) {
    EXPECT_EQ(std::count(firstLog.begin(), firstLog.end(), line), 0) << line;
  }
  // What a run kept is given back by the next one, and the counts are even: nothing is kept.
  const std::string change = ExpectNothingLeftBehind(before, after);
  EXPECT_TRUE(BoardReleased());
  std::printf("%s: %d cycles; %s\n", c.name, c.cycles, change.c_str());
}

// 0x50FFFFFF, the buffer object the board never hands out, as a signed number.
const std::string kForeignObject = std::to_string(static_cast<int32_t>(0x50FFFFFF));

INSTANTIATE_TEST_SUITE_P(
    Options, MisbehavingBoard,
    ::testing::Values(
        MisbehaviourCase{"StopFailsOnce", "FailStopAcq=1", 100, 0, 0,
                         {"Close Driver", "McStopAcq -7", "Log Close"},
                         {"Channel Kept  1  27648"}},
        // Kept by the first run of each load, the board writing its buffers meanwhile; the
        // next open's stop succeeds and gives everything back.
        MisbehaviourCase{"StopFailsTwiceAndTheBoardWritesOn", "FailStopAcq=2;TransferAfterFailedStopMs=30", 100, 0, 0,
                         {"Close Driver", "McStopAcq -7", "McStopAcq -7", "Channel Kept  1  27648", "Log Close"},
                         {}},
        MisbehaviourCase{"SignalOfAForeignBufferObject", "ForeignBufferSignals=1;Continuous=1", 100, 0, 0,
                         {"Event 0  2", "Signal Refused  Unknown Buffer Object  " + kForeignObject, "Close Driver",
                          "Signals Refused 1"},
                         {}},
        MisbehaviourCase{"AddressThatIsNotTheBuffers", "WrongAddressSignals=1;Continuous=1", 100, 0, 0,
                         {"Signal Refused  Address Not Its Buffer  0", "Close Driver", "Signals Refused 1"},
                         {}},
        MisbehaviourCase{"AddressReadFails", "FailAddressReads=1;Continuous=1", 100, 0, 0,
                         {"Event 0  2", "Signal Refused  Address Read Failed  -7", "Close Driver", "Signals Refused 1"},
                         {}},
        MisbehaviourCase{"StrangeSignalCodes", "StrangeSignals=1", 100, 0, 0,
                         {"Grab Frame", "Close Driver"},
                         {"Event 0  0", "Event 0  4", "Event 0  -1", "Signals Refused 1"}},
        // The signal comes 20 ms after the stop returned: into a closed driver.
        MisbehaviourCase{"SignalAfterTheStop", "SignalAfterStopMs=20", 100, 0, 40,
                         {"Close Driver", "Log Close"},
                         {"Signals Refused 1"}},
        // Each frame is signalled 400 ms after its grab: the snapshot has timed out by then.
        MisbehaviourCase{"SignalAfterTheGrab", "SignalDelayMs=400", 10, 2, 0,
                         {"Grab Frame", "Time Out", "Close Driver"},
                         {}},
        MisbehaviourCase{"SlowStop", "StopDelayMs=150", 10, 0, 0,
                         {"Close Driver", "Log Close"},
                         {"McStopAcq -7"}}),
    [](const ::testing::TestParamInfo<MisbehaviourCase>& info) { return std::string(info.param.name); });

// A pulled cable: the board answers nothing after its first frame. Snapshots time out, the close
// returns at once and keeps what the board was given, an open fails cleanly while the board is
// silent and works again once it answers, giving back what was kept.
TEST_F(ReliabilityTest, BoardThatStopsAnsweringFailsCleanlyUntilItIsBack) {
  ASSERT_NO_FATAL_FAILURE(Load(true, "1"));
  const DriverExports& d = *driver_->operator->();
  ASSERT_EQ(board_->SetOption("StopAnsweringAfter", 1), 0);
  ASSERT_EQ(d.OpenDriver(), 0);
  d.Snapshot();
  EXPECT_EQ(d.DeviceError(), VQ_ERROR_NONE) << "the first frame still comes";
  d.Snapshot();
  EXPECT_EQ(d.DeviceError(), VQ_ERROR_SNAPSHOT_TIMEOUT);
  ASSERT_TRUE(ReturnsWithin(1s, [&] { d.CloseDriver(); })) << "CloseDriver hung on a silent board";
  EXPECT_EQ(d.DeviceReady(), 0);
  EXPECT_TRUE(HasInOrder(LogMessages(LogPath()), {"Time Out", "Close Driver", "McStopAcq -9", "McStopAcq -9",
                                                  "Channel Kept  1  27648", "Log Close"}));

  int32_t opened = -1;
  ASSERT_TRUE(ReturnsWithin(10s, [&] { opened = d.OpenDriver(); }));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(d.DeviceError(), VQ_ERROR_OPEN_FAILED);
  EXPECT_EQ(d.DeviceReady(), 0);
  EXPECT_TRUE(HasInOrder(LogMessages(LogPath()), {"McStopAcq -9", "MCOpen -9", "McCreateNm -9"}));
  ASSERT_TRUE(ReturnsWithin(1s, [&] { d.CloseDriver(); }));

  ASSERT_EQ(board_->SetOption("StopAnsweringAfter", -1), 0);
  ASSERT_EQ(d.OpenDriver(), 0);
  EXPECT_TRUE(HasInOrder(LogMessages(LogPath()), {"Kept Channels Released  1  27648", "MCOpen 0", "Open Driver"}));
  d.Snapshot();
  EXPECT_EQ(d.DeviceError(), VQ_ERROR_NONE);
  EXPECT_EQ(d.CloseDriver(), 0);
  EXPECT_TRUE(BoardReleased());
}

// A stop that never succeeds: the close keeps the channel, the board writing its buffers on
// without a violation, and nothing of it is freed while the board may still write.
TEST_F(ReliabilityTest, StopThatNeverSucceedsKeepsEverythingTheBoardWrites) {
  ASSERT_NO_FATAL_FAILURE(Load(true, "1"));
  const DriverExports& d = *driver_->operator->();
  ASSERT_EQ(board_->SetOption("FailStopAcq", 1000), 0);
  ASSERT_EQ(board_->SetOption("TransferAfterFailedStopMs", 200), 0);
  ASSERT_EQ(d.OpenDriver(), 0);
  d.Snapshot();
  EXPECT_EQ(d.DeviceError(), VQ_ERROR_NONE);
  const int32_t objects = board_->Counter("ObjectsAlive");
  ASSERT_TRUE(ReturnsWithin(1s, [&] { d.CloseDriver(); }));
  EXPECT_TRUE(HasInOrder(LogMessages(LogPath()), {"Close Driver", "McStopAcq -7", "McStopAcq -7",
                                                  "Channel Kept  1  27648", "Log Close"}));
  EXPECT_EQ(board_->Counter("ObjectsAlive"), objects) << "a buffer object was deleted while the board writes";
  EXPECT_EQ(board_->Counter("DriverOpen"), 1) << "McCloseDriver was called over a running acquisition";
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (board_->Counter("TransfersRunning") != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GT(board_->Counter("TransfersAfterFailedStop"), 0);
  EXPECT_EQ(board_->Counter("Violations"), 0) << ::testing::PrintToString(board_->Violations());
  // The board stops at last: the next open gives everything back first.
  ASSERT_EQ(board_->SetOption("FailStopAcq", 0), 0);
  ASSERT_EQ(d.OpenDriver(), 0);
  EXPECT_EQ(d.CloseDriver(), 0);
  EXPECT_TRUE(BoardReleased());
}

}  // namespace
