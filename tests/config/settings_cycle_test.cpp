// Open/close cycles of the real driver on the simulated board: what the open could not read or
// take stays in the settings file through the close.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "board_library.h"
#include "driver_library.h"
#include "line_match.h"
#include "log_file.h"

namespace {

// As a host runs: the board and the camera files sit beside it and only the driver loads the
// board, so each close really unloads it.
class SettingsCycle : public DriverTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(driver_.loaded());
    ASSERT_TRUE(CopyFileA(DefaultBoardPath().c_str(), (folder_ / "multicam.dll").c_str(), FALSE));
    for (const char* camera : {"A202k_P48SC.cam", "Mono8_640x480.cam"}) {
      ASSERT_TRUE(CopyFileA((BoardFolder() + camera).c_str(), (folder_ / camera).c_str(), FALSE));
    }
  }
  void TearDown() override {
    if (driver_->DeviceReady() == 1) driver_->CloseDriver();
  }

  std::string IniPath() const { return folder_ / "VORQUILL.ini"; }
  std::vector<std::string> Log() const { return LogMessages(folder_ / "Grabber_logfile.txt"); }
  void WriteSettings(const std::string& cameraFile, const std::string& logging) const {
    ASSERT_TRUE(WriteWholeFile(IniPath(), "[Settings]\r\nCamera File=" + cameraFile +
                                              "\r\nLogging=" + logging + "\r\n"));
  }
  std::string Stored(const char* key) const {
    std::vector<char> value(8192);
    GetPrivateProfileStringA("Settings", key, "<missing>", value.data(),
                             static_cast<DWORD>(value.size()), IniPath().c_str());
    return value.data();
  }

  int32_t Width() const {
    int32_t width = 0, height = 0, bits = 0, depth = 0;
    driver_->GetFrameInfo(&width, &height, &bits, &depth);
    return width;
  }
};

TEST_F(SettingsCycle, FileLockedDuringTheOpenIsNotWrittenAtTheClose) {
  WriteSettings("Mono8_640x480.cam", "0");
  const std::string before = ReadWholeFile(IniPath());

  FileLock lock(IniPath());
  ASSERT_TRUE(lock.held());
  ASSERT_EQ(driver_->OpenDriver(), 0);
  lock.Release();
  // Nothing read: the start values, logging on as for a missing file.
  EXPECT_EQ(Width(), 1004);
  ASSERT_EQ(driver_->CloseDriver(), 0);

  EXPECT_EQ(ReadWholeFile(IniPath()), before) << "the close wrote over the user's settings";
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_TRUE(LinesMatch({log[0], log[1], log[2]},
                         {"Log Open", "Settings Not Read  32  *\\VORQUILL.ini", "MCOpen 0"}));
  const std::vector<std::string> used = From(log, "McSetParamStr");
  ASSERT_FALSE(used.empty());
  EXPECT_EQ(used.front(), "McSetParamStr 0  A202k_P48SC.cam");

  // Readable again: the next open runs on the stored values and its close saves them.
  ASSERT_EQ(driver_->OpenDriver(), 0);
  EXPECT_EQ(Width(), 640);
  ASSERT_EQ(driver_->CloseDriver(), 0);
  EXPECT_EQ(Stored("Camera File"), "Mono8_640x480.cam");
  EXPECT_EQ(Stored("Logging"), "0.000000");
}

// Stored camera files around the 255 characters the driver holds: a longer one is refused for
// the open, logged, and left in the file as written.
struct StoredLengthCase {
  size_t length;
  bool taken;
};

void PrintTo(const StoredLengthCase& c, std::ostream* os) {
  *os << c.length << (c.taken ? " taken" : " refused");
}

class StoredCameraLength : public SettingsCycle,
                           public ::testing::WithParamInterface<StoredLengthCase> {};

TEST_P(StoredCameraLength, RefusedValueStaysInTheFileThroughTheClose) {
  const StoredLengthCase& c = GetParam();
  // A valid Windows path of that length, on no disk of this machine.
  const std::string stored = "C:\\" + std::string(c.length - 7, 'p') + ".cam";
  ASSERT_EQ(stored.size(), c.length);
  WriteSettings(stored, "1");

  ASSERT_EQ(driver_->OpenDriver(), 0);
  ASSERT_EQ(driver_->CloseDriver(), 0);

  EXPECT_EQ(Stored("Camera File"), stored);
  EXPECT_EQ(Stored("Logging"), "1.000000");
  const std::vector<std::string> log = Log();
  const std::vector<std::string> used = From(log, "McSetParamStr");
  ASSERT_FALSE(used.empty());
  const std::string refusal = "Camera File Too Long  " + stored;
  const bool refusalLogged = std::find(log.begin(), log.end(), refusal) != log.end();
  EXPECT_EQ(refusalLogged, !c.taken);
  EXPECT_TRUE(LinesMatch({used.front()},
                         {"McSetParamStr *  " + (c.taken ? stored : "A202k_P48SC.cam")}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, StoredCameraLength,
                         ::testing::Values(StoredLengthCase{255, true},
                                           StoredLengthCase{256, false},
                                           StoredLengthCase{259, false}),
                         [](const auto& info) {
                           return "Length" + std::to_string(info.param.length);
                         });

}  // namespace
