// The real driver in a folder of its own, with or without the simulated board beside it, and
// the pieces every reliability test shares.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board_library.h"
#include "driver_library.h"
#include "log_file.h"
#include "temp_folder.h"
#include "vorquill.h"

// A camera file of the board's own format, written into the test's folder.
struct SmallCamera {
  const char* name;
  int32_t width, height, bytesPerPixel;
  int32_t frameRate;
};
inline constexpr SmallCamera kSmallCamera{"small.cam", 64, 48, 3, 1000};

// What the board wrote at one unload (sim/README.md, VQ_SIM_REPORT).
struct BoardUnloadReport {
  std::map<std::string, int32_t> counters;
  std::vector<std::string> violations;
};
std::vector<BoardUnloadReport> ReadBoardReports(const std::string& path);
// A counter of the board the driver has loaded (sim/README.md, SimGetCounter), read without
// a reference of the test's own, so the driver alone keeps it loaded; -1 when it is not loaded.
int32_t LoadedBoardCounter(const char* name);

class ReliabilityTest : public ::testing::Test {
 protected:
  // Loads the board (unless `withBoard` is false, so "multicam.dll" cannot be found) and then
  // the driver; writes the small camera and settings naming it.
  void Load(bool withBoard, const std::string& logging = "1");
  // As a host runs: the board is copied beside the driver and the test does not hold it, so
  // the driver loads and unloads it at every open and close. `boardOptions` are applied at
  // each of its loads ("Name=Value;..."); it reports to BoardReportPath() at each unload.
  void LoadWithBoardBeside(const std::string& logging, const std::string& boardOptions = "");
  void TearDown() override;

  void WriteSettings(const std::string& cameraFile, const std::string& logging) const;
  void WriteCameraAndSettings(const std::string& logging) const;  // the small camera
  std::string LogPath() const { return folder_ / VQ_LOG_FILE_NAME; }
  std::string IniPath() const { return folder_ / "VORQUILL.ini"; }
  std::string BoardReportPath() const { return folder_ / "board-report.txt"; }
  // The board's violations and any object, driver or acquisition it still holds; with the
  // board beside the driver, what it reported at every unload, and that it is unloaded.
  ::testing::AssertionResult BoardReleased() const;
  // One open, snapshot, read of the small camera's first frame and close; a description of
  // the first thing that went wrong, or empty.
  std::string NormalCycle() const;

  TempFolder folder_;
  CurrentDirectory cwd_{folder_.path()};
  std::unique_ptr<BoardLibrary> board_;
  std::unique_ptr<DriverLibrary> driver_;
  bool boardBeside_ = false;
};
