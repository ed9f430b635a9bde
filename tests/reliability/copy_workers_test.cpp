// The open driver's copy workers as a host meets them: a frame large enough to be split, read
// while CloseDriver ends the workers, the DLL unloaded early with them running, and a process
// that exits with them running. On a machine with fewer than four processors the driver starts
// no workers and these cases run the single-thread copy; the test says which it saw.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/parallel_copy.h"
#include "process_usage.h"
#include "reliability_fixture.h"
#include "wait_until.h"

namespace {

// 4096 x 3000 colour frames: 36.9 MB read, split when workers run.
constexpr char kLargeFrames[] = "Width=4096;Height=3000;BytesPerPixel=3";
constexpr int32_t kLargeFrameOutput = 4096 * 3000 * 3;

class ReliabilityCopyWorkers : public ReliabilityTest {
 protected:
  void SetUp() override {
    workers_ = CopyWorkersForThisProcess();
    RecordProperty("copy_workers", workers_);
    std::printf("the driver starts %d copy worker(s) in this process\n", workers_);
  }
  int workers_ = 0;
};

TEST_F(ReliabilityCopyWorkers, ReadsRacingCloseDriverEndCleanly) {
  ASSERT_NO_FATAL_FAILURE(LoadWithBoardBeside("0", kLargeFrames));
  const ProcessUsage before = MeasureProcessUsage();
  std::vector<uint8_t> frame(kLargeFrameOutput);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    ASSERT_EQ((*driver_)->OpenDriver(), 0);
    (*driver_)->Snapshot();
    ASSERT_EQ((*driver_)->DeviceError(), VQ_ERROR_NONE);
    if (round == 0) {
      EXPECT_GE(MeasureProcessUsage().threads, before.threads + workers_) << "workers not running";
    }
    std::atomic<bool> wrong{false};
    std::thread reader([&] {
      for (int i = 0; i < 20; ++i) {
        const int32_t bytes = (*driver_)->ReadFrame(frame.data());
        if (bytes != kLargeFrameOutput && bytes != 0) wrong = true;  // 0 once closed
      }
    });
    Sleep(round % 3 * 5);  // the close 0, 5 or 10 ms into the reads: the offset is the point
    EXPECT_EQ((*driver_)->CloseDriver(), 0);
    reader.join();
    EXPECT_FALSE(wrong) << "a read returned neither the frame nor 0";
  }
  const ProcessUsage after = MeasureProcessUsage();
  // The board's own threads end with its unload at each close.
  EXPECT_LE(after.threads, before.threads) << DescribeChange(before, after);
  EXPECT_TRUE(BoardReleased());
}

TEST_F(ReliabilityCopyWorkers, EarlyUnloadKeepsTheWorkersUntilTheClose) {
  ASSERT_NO_FATAL_FAILURE(LoadWithBoardBeside("0", std::string(kLargeFrames) + ";Continuous=1;FrameDelayMs=20"));
  const std::string path = driver_->path();
  const ProcessUsage before = MeasureProcessUsage();
  ASSERT_EQ((*driver_)->OpenDriver(), 0);
  (*driver_)->ASyncCapture();
  // A continuous grab stays grabbing: the board says when a frame's callback has returned.
  EXPECT_TRUE(WaitUntil([] { return LoadedBoardCounter("FramesSignalled") >= 1; })) << "no frame came";
  std::vector<uint8_t> frame(kLargeFrameOutput);
  EXPECT_EQ((*driver_)->ReadFrame(frame.data()), kLargeFrameOutput);
  driver_->Unload();  // FreeLibrary, no CloseDriver, the workers running
  EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr) << "the open driver was unloaded";
  // The stream goes on into the driver the host let go of.
  const int32_t delivered = LoadedBoardCounter("FramesDelivered");
  EXPECT_TRUE(WaitUntil([&] { return LoadedBoardCounter("FramesDelivered") >= delivered + 2; }))
      << "the stream stopped at the early unload";

  VqDriver again{};
  ASSERT_EQ(VqLoadDriver(&again, path.c_str()), VQ_LOAD_OK) << again.message;
  EXPECT_EQ(again.ReadFrame(frame.data()), kLargeFrameOutput) << "the workers did not survive";
  EXPECT_EQ(again.CloseDriver(), 0);
  VqUnloadDriver(&again);
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "the closed driver stayed loaded";
  const ProcessUsage after = MeasureProcessUsage();
  EXPECT_LE(after.threads, before.threads) << DescribeChange(before, after);
  EXPECT_TRUE(BoardReleased());
}

std::string ExecutableFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string full = path;
  return full.substr(0, full.find_last_of("\\/") + 1);
}

TEST_F(ReliabilityCopyWorkers, ProcessExitsWithTheDriverOpen) {
  ASSERT_NO_FATAL_FAILURE(LoadWithBoardBeside("0", kLargeFrames));
  std::string command = "\"";
  command += ExecutableFolder();
  command += "exit_open_host.exe\" \"";
  command += driver_->path();
  command += "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process));
  const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the host hung at its exit";
  EXPECT_EQ(code, 7u) << "the host did not get to its exit, or crashed on the way";
}

}  // namespace
