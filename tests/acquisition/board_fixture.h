// The real driver against the simulated board, each test in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_library.h"
#include "driver_library.h"
#include "line_match.h"
#include "log_file.h"
#include "settings_file.h"
#include "vorquill.h"

class BoardDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board_.loaded());
    ASSERT_TRUE(driver_.loaded());
    board_.Reset();
  }
  // The driver must not be left open over the board's frame thread when it unloads.
  void TearDown() override {
    if (driver_.loaded() && driver_->DeviceReady() == 1) driver_->CloseDriver();
  }

  std::string LogPath() const { return folder_ / VQ_LOG_FILE_NAME; }
  std::string IniPath() const { return folder_ / "VORQUILL.ini"; }
  std::vector<std::string> Log() const { return LogMessages(LogPath()); }
  void WriteSettings(const std::string& cameraFile, const std::string& logging = "1") const {
    WriteSettingsFile(IniPath(), cameraFile, logging);
  }

  TempFolder folder_;
  CurrentDirectory cwd_{folder_.path()};
  BoardLibrary board_;  // loaded before the driver, so its state outlives the driver's unload
  DriverLibrary driver_{folder_};
};
