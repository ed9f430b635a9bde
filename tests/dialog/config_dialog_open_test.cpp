// The dialog with the driver opened on the simulated board: OK restarts the channel on the new
// camera file and keeps the vendor library loaded.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board_library.h"
#include "dialog_fixture.h"
#include "log_file.h"
#include "settings_file.h"

namespace {

std::string FullPath(const std::string& path) {
  char full[MAX_PATH] = {};
  GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return full;
}

std::string BoardCamera(const char* name) { return FullPath(BoardFolder() + name); }

// The open sequence's log lines for a camera file, all statuses 0.
std::vector<std::string> OpenLog(const std::string& cameraFile) {
  return {"MCOpen 0",
          "McGetParamStr 0",
          "McCreateNm 0",
          "McSetParamStr 0  " + cameraFile,
          "McSetParamInt_Ext 0",
          "McRegisterCallback_Ext 0",
          "McSetParamInt_Ext 0",
          "Open Driver"};
}

// The journal lines that show the driver's opens and closes of the board and the camera file
// each channel was given.
std::vector<std::string> Milestones(const std::vector<std::string>& journal) {
  std::vector<std::string> kept;
  for (const std::string& line : journal) {
    for (const char* entry : {"McOpenDriver(", "McCloseDriver(", "McCreateNm(", "McSetParamStr("}) {
      if (line.rfind(entry, 0) == 0) kept.push_back(line);
    }
  }
  return kept;
}

std::vector<std::string> OpenMilestones(int channel, const std::string& cameraFile) {
  const std::string ch = "channel#" + std::to_string(channel);
  return {"McOpenDriver(NULL) -> 0", "McCreateNm(\"VALUE_M\", &" + ch + ") -> 0",
          "McSetParamStr(" + ch + ", 0x2C000, \"" + cameraFile + "\") -> 0"};
}

// The board sits in the test's folder and only the driver loads it, so an unload by the driver
// would really unload it and start the board afresh, journal and handle numbers included.
class OpenDialogTest : public ConfigDialogTest {
 protected:
  void SetUp() override {
    ConfigDialogTest::SetUp();
    ASSERT_TRUE(CopyFileA(DefaultBoardPath().c_str(), BoardCopy().c_str(), FALSE));
    // The board keeps a journal only when asked, and the driver loads it before the test can
    // ask through its exports: ask through its load options.
    SetEnvironmentVariableA("VQ_SIM_OPTIONS", ("JournalLimit=" + std::to_string(kTestJournalLimit)).c_str());
  }
  void TearDown() override {
    if (driver_->DeviceReady() == 1) driver_->CloseDriver();
    board_.reset();
    SetEnvironmentVariableA("VQ_SIM_OPTIONS", nullptr);
  }

  std::string BoardCopy() const { return folder_ / "multicam.dll"; }

  void WriteSettings(const std::string& cameraFile, const std::string& logging) const {
    ASSERT_TRUE(WriteSettingsFile(IniPath(), cameraFile, logging));
  }

  // The board as the driver loaded it; takes a reference of the test's own from then on.
  const BoardLibrary& Board() {
    if (!board_) {
      EXPECT_NE(GetModuleHandleA("multicam.dll"), nullptr) << "the driver did not load the board";
      board_ = std::make_unique<BoardLibrary>(BoardCopy());
      EXPECT_TRUE(board_->loaded());
    }
    return *board_;
  }

