// A host that unloads the driver without CloseDriver, idle, with a grab pending or while the
// board streams: the driver keeps its own DLL loaded while it is open, so the board's callback
// still has code to run in and the process goes on. Loading the same file again finds the
// driver still open; its CloseDriver then releases the board and lets the DLL go with the
// host's last FreeLibrary.
#include <windows.h>

#include "reliability_fixture.h"
#include "wait_until.h"

namespace {

struct EarlyUnloadCase {
  const char* name;
  const char* boardOptions;  // at each load of the board
  bool grab;                 // ASyncCapture before the unload
};

void PrintTo(const EarlyUnloadCase& c, std::ostream* os) { *os << c.name; }

class ReliabilityEarlyUnload : public ReliabilityTest, public ::testing::WithParamInterface<EarlyUnloadCase> {};

TEST_P(ReliabilityEarlyUnload, LeavesTheDriverLoadedAndOpenUntilItsClose) {
  const EarlyUnloadCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LoadWithBoardBeside("1", c.boardOptions));
  const std::string path = driver_->path();
  ASSERT_EQ((*driver_)->OpenDriver(), 0);
  if (c.grab) (*driver_)->ASyncCapture();
  const int linesBefore = static_cast<int>(LogMessages(LogPath()).size());

  driver_->Unload();  // FreeLibrary, no CloseDriver
  EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr) << "the open driver was unloaded";
  if (c.grab) {  // the pending grab's frame, or the stream's, arrives in the unloaded driver
    EXPECT_TRUE(WaitUntil([&] { return static_cast<int>(LogMessages(LogPath()).size()) > linesBefore; }))
        << "no log line (frame signal) after the unload";
  }

  VqDriver again{};
  ASSERT_EQ(VqLoadDriver(&again, path.c_str()), VQ_LOAD_OK) << again.message;
  EXPECT_EQ(again.DeviceReady(), 1);
  EXPECT_EQ(again.OpenDriver(), 1) << "already open";
  EXPECT_EQ(again.CloseDriver(), 0);
  EXPECT_EQ(again.DeviceReady(), 0);
  VqUnloadDriver(&again);
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "the closed driver stayed loaded";
  EXPECT_TRUE(BoardReleased());
  // One load of the board, closed cleanly: the second load of the driver opened nothing.
  EXPECT_EQ(ReadBoardReports(BoardReportPath()).size(), 1u);
  const std::vector<std::string> log = LogMessages(LogPath());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Log Close");
}

INSTANTIATE_TEST_SUITE_P(States, ReliabilityEarlyUnload,
                         ::testing::Values(EarlyUnloadCase{"IdleOpen", "", false},
                                           EarlyUnloadCase{"GrabPending", "FrameDelayMs=150", true},
                                           EarlyUnloadCase{"Streaming", "Continuous=1;FrameDelayMs=5", true}),
                         [](const ::testing::TestParamInfo<EarlyUnloadCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
