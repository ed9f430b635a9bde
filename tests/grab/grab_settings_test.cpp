// Settings between two processes, and --config after a save the file did not take.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "dialog_search.h"
#include "cli/exit_codes.h"
#include "grab_checks.h"
#include "grab_process.h"
#include "vorquill_loader.h"
#include "vorquill.h"

namespace {

class GrabSettingsTest : public ::testing::Test {
 protected:
  std::string Stored(const char* key) const {
    char value[512] = {};
    GetPrivateProfileStringA("Settings", key, "<missing>", value, sizeof value, (folder_ / "VORQUILL.ini").c_str());
    return value;
  }

  TempFolder folder_;
};

// Types `camera` into the dialog of `processId` and presses OK; false when no dialog came.
bool AcceptWithCamera(DWORD processId, const char* camera) {
  HWND dialog = WaitForProcessDialog(processId, "Frame Grabber Settings");
  if (dialog == nullptr) return false;
  SendMessageA(GetDlgItem(dialog, 1001), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(camera));
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  return true;
}

int32_t Width(const VqDriver& d) {
  int32_t width = 0, height = 0, bits = 0, depth = 0;
  d.GetFrameInfo(&width, &height, &bits, &depth);
  return width;
}

// This process holds the driver open while vorquill-grab --config, another process, saves a
// new camera file: this process's close keeps it. Then the file changes again while this
// process is open, and its own OK writes the user's choice over it.
TEST_F(GrabSettingsTest, OkInAnotherProcessSurvivesThisClose) {
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "Mono16_640x480.cam", false));
  CurrentDirectory cwd(folder_.path());  // the board beside the driver, found from here
  VqDriver d;
  ASSERT_EQ(VqLoadDriver(&d, (folder_ / "Vorquill.dll").c_str()), VQ_LOAD_OK) << d.message;
  ASSERT_EQ(d.OpenDriver(), 0);

  const GrabRun config = RunGrab(folder_, "--config", [](DWORD id) { AcceptWithCamera(id, "Mono8_640x480.cam"); });
  ASSERT_TRUE(config.finished) << config.output;
  EXPECT_EQ(config.exitCode, static_cast<DWORD>(kExitSuccess)) << config.output;
  EXPECT_EQ(Stored("Camera File"), "Mono8_640x480.cam");
  d.CloseDriver();
  EXPECT_EQ(Stored("Camera File"), "Mono8_640x480.cam") << "the close wrote its own camera back";
  EXPECT_EQ(Stored("Logging"), "0.000000");

  ASSERT_EQ(d.OpenDriver(), 0);
  EXPECT_EQ(Width(d), 640);
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "Mono16_640x480.cam", false));
  std::atomic<bool> accepted{false};
  std::thread user([&] { accepted = AcceptWithCamera(GetCurrentProcessId(), "A202k_P48SC.cam"); });
  EXPECT_EQ(d.ShowConfigForm(nullptr), 1);
  user.join();
  ASSERT_TRUE(accepted.load());
  EXPECT_EQ(Width(d), 1004) << "the restart took the chosen camera";
  d.CloseDriver();
  EXPECT_EQ(Stored("Camera File"), "A202k_P48SC.cam");
  VqUnloadDriver(&d);
}

// A settings file that takes no write (a folder of that name: access denied): OK still ends the
// dialog, and vorquill-grab reads the file back and says that nothing was saved, and why.
TEST_F(GrabSettingsTest, ConfigSaysNotSavedAndWhy) {
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_TRUE(CreateDirectoryA((folder_ / "VORQUILL.ini").c_str(), nullptr));
  const GrabRun config = RunGrab(folder_, "--config", [](DWORD id) { AcceptWithCamera(id, "Mono8_640x480.cam"); });
  ASSERT_TRUE(config.finished) << config.output;
  EXPECT_EQ(config.exitCode, static_cast<DWORD>(kExitFailure)) << config.output;
  EXPECT_TRUE(Contains(config.output, "Configuration: OK, but the settings are not saved: cannot write ")) << config.output;
  EXPECT_TRUE(Contains(config.output, "VORQUILL.ini (error 5")) << config.output;
  // The driver's own log says the same.
  const std::string log = ReadWholeFile(folder_ / VQ_LOG_FILE_NAME);
  EXPECT_TRUE(Contains(log, "Settings Not Saved  5  ")) << log;
}

}  // namespace
