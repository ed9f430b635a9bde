// The configuration dialog of the real DLL, driven as a user drives it: find it by caption,
// read and set its controls, press its buttons, and use the real file picker.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "log_file.h"
#include "settings_file.h"

namespace {

// Before any open the dialog reads the settings file itself: it shows what is stored (or a
// fresh installation's values), Cancel leaves the file as it was, and OK without a change keeps
// the stored values.
struct StoredCase {
  const char* name;
  std::string file;           // the settings file; empty: none
  std::string shownCamera;
  bool shownLogOn;
  std::string savedCamera;    // "Camera File" after OK
  const char* savedLogging;   // "Logging" after OK
  bool okLogs;                // logging was on at OK: its camera file line starts a log
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class BeforeAnyOpen : public ConfigDialogTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(BeforeAnyOpen, ShowsTheStoredSettingsAndOkUnchangedKeepsThem) {
  const StoredCase& c = GetParam();
  if (!c.file.empty()) {
    ASSERT_TRUE(WriteWholeFile(IniPath(), c.file));
  }
  const Seen seen = Look();
  EXPECT_EQ(seen.cameraFile, c.shownCamera);
  EXPECT_EQ(seen.logOn, c.shownLogOn);
  if (c.file.empty()) {
    EXPECT_FALSE(FileExists(IniPath())) << "Cancel wrote a settings file";
  } else {
    EXPECT_EQ(ReadWholeFile(IniPath()), c.file) << "Cancel changed the settings file";
  }
  EXPECT_FALSE(FileExists(LogPath())) << "reading the settings wrote a log line";

  const DialogRun run = Run([](HWND dialog) { Click(dialog, IDOK); });
  ASSERT_TRUE(run.appeared);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(Setting("Camera File"), c.savedCamera);
  EXPECT_EQ(Setting("Logging"), c.savedLogging);
  const std::vector<std::string> expectedLog =
      c.okLogs ? std::vector<std::string>{"Log Open", c.shownCamera} : std::vector<std::string>{};
  EXPECT_EQ(LogMessages(LogPath()), expectedLog);
  EXPECT_EQ(GetModuleHandleA("multicam.dll"), nullptr) << "the vendor library was loaded";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BeforeAnyOpen,
    ::testing::Values(
        // A missing "Logging" key turns logging on.
        StoredCase{"NoFile", "", kDefaultCameraFile, true, kDefaultCameraFile, "1.000000", true},
        StoredCase{"LoggingOn", SettingsFileText("Mono8_640x480.cam", "1"), "Mono8_640x480.cam", true,
                   "Mono8_640x480.cam", "1.000000", true},
        StoredCase{"LoggingOffPathWithSpaces",
                   SettingsFileText("C:\\cameras\\line scan 2k.cam", "0.000000"),
                   "C:\\cameras\\line scan 2k.cam", false, "C:\\cameras\\line scan 2k.cam",
                   "0.000000", false},
        StoredCase{"NoLoggingKey", "[Settings]\r\nCamera File=x.cam\r\n", "x.cam", true, "x.cam",
                   "1.000000", true},
        // Only a flag of exactly 1 shows as on, and OK stores what is shown.
        StoredCase{"LoggingTwo", SettingsFileText("x.cam", "2"), "x.cam", false, "x.cam", "0.000000",
                   true},
        // Too long for the driver: the start value is shown, and OK is the user's choice.
        StoredCase{"CameraFileOf256Characters", SettingsFileText(PathOfLength(256), "1"), kDefaultCameraFile,
                   true, kDefaultCameraFile, "1.000000", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigDialogTest, OkWhileClosedStoresAndSavesWithoutTouchingTheBoard) {
  const std::string cameraFile = "C:\\cameras\\line scan 2k.cam";
  const DialogRun run = Run([&](HWND dialog) {
    SetControlText(dialog, kCameraFileText, cameraFile);
    Click(dialog, kLogOnBox);  // on for a fresh installation: off
    Click(dialog, IDOK);
  });
  ASSERT_TRUE(run.appeared);
  EXPECT_EQ(run.result, 1);

  EXPECT_EQ(Setting("Camera File"), cameraFile);
  EXPECT_EQ(Setting("Logging"), "0.000000");
  EXPECT_EQ(GetModuleHandleA("multicam.dll"), nullptr) << "the vendor library was loaded";
  EXPECT_EQ(driver_->DeviceReady(), 0);
  EXPECT_EQ(driver_->DeviceError(), 0);

  const Seen again = Look();
  EXPECT_EQ(again.cameraFile, cameraFile);
  EXPECT_FALSE(again.logOn);
}

TEST_F(ConfigDialogTest, CameraFileIsLoggedBeforeTheNewLoggingFlagApplies) {
  // Turning logging on: the camera file line is written while logging is still off.
  ASSERT_TRUE(WriteWholeFile(IniPath(), "[Settings]\r\nLogging=0\r\n"));
  Run([](HWND dialog) {
    Click(dialog, kLogOnBox);
    Click(dialog, IDOK);
  });
  EXPECT_FALSE(FileExists(LogPath()));

  // Now on: the next OK logs the camera file, even though it turns logging off again.
  Run([](HWND dialog) {
    SetControlText(dialog, kCameraFileText, "50% gain.cam");
    Click(dialog, kLogOnBox);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(LogMessages(LogPath()), (std::vector<std::string>{"Log Open", "50% gain.cam"}));
  EXPECT_EQ(Setting("Logging"), "0.000000");
}

TEST_F(ConfigDialogTest, CancelChangesNothing) {
  const DialogRun run = Run([](HWND dialog) {
    SetControlText(dialog, kCameraFileText, "other.cam");
    Click(dialog, kLogOnBox);
    Click(dialog, IDCANCEL);
  });
  ASSERT_TRUE(run.appeared);
  EXPECT_EQ(run.result, 0);
  EXPECT_FALSE(FileExists(IniPath()));

  const Seen again = Look();
  EXPECT_EQ(again.cameraFile, kDefaultCameraFile);
  EXPECT_TRUE(again.logOn);
}

TEST_F(ConfigDialogTest, PickerOffersCameraFilesOnlyAndShowsThePickedPath) {
  const std::string picked = MakeFileWithPathLength(folder_.path().size() + 20);
  std::vector<std::string> filters;
  std::string shown;
  const DialogRun run = Run([&](HWND dialog) {
    Click(dialog, kSelectCameraButton);
    HWND picker = WaitForDialog(kPickerCaption);
    ASSERT_NE(picker, nullptr) << "no file picker titled " << kPickerCaption;
    filters = PickerFilterLabels(picker);
    // As a user does: go to the file's folder, then choose it by name.
    const size_t slash = picked.find_last_of('\\');
    ASSERT_TRUE(BrowsePickerTo(picker, picked.substr(0, slash + 1)));
    ASSERT_TRUE(ChooseInPicker(picker, picked.substr(slash + 1)));
    shown = ControlText(dialog, kCameraFileText);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(filters, std::vector<std::string>{"Camera Files (*.cam)"});
  EXPECT_EQ(shown, picked);
  EXPECT_EQ(Setting("Camera File"), picked);
  // The host's current directory, where the log goes, is not moved to the picked file's folder.
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof current, current);
  EXPECT_EQ(std::string(current) + "\\", folder_.path());
}

TEST_F(ConfigDialogTest, CancelDiscardsAPickedPath) {
  const std::string picked = MakeFileWithPathLength(folder_.path().size() + 20);
  std::string shown;
  const DialogRun run = Run([&](HWND dialog) {
    ASSERT_TRUE(PickCameraFile(dialog, picked));
    shown = ControlText(dialog, kCameraFileText);
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(shown, picked);
  EXPECT_FALSE(FileExists(IniPath()));
  EXPECT_EQ(Look().cameraFile, kDefaultCameraFile);
}

TEST_F(ConfigDialogTest, CancelledPickerKeepsTheCameraFile) {
  std::string shown;
  const DialogRun run = Run([&](HWND dialog) {
    SetControlText(dialog, kCameraFileText, "kept.cam");
    Click(dialog, kSelectCameraButton);
    HWND picker = WaitForDialog(kPickerCaption);
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(CancelPicker(picker));
    shown = ControlText(dialog, kCameraFileText);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(shown, "kept.cam");
  EXPECT_EQ(Setting("Camera File"), "kept.cam");
}

// Paths around the 255 characters the camera file holds.
struct PathLengthCase {
  size_t length;
  bool accepted;
};

void PrintTo(const PathLengthCase& c, std::ostream* os) {
  *os << c.length << (c.accepted ? " accepted" : " refused");
}

class PickedPathLengthTest : public ConfigDialogTest,
                             public ::testing::WithParamInterface<PathLengthCase> {};

TEST_P(PickedPathLengthTest, LongestPathThatFitsIsTakenLongerIsRefused) {
  const PathLengthCase& c = GetParam();
  const std::string picked = MakeFileWithPathLength(c.length);
  ASSERT_EQ(picked.size(), c.length);
  std::string shown;
  const DialogRun run = Run([&](HWND dialog) {
    ASSERT_TRUE(PickCameraFile(dialog, picked));
    shown = ControlText(dialog, kCameraFileText);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(run.result, 1);
  const std::string expected = c.accepted ? picked : kDefaultCameraFile;
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(Setting("Camera File"), expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PickedPathLengthTest,
                         ::testing::Values(PathLengthCase{255, true}, PathLengthCase{256, false},
                                           PathLengthCase{259, false}),
                         [](const auto& info) {
                           return "Length" + std::to_string(info.param.length);
                         });

}  // namespace