  std::unique_ptr<BoardLibrary> board_;
};

TEST_F(OpenDialogTest, OkRestartsTheChannelOnThePickedCameraKeepingTheBoardLoaded) {
  const std::string first = BoardCamera("Mono8_640x480.cam");
  const std::string picked = BoardCamera("Rgb24_640x480.cam");
  WriteSettings(first, "1");
  ASSERT_EQ(driver_->OpenDriver(), 0);

  Seen seen;
  const DialogRun run = Run([&](HWND dialog) {
    seen.cameraFile = ControlText(dialog, kCameraFileText);
    seen.logOn = IsChecked(dialog, kLogOnBox);
    ASSERT_TRUE(PickCameraFile(dialog, picked));
    Click(dialog, IDOK);
  });
  ASSERT_TRUE(run.appeared);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(seen.cameraFile, first);
  EXPECT_TRUE(seen.logOn);

  EXPECT_EQ(driver_->DeviceReady(), 1);
  EXPECT_EQ(driver_->DeviceError(), 0);
  std::vector<std::string> expectedLog = {"Log Open"};
  for (const auto& part : {OpenLog(first), {picked, "Close Driver"}, OpenLog(picked)}) {
    expectedLog.insert(expectedLog.end(), part.begin(), part.end());
  }
  EXPECT_EQ(LogMessages(LogPath()), expectedLog);
  int32_t width = 0, height = 0, bits = 0, depth = 0;
  driver_->GetFrameInfo(&width, &height, &bits, &depth);
  EXPECT_EQ(bits, 24) << "the channel still runs on the first camera file";

  // One load of the board throughout: the first open is still in its journal and the second
  // channel got the next handle.
  std::vector<std::string> expectedJournal = OpenMilestones(1, first);
  expectedJournal.push_back("McCloseDriver() -> 0");
  for (const std::string& line : OpenMilestones(2, picked)) expectedJournal.push_back(line);
  EXPECT_EQ(Milestones(Board().Journal()), expectedJournal);
  EXPECT_TRUE(Board().Violations().empty()) << Board().Violations().front();

  EXPECT_EQ(Setting("Camera File"), picked);
  EXPECT_EQ(Setting("Logging"), "1.000000");

  // The restart keeps the choice in memory: the close saves it again, unchanged.
  driver_->CloseDriver();
  EXPECT_EQ(Setting("Camera File"), picked);
}

TEST_F(OpenDialogTest, OkBeforeTheFirstOpenKeepsTheCameraFileTheOpenThenUses) {
  const std::string stored = BoardCamera("Mono8_640x480.cam");
  WriteSettings(stored, "0");
  Seen seen;
  const DialogRun run = Run([&](HWND dialog) {
    seen.cameraFile = ControlText(dialog, kCameraFileText);
    seen.logOn = IsChecked(dialog, kLogOnBox);
    Click(dialog, IDOK);
  });
  ASSERT_TRUE(run.appeared);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(seen.cameraFile, stored);
  EXPECT_FALSE(seen.logOn);
  EXPECT_EQ(Setting("Camera File"), stored);
  EXPECT_EQ(Setting("Logging"), "0.000000");

  ASSERT_EQ(driver_->OpenDriver(), 0);
  EXPECT_EQ(Milestones(Board().Journal()), OpenMilestones(1, stored));
  int32_t width = 0, height = 0, bits = 0, depth = 0;
  driver_->GetFrameInfo(&width, &height, &bits, &depth);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(bits, 8);
}

// A fresh installation: OK writes the start values and its camera file line starts a log, which
// the first open continues with another "Log Open".
TEST_F(OpenDialogTest, FreshInstallOkStartsTheLogTheFirstOpenContinues) {
  ASSERT_TRUE(CopyFileA(BoardCamera(kDefaultCameraFile).c_str(),
                        (folder_ / kDefaultCameraFile).c_str(), FALSE));
  const DialogRun run = Run([](HWND dialog) { Click(dialog, IDOK); });
  ASSERT_TRUE(run.appeared);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(ReadWholeFile(IniPath()),
            "[Settings]\r\nCamera File=A202k_P48SC.cam\r\nLogging=1.000000\r\n");
  EXPECT_EQ(LogMessages(LogPath()), (std::vector<std::string>{"Log Open", kDefaultCameraFile}));

  ASSERT_EQ(driver_->OpenDriver(), 0);
  ASSERT_EQ(driver_->CloseDriver(), 0);
  std::vector<std::string> expected = {"Log Open", kDefaultCameraFile, "Log Open"};
  for (const auto& part : {OpenLog(kDefaultCameraFile), {"Close Driver", "Log Close"}}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  EXPECT_EQ(LogMessages(LogPath()), expected);
}

// A stored camera file too long for the driver survives an open and a close untouched; OK in
// the dialog is the user's choice and replaces it with what the dialog showed.
TEST_F(OpenDialogTest, RefusedCameraFileStaysInTheFileUntilOkReplacesIt) {
  const std::string stored = PathOfLength(256);
  WriteSettings(stored, "1");
  ASSERT_EQ(driver_->OpenDriver(), 0);
  ASSERT_EQ(driver_->CloseDriver(), 0);
  EXPECT_EQ(Setting("Camera File"), stored);
  const std::vector<std::string> log = LogMessages(LogPath());
  EXPECT_NE(std::find(log.begin(), log.end(), "Camera File Too Long  " + stored), log.end());

  std::string shown;
  const DialogRun run = Run([&](HWND dialog) {
    shown = ControlText(dialog, kCameraFileText);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(shown, kDefaultCameraFile);
  EXPECT_EQ(Setting("Camera File"), kDefaultCameraFile);
  EXPECT_EQ(Setting("Logging"), "1.000000");
}

// Ways the board can refuse the restart's channel.
struct RestartFailure {
  const char* option;  // a board option that fails the next call of its kind once
};

void PrintTo(const RestartFailure& c, std::ostream* os) { *os << c.option; }

class FailedRestartTest : public OpenDialogTest,
                          public ::testing::WithParamInterface<RestartFailure> {};

TEST_P(FailedRestartTest, ClosesTheDriverAndReleasesEverything) {
  WriteSettings(BoardCamera("Mono8_640x480.cam"), "1");
  ASSERT_EQ(driver_->OpenDriver(), 0);
  const BoardLibrary& board = Board();
  board.SetOption(GetParam().option, 1);

  const DialogRun run = Run([](HWND dialog) { Click(dialog, IDOK); });
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(driver_->DeviceError(), VQ_ERROR_OPEN_FAILED);
  EXPECT_EQ(driver_->DeviceReady(), 0) << "a failed restart leaves the driver closed";
  // Nothing of the failed channel is left running.
  EXPECT_EQ(board.Counter("AcquisitionStarted"), 0);
  EXPECT_EQ(board.Counter("ObjectsAlive"), 0);
  EXPECT_EQ(board.Counter("DriverOpen"), 0);
  // The camera file, the close, the open sequence as far as it got, then the failure.
  const std::vector<std::string> log = LogMessages(LogPath());
  const auto close = std::find(log.begin(), log.end(), "Close Driver");
  ASSERT_NE(close, log.end());
  EXPECT_EQ(*(close - 1), BoardCamera("Mono8_640x480.cam"));
  EXPECT_NE(std::find(close, log.end(), "MCOpen " + std::string(GetParam().option == std::string("FailOpenDriver") ? "-7" : "0")),
            log.end());
  EXPECT_EQ(log.back(), "Restart Failed");

  // A closed driver: the snapshot does nothing, and the close has no channel to close.
  driver_->Snapshot();
  EXPECT_EQ(LogMessages(LogPath()).back(), "Restart Failed") << "the snapshot grabbed";
  EXPECT_EQ(driver_->CloseDriver(), 0);
  EXPECT_EQ(driver_->DeviceReady(), 0);
  EXPECT_EQ(LogMessages(LogPath()).back(), "Log Close");
  EXPECT_EQ(board.Counter("ObjectsAlive"), 0);
  EXPECT_TRUE(board.Violations().empty()) << board.Violations().front();

  // And the next open works.
  EXPECT_EQ(driver_->OpenDriver(), 0);
  EXPECT_EQ(driver_->DeviceReady(), 1);
  EXPECT_EQ(driver_->CloseDriver(), 0);
}

// A refused McOpenDriver starts nothing; a refused channel still lets acquisition start a
// thread of the board's, whose start clears the error.
INSTANTIATE_TEST_SUITE_P(Refusals, FailedRestartTest,
                         ::testing::Values(RestartFailure{"FailOpenDriver"},
                                           RestartFailure{"FailCreateNm"}),
                         [](const auto& info) { return std::string(info.param.option); });

TEST_F(OpenDialogTest, CancelWhileOpenLeavesTheChannelAlone) {
  const std::string first = BoardCamera("Mono8_640x480.cam");
  WriteSettings(first, "1");
  ASSERT_EQ(driver_->OpenDriver(), 0);
  Board().ClearJournal();
  const std::vector<std::string> logBefore = LogMessages(LogPath());

  const DialogRun run = Run([&](HWND dialog) {
    ASSERT_TRUE(PickCameraFile(dialog, BoardCamera("Rgb24_640x480.cam")));
    Click(dialog, kLogOnBox);
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(Board().Journal().empty()) << Board().Journal().front();
  EXPECT_EQ(LogMessages(LogPath()), logBefore);
  EXPECT_EQ(Setting("Camera File"), first);
  EXPECT_EQ(Setting("Logging"), "1");
}

// The check box shows logging as on only for a flag of exactly 1; OK stores what it shows.
struct LoggingCase {
  const char* stored;     // "Logging" in the settings file
  bool shownOn;           // the check box when the dialog opens
  const char* savedOnOk;  // "Logging" after OK
};

void PrintTo(const LoggingCase& c, std::ostream* os) { *os << "Logging=" << c.stored; }

class LoggingShownTest : public OpenDialogTest,
                         public ::testing::WithParamInterface<LoggingCase> {};

TEST_P(LoggingShownTest, CheckBoxShowsTheLoadedFlagAndOkStoresIt) {
  const LoggingCase& c = GetParam();
  const std::string camera = BoardCamera("Mono8_640x480.cam");
  WriteSettings(camera, c.stored);
  ASSERT_EQ(driver_->OpenDriver(), 0);
  const BoardLibrary& board = Board();
  ASSERT_EQ(driver_->CloseDriver(), 0);  // the settings stay loaded
  board.ClearJournal();

  Seen seen;
  const DialogRun run = Run([&](HWND dialog) {
    seen.cameraFile = ControlText(dialog, kCameraFileText);
    seen.logOn = IsChecked(dialog, kLogOnBox);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(seen.cameraFile, camera);
  EXPECT_EQ(seen.logOn, c.shownOn);
  EXPECT_EQ(Setting("Logging"), c.savedOnOk);
  EXPECT_TRUE(board.Journal().empty()) << "OK while closed called " << board.Journal().front();
}

INSTANTIATE_TEST_SUITE_P(Flags, LoggingShownTest,
                         ::testing::Values(LoggingCase{"1", true, "1.000000"},
                                           LoggingCase{"2", false, "0.000000"},
                                           LoggingCase{"0", false, "0.000000"}),
                         [](const auto& info) { return std::string("Logging") + info.param.stored; });

}  // namespace

namespace {

// Calls from a thread of their own while the dialog is up.
struct DriverCalls {
  const DriverExports* d;
  int32_t error = -1, read = -1, closed = -1, reopened = -1;
};

DWORD WINAPI UseTheDriver(void* context) {
  DriverCalls& c = *static_cast<DriverCalls*>(context);
  std::vector<uint8_t> frame(640 * 480);
  c.d->Snapshot();
  c.error = c.d->DeviceError();
  c.read = c.d->ReadFrame(frame.data());
  c.closed = c.d->CloseDriver();
  c.reopened = c.d->OpenDriver();
  return 0;
}

// While the modal dialog waits for the user, the driver serves calls from other threads: the
// dialog holds no lock then. A dialog that held the driver's lock would keep them waiting
// until it closed.
TEST_F(OpenDialogTest, WhileItWaitsForTheUserOtherThreadsUseTheDriver) {
  WriteSettings(BoardCamera("Mono8_640x480.cam"), "0");
  ASSERT_EQ(driver_->OpenDriver(), 0);
  DriverCalls calls{driver_.operator->()};
  const DialogRun run = Run([&](HWND dialog) {
    HANDLE thread = CreateThread(nullptr, 0, UseTheDriver, &calls, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0) << "the calls waited for the dialog";
    Click(dialog, IDCANCEL);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  });
  EXPECT_TRUE(run.appeared);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(calls.error, 0);
  EXPECT_EQ(calls.read, 640 * 480);
  EXPECT_EQ(calls.closed, 0);
  EXPECT_EQ(calls.reopened, 0);
  EXPECT_EQ(driver_->DeviceReady(), 1);
}

}  // namespace
