// The README's host example, compiled from the README's own text, run as a user runs it: in a
// folder with the driver (and the simulated board, or without it).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "grab_process.h"

namespace {

struct HostCase {
  const char* name;
  DriverCopy driver;
  bool board;
  DWORD exitCode;
  const char* output;  // must appear in what it prints
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class ReadmeHost : public ::testing::TestWithParam<HostCase> {
 protected:
  TempFolder folder_;
};

TEST_P(ReadmeHost, DoesWhatTheReadmeSays) {
  const HostCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, c.driver, c.board));
  ASSERT_TRUE(CopyFileA((ExecutableFolder() + "readme_host.exe").c_str(), (folder_ / "host.exe").c_str(), FALSE));
  const GrabRun run = RunProgram(folder_, "host.exe", "");
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  EXPECT_NE(run.output.find(c.output), std::string::npos) << c.output << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ReadmeHost,
    ::testing::Values(
        // The default camera: 1004 x 1004 colour, delivered as 3 bytes per pixel.
        HostCase{"DriverAndBoard", DriverCopy::kReal, true, 0,
                 "SIMGRAB-01: 1004 x 1004, 24 bits per pixel, ReadFrame gave 3024048 bytes"},
        HostCase{"NoBoard", DriverCopy::kReal, false, 1, "OpenDriver failed, DeviceError 1"},
        HostCase{"NoDriver", DriverCopy::kNone, true, 1, "cannot load the driver Vorquill.dll (error 126: "},
        HostCase{"NotTheDriver", DriverCopy::kBoardAsDriver, false, 1,
                 "Vorquill.dll is not the driver: exports missing: ASyncAbort, "}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

}  // namespace
