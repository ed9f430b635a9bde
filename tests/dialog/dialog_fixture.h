// The configuration dialog of a freshly loaded driver, run from the test's thread while the
// test's user acts on it from another.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "board_library.h"
#include "dialog_user.h"
#include "driver_library.h"
#include "settings_file.h"
#include "vorquill.h"

inline constexpr char kDefaultCameraFile[] = "A202k_P48SC.cam";

// A camera file path of exactly `length` characters (at least 8), on no disk of this machine.
inline std::string PathOfLength(size_t length) {
  return "C:\\" + std::string(length - 7, 'p') + ".cam";
}

// What the user saw when the dialog opened.
struct Seen {
  std::string cameraFile;
  bool logOn = false;
};

class ConfigDialogTest : public DriverTest {
 protected:
  void SetUp() override { ASSERT_NE(driver_->ShowConfigForm, nullptr); }

  DialogRun Run(const DialogUser& user) {
    return RunConfigDialog(driver_->ShowConfigForm, nullptr, user);
  }

  // Opens the dialog, notes what it shows, and cancels it.
  Seen Look() {
    Seen seen;
    const DialogRun run = Run([&seen](HWND dialog) {
      seen.cameraFile = ControlText(dialog, kCameraFileText);
      seen.logOn = IsChecked(dialog, kLogOnBox);
      Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(run.appeared);
    EXPECT_EQ(run.result, 0);
    return seen;
  }

  std::string IniPath() const { return folder_ / "VORQUILL.ini"; }
  std::string LogPath() const { return folder_ / VQ_LOG_FILE_NAME; }

  std::string Setting(const char* key) const {
    char value[512] = {};
    GetPrivateProfileStringA("Settings", key, "<missing>", value, sizeof value, IniPath().c_str());
    return value;
  }

  // A file of this exact full-path length in the test's folder, for the picker to find.
  std::string MakeFileWithPathLength(size_t length) {
    const std::string dir = folder_ / "cams\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string suffix = ".cam";
    EXPECT_GT(length, dir.size() + suffix.size());
    const std::string path = dir + std::string(length - dir.size() - suffix.size(), 'c') + suffix;
    EXPECT_TRUE(WriteWholeFile(path, "Width=64\r\nHeight=48\r\nBytesPerPixel=1\r\n"));
    return path;
  }
};

// A dialog test with the simulated board loaded by the test before the driver opens it, so the
// driver uses this copy and the test can steer it.
class BoardDialogTest : public ConfigDialogTest {
 protected:
  void SetUp() override {
    ConfigDialogTest::SetUp();
    ASSERT_TRUE(board_.loaded());
    board_.Reset();
  }
  void TearDown() override {
    if (driver_->DeviceReady() == 1) driver_->CloseDriver();
  }

  // Opens the driver on `camera` with logging on.
  void OpenOn(const std::string& camera) {
    ASSERT_TRUE(WriteSettingsFile(IniPath(), camera, "1"));
    ASSERT_EQ(driver_->OpenDriver(), 0);
  }

  BoardLibrary board_;
};
