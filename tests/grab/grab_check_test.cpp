// vorquill-grab --check against installations laid out in folders: sound, without a board
// library, with the camera file missing, with a settings file another program holds, and with
// the simulated board where a host would look for the vendor's library.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "grab_process.h"

namespace {

// Every file directly in `folder` with its bytes.
std::map<std::string, std::string> FolderFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::ifstream in(folder + entry.cFileName, std::ios::binary);
    files[entry.cFileName] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return files;
}

// The names whose bytes differ between two listings, or that only one has.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) {
    const auto was = before.find(name);
    if (was == before.end() || was->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : before) {
    if (after.find(name) == after.end()) names.push_back(name);
  }
  return names;
}

// The report's line for `topic` at `level` ("ok", "warn", "FAIL"), as the program prints it.
std::string Line(const char* level, const char* topic) {
  char text[64];
  std::snprintf(text, sizeof text, "%-4s  %-15s ", level, topic);
  return text;
}

struct CheckCase {
  const char* name;
  bool board;             // the simulated board and its cameras beside the driver
  const char* camera;     // the settings file's camera file; nullptr: no settings file
  bool logging;           // the settings file's Logging
  bool holdSettings;      // another program holds the settings file open, sharing only reading
  DWORD exitCode;
  std::vector<std::string> lines;  // each must be in the report
  const char* cameraText = nullptr;  // written into the folder under `camera`; null: nothing written
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class GrabCheck : public ::testing::TestWithParam<CheckCase> {
 protected:
  TempFolder folder_;
};

TEST_P(GrabCheck, ReportsEachFactAndExitsWithTheFirstFailure) {
  const CheckCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, c.board));
  if (c.camera != nullptr) {
    ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, c.camera, c.logging));
  }
  if (c.cameraText != nullptr) {
    ASSERT_TRUE(WriteWholeFile(folder_ / c.camera, c.cameraText));
  }
  HANDLE held = INVALID_HANDLE_VALUE;
  if (c.holdSettings) {
    held = CreateFileA((folder_ / "VORQUILL.ini").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
  }
  const auto before = FolderFiles(folder_.path());
  const GrabRun run = RunGrab(folder_, "--check", nullptr, 60000);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  for (const std::string& line : c.lines) EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  EXPECT_NE(run.output.find("It changes nothing on disk but what the driver's own open and close write"),
            std::string::npos);
  // Nothing on disk changed but what the driver's open and close write.
  for (const std::string& name : Changed(before, FolderFiles(folder_.path()))) {
    EXPECT_TRUE(name == "VORQUILL.ini" || name == "Grabber_logfile.txt")
        << name << " changed\n" << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Installations, GrabCheck,
    ::testing::Values(
        // A sound installation on the simulated board: said, with a warning, not failed.
        CheckCase{"Sound", true, nullptr, true, false, kExitSuccess,
                  {Line("ok", "driver"), "Orvanel Vorquill Driver, version V1.00.0, provider Quorvane",
                   Line("ok", "board library"), "multicam.dll, found in the host's folder",
                   Line("warn", "board library") +
                       "that multicam.dll is Vorquill's simulated board, not the board vendor's library",
                   Line("ok", "settings file") + "", "none yet, so the driver uses its defaults",
                   Line("ok", "settings used") + "camera file A202k_P48SC.cam (the default), logging on",
                   Line("ok", "camera file"), Line("ok", "log"), Line("ok", "open") + "OpenDriver 0 in ",
                   Line("ok", "board") + "SIMGRAB-01", Line("ok", "camera accepted"),
                   Line("ok", "frame") + "1004 x 1004 pixels, 24 bits per pixel, frame depth 3",
                   Line("ok", "snapshot") + "a frame in ", Line("ok", "read") + "ReadFrame 3024048 bytes in ",
                   Line("ok", "close") + "CloseDriver in ", "holds Camera File=A202k_P48SC.cam",
                   "Result: sound, 1 warning"}},
        CheckCase{"NoVendorLibrary", false, nullptr, true, false, kExitBoardLibrary,
                  {Line("FAIL", "board library") + "a host in ", "finds no multicam.dll (error 126: ",
                   Line("FAIL", "open") + "not tried", "exit code 12, the first failure's"}},
        // The board refuses the camera too: the first failure's code is the camera file's.
        CheckCase{"CameraFileMissing", true, "Missing.cam", true, false, kExitCameraFile,
                  {Line("FAIL", "camera file") + "Missing.cam: not found (error 2: ",
                   Line("FAIL", "camera accepted") + "the board refused a step of the open",
                   "McSetParamStr -4  Missing.cam", "exit code 14, the first failure's"}},
        CheckCase{"SettingsHeldByAnotherProgram", true, "Mono8_640x480.cam", true, true, kExitSettingsFile,
                  {Line("FAIL", "settings file"), "can be read, not written (error 32: ",
                   "Camera File=Mono8_640x480.cam, Logging=1.000000",
                   Line("ok", "frame") + "640 x 480 pixels, 8 bits per pixel", "exit code 13, the first failure's"}},
        // With logging off the board's acceptance of the camera file cannot be seen: said, not failed.
        CheckCase{"LoggingOff", true, "Mono16_640x480.cam", false, false, kExitSuccess,
                  {Line("ok", "settings used") + "camera file Mono16_640x480.cam, logging off",
                   Line("ok", "log") + "logging is off: the driver writes no Grabber_logfile.txt",
                   Line("warn", "camera accepted") +
                       "not confirmed: logging is off, so whether the board accepted the camera file cannot be seen; "
                       "the frame matches what it states",
                   Line("ok", "read") + "ReadFrame 614400 bytes", "Result: sound, 2 warnings"}},
        // ... unless the file is not there, or the frame is not the one it states.
        CheckCase{"LoggingOffCameraMissing", true, "Missing.cam", false, false, kExitCameraFile,
                  {Line("FAIL", "camera file") + "Missing.cam: not found",
                   Line("FAIL", "camera accepted") +
                       "logging is off, but the camera file does not exist: the board cannot have taken it",
                   "exit code 14, the first failure's"}},
        CheckCase{"LoggingOffOtherFrame", true, "Odd.cam", false, false, kExitStepRefused,
                  {Line("ok", "camera file"),
                   Line("FAIL", "camera accepted") +
                       "logging is off, but the frame is not the camera file's (800 x 600 pixels stated, 640 x 480 "
                       "reported): the board refused it and kept its previous camera",
                   "exit code 10, the first failure's"},
                  "Width=800\r\nHeight=600\r\nBytesPerPixel=1\r\nShutter=5\r\n"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The host's folder is not vorquill-grab's: the board library a host there would load is the
// one checked and opened, although this program's own folder has none; and a host in a folder
// without one fails, although the driver's folder has it.
TEST(GrabCheckHostFolder, SearchesAsAHostInThatFolder) {
  TempFolder tools;
  TempFolder host;
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(tools, DriverCopy::kNone, false));
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(host, DriverCopy::kReal, true));
  const std::string dll = " --dll \"" + host / "Vorquill.dll" + "\"";

  const GrabRun inHost = RunGrab(tools, "--check" + dll, nullptr, 60000);
  ASSERT_TRUE(inHost.finished) << inHost.output;
  EXPECT_EQ(inHost.exitCode, static_cast<DWORD>(kExitSuccess)) << inHost.output;
  EXPECT_NE(inHost.output.find("multicam.dll, found in the host's folder"), std::string::npos) << inHost.output;
  EXPECT_NE(inHost.output.find(Line("ok", "read") + "ReadFrame 3024048 bytes"), std::string::npos) << inHost.output;

  const GrabRun elsewhere = RunGrab(tools, "--check" + dll + " --host-folder \"" + tools.path() + "\"", nullptr, 60000);
  ASSERT_TRUE(elsewhere.finished) << elsewhere.output;
  EXPECT_EQ(elsewhere.exitCode, static_cast<DWORD>(kExitBoardLibrary)) << elsewhere.output;
  EXPECT_NE(elsewhere.output.find(Line("FAIL", "board library")), std::string::npos) << elsewhere.output;
}

// A driver that does not load is the first failure, in the system's words.
TEST(GrabCheckDriver, MissingDriverFailsWithItsOwnCode) {
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder, DriverCopy::kNone, true));
  const GrabRun run = RunGrab(folder, "--check", nullptr, 60000);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitDllNotLoaded)) << run.output;
  EXPECT_NE(run.output.find(Line("FAIL", "driver") + "cannot load the driver "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("(error 126: "), std::string::npos) << run.output;
}

}  // namespace
