// vorquill-grab end to end: the real program, the real driver and the simulated board in one
// folder, as the demo lays them out. Pictures are decoded and checked against the board's
// pattern; failures are checked for their message and exit code.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "decoded_picture.h"
#include "cli/exit_codes.h"
#include "grab_checks.h"
#include "grab_process.h"
#include "test_pattern.h"
#include "vorquill_version.h"
#include "vorquill.h"

namespace {

struct CameraCase {
  const char* name;
  const char* camera;       // null: no camera in the settings, the driver's default
  int32_t width, height, bytesPerPixel;
  const char* picture;      // --out file
  bool async;
};

void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.name; }

class GrabCameraTest : public ::testing::TestWithParam<CameraCase> {
 protected:
  TempFolder folder_;
};

TEST_P(GrabCameraTest, GrabsAndSavesThePattern) {
  const CameraCase& c = GetParam();
  constexpr int32_t kFrames = 4;
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, c.camera ? c.camera : "", false));

  const GrabRun run = RunGrab(folder_, "--frames " + std::to_string(kFrames) + " --out " + c.picture +
                                           (c.async ? " --async" : ""));
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitSuccess)) << run.output;
  const int32_t bitDepth = 8 * c.bytesPerPixel;
  EXPECT_TRUE(Contains(run.output, "Frame     " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                       " pixels, " + std::to_string(bitDepth) + " bits per pixel"))
      << run.output;
  EXPECT_TRUE(Contains(run.output, "frames delivered  4 of 4")) << run.output;
  EXPECT_TRUE(Contains(run.output, "time-outs         0")) << run.output;
  EXPECT_FALSE(HasBareCarriageReturn(run.output)) << "status line written to a pipe";

  DecodedPicture picture;
  std::string error;
  ASSERT_TRUE(DecodePicture(ReadBytes(folder_ / c.picture), &picture, &error)) << error;
  EXPECT_EQ(picture.width, c.width);
  EXPECT_EQ(picture.height, c.height);
  EXPECT_EQ(picture.channels * picture.bytesPerSample, c.bytesPerPixel >= 3 ? 3 : c.bytesPerPixel);
  ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(c.width) * c.height * (c.bytesPerPixel >= 3 ? 3 : c.bytesPerPixel));
  // Each grab asks the board for one frame and got it, so the last is frame kFrames - 1.
  uint32_t frame = 0;
  ASSERT_TRUE(PatternReadCode(picture.pixels.data(), c.width, c.height, c.bytesPerPixel >= 3 ? 3 : c.bytesPerPixel, &frame));
  EXPECT_EQ(frame, static_cast<uint32_t>(kFrames - 1));
  EXPECT_TRUE(MatchesPattern(picture, c.bytesPerPixel, frame));
}

INSTANTIATE_TEST_SUITE_P(
    SampleCameras, GrabCameraTest,
    ::testing::Values(CameraCase{"DefaultCameraPng", nullptr, 1004, 1004, 3, "frame.png", false},
                      CameraCase{"DefaultCameraAsync", nullptr, 1004, 1004, 3, "frame.png", true},
                      CameraCase{"Mono8Pgm", "Mono8_640x480.cam", 640, 480, 1, "frame.pgm", false},
                      CameraCase{"Mono16Png", "Mono16_640x480.cam", 640, 480, 2, "frame.png", false},
                      CameraCase{"Mono16Pgm", "Mono16_640x480.cam", 640, 480, 2, "frame.pgm", true},
                      CameraCase{"Rgb24Ppm", "Rgb24_640x480.cam", 640, 480, 3, "frame.ppm", false},
                      CameraCase{"Rgb32Png", "Rgb32_640x480.cam", 640, 480, 4, "frame.png", false},
                      CameraCase{"LargeBmp", "Large_Rgb24_2048x1088.cam", 2048, 1088, 3, "frame.bmp", false},
                      CameraCase{"FastAsync", "Fast_2000fps.cam", 128, 96, 3, "frame.png", true}),
    [](const ::testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

class GrabHostTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(GrabHostTest, SlowCameraCountsTimeOutsAndExitsWithTheirCode) {
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "Slow_2fps.cam", false));
  // Snapshot waits 300 ms for a frame the camera makes in 500.
  const GrabRun run = RunGrab(folder_, "--frames 3 --snapshot");
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitTimeOuts)) << run.output;
  // A frame due 500 ms after a grab can land in the next snapshot's wait: at least one of the
  // three waits ends empty, and every grab is counted one way or the other.
  const int timeOuts = SummaryNumber(run.output, "time-outs");
  const int delivered = SummaryNumber(run.output, "frames delivered");
  EXPECT_GE(timeOuts, 1) << run.output;
  EXPECT_EQ(timeOuts + delivered, 3) << run.output;
  EXPECT_TRUE(Contains(run.output, "grabs delivered no frame")) << run.output;
}

// A board that stops answering (a pulled cable: StopAnsweringAfter) and boards that answer but
// time out. A silent board's grabs must time out with every way of grabbing (with
// ASyncCapture its status reads as idle at once, and the driver still holds its last frame),
// no frame may be counted twice, and the run says after which frame the board went silent:
// from the close's log, or without a log from the grabs ASyncStatus never reported running.
// A board that answers never gets that line.
struct SilentBoardCase {
  const char* name;
  const char* camera;
  const char* simOptions;
  int frames;
  const char* arguments;  // after --frames
  bool logging;
  int delivered;          // -1: the camera's timing decides (checked against the time-outs)
  int timeOuts;
  const char* message;    // null: no line says the board stopped answering
};

void PrintTo(const SilentBoardCase& c, std::ostream* os) { *os << c.name; }

class GrabSilentBoardTest : public ::testing::TestWithParam<SilentBoardCase> {
 protected:
  TempFolder folder_;
};

TEST_P(GrabSilentBoardTest, EndsWithTheTimeOutsCodeAndSaysWhetherTheBoardStoppedAnswering) {
  const SilentBoardCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, c.camera, c.logging));
  SetEnvironmentVariableA("VQ_SIM_OPTIONS", c.simOptions);
  const GrabRun run =
      RunGrab(folder_, "--frames " + std::to_string(c.frames) + " --out last.pgm " + c.arguments, nullptr, 60000);
  SetEnvironmentVariableA("VQ_SIM_OPTIONS", nullptr);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitTimeOuts)) << run.output;
  const int delivered = SummaryNumber(run.output, "frames delivered");
  const int timeOuts = SummaryNumber(run.output, "time-outs");
  if (c.delivered >= 0) {
    EXPECT_EQ(delivered, c.delivered) << run.output;
    EXPECT_EQ(timeOuts, c.timeOuts) << run.output;
  } else {
    EXPECT_GE(timeOuts, c.timeOuts) << run.output;
    EXPECT_EQ(delivered + timeOuts, c.frames) << run.output;
  }
  EXPECT_FALSE(Contains(run.output, "reads left out")) << run.output;
  if (c.message != nullptr) {
    EXPECT_TRUE(Contains(run.output, c.message)) << run.output;
  } else {
    EXPECT_FALSE(Contains(run.output, "stopped answering")) << run.output;
  }
  if (delivered > 0) {
    // The picture saved is the last frame the board really sent: its frame number is the
    // count delivered less one.
    DecodedPicture picture;
    std::string error;
    ASSERT_TRUE(DecodePicture(ReadBytes(folder_ / "last.pgm"), &picture, &error)) << error;
    uint32_t frame = 0;
    ASSERT_TRUE(PatternReadCode(picture.pixels.data(), picture.width, picture.height, 1, &frame));
    EXPECT_EQ(frame, static_cast<uint32_t>(delivered - 1)) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, GrabSilentBoardTest,
    ::testing::Values(
        SilentBoardCase{"SilentSnapshot", "Mono8_640x480.cam", "StopAnsweringAfter=2", 4, "--snapshot", true, 2, 2,
                        "the board stopped answering after frame 2"},
        SilentBoardCase{"SilentPipelined", "Mono8_640x480.cam", "StopAnsweringAfter=2", 4, "", true, 2, 2,
                        "the board stopped answering after frame 2"},
        SilentBoardCase{"SilentOneAtATime", "Mono8_640x480.cam", "StopAnsweringAfter=2", 4, "--async", true, 2, 2,
                        "the board stopped answering after frame 2"},
        // No log to read: ASyncStatus never reported the last grabs running.
        SilentBoardCase{"SilentPipelinedWithoutLog", "Mono8_640x480.cam", "StopAnsweringAfter=2", 4, "", false, 2, 2,
                        "the board stopped answering after frame 2"},
        // Every grab delivered; the board went silent after the last: only the close knows.
        SilentBoardCase{"SilentAfterTheLastGrab", "Mono8_640x480.cam", "StopAnsweringAfter=3", 3, "", true, 3, 0,
                        "the board stopped answering (the close's stop was not answered)"},
        // A snapshot waits 300 ms for a frame the camera makes in 500: a frame due then can
        // land in the next snapshot's wait, so at least one wait ends empty.
        SilentBoardCase{"AnsweringSlowSnapshot", "Slow_2fps.cam", "", 3, "--snapshot", true, -1, 1, nullptr},
        // Grabs reported running that outlast the wait: time-outs, and no log to read.
        SilentBoardCase{"AnsweringSlowPipelinedWithoutLog", "Mono8_640x480.cam", "FrameDelayMs=1500", 2, "", false, 0,
                        2, nullptr}),
    [](const ::testing::TestParamInfo<SilentBoardCase>& info) { return std::string(info.param.name); });

TEST_F(GrabHostTest, InfoPrintsIdentityAndGeometryAndGrabsNothing) {
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "Mono16_640x480.cam", false));
  const GrabRun run = RunGrab(folder_, "--info");
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitSuccess)) << run.output;
  for (const char* line : {"Driver    Orvanel Vorquill Driver", "Provider  " VQ_PROVIDER_TEXT, "Version   " VQ_VERSION_TEXT,
                           "Board     SIMGRAB-01", "Frame     640 x 480 pixels, 16 bits per pixel, frame depth 1"}) {
    EXPECT_TRUE(Contains(run.output, line)) << line << "\n" << run.output;
  }
  EXPECT_FALSE(Contains(run.output, "Grabbing")) << run.output;
}

struct FailureCase {
  const char* name;
  DriverCopy driver;
  bool board;
  bool logging;
  const char* arguments;
  GrabExitCode code;
  std::vector<const char*> messages;  // each must appear in the output
  std::vector<const char*> absent = {};  // none may
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class GrabFailureTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  TempFolder folder_;
};

TEST_P(GrabFailureTest, ReportsAndExitsWithItsCode) {
  const FailureCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, c.driver, c.board));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "", c.logging));
  const GrabRun run = RunGrab(folder_, c.arguments);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(c.code)) << run.output;
  for (const char* message : c.messages) EXPECT_TRUE(Contains(run.output, message)) << message << "\n" << run.output;
  for (const char* message : c.absent) EXPECT_FALSE(Contains(run.output, message)) << message << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, GrabFailureTest,
    ::testing::Values(
        FailureCase{"NoDriverBesideIt", DriverCopy::kNone, true, false, "", kExitDllNotLoaded,
                    {"cannot load the driver ", "\\Vorquill.dll (error "}},
        FailureCase{"DllPathThatDoesNotExist", DriverCopy::kReal, true, false, "--dll other\\Vorquill.dll",
                    kExitDllNotLoaded, {"cannot load the driver ", "\\other\\Vorquill.dll"}},
        FailureCase{"ADllWithoutTheExports", DriverCopy::kBoardAsDriver, false, false, "", kExitExportMissing,
                    {"is not the driver: exports missing: ASyncAbort, ASyncCapture, ASyncStatus, CloseDriver"}},
        // The system's text for a file that is no program has an insert: it is filled.
        FailureCase{"DllThatIsNoProgram", DriverCopy::kReal, true, false, "--dll VORQUILL.ini", kExitDllNotLoaded,
                    {"cannot load the driver ", "\\VORQUILL.ini (error 193: "}, {"%1"}},
        // The log's own words, not only its name.
        FailureCase{"OpenFailsWithLogging", DriverCopy::kReal, false, true, "", kExitOpenFailed,
                    {"OpenDriver failed (result 1, DeviceError 1)", "the driver's log says why: ",
                     "\\" VQ_LOG_FILE_NAME ":", "\n    Time  0.0", " => Missing multicam.dll",
                     "Windows did not find it where it looks", "it is not beside the driver either"}},
        FailureCase{"OpenFailsWithoutLogging", DriverCopy::kReal, false, false, "", kExitOpenFailed,
                    {"OpenDriver failed (result 1, DeviceError 1)", "the board library multicam.dll",
                     "logging is off", "--config"}},
        // What the picture needs is known right after the open: nothing is grabbed for it.
        FailureCase{"PictureFolderMissing", DriverCopy::kReal, true, false,
                    "--frames 1 --out \"no such folder\\frame.png\"", kExitWriteFailed,
                    {"cannot create no such folder\\frame.png: its folder does not exist; nothing was grabbed"},
                    {"Grabbing", "Summary"}},
        FailureCase{"ColourFrameAsPgm", DriverCopy::kReal, true, false, "--frames 1 --out frame.pgm", kExitWriteFailed,
                    {"a colour frame cannot be saved as .pgm", "nothing was grabbed"}, {"Grabbing", "Summary"}},
        FailureCase{"BadArgument", DriverCopy::kReal, true, false, "--frames many", kExitBadArguments,
                    {"--frames needs a whole number", "vorquill-grab --help"}},
        FailureCase{"Help", DriverCopy::kNone, false, false, "--help", kExitSuccess,
                    {"usage: vorquill-grab", "exit codes:", "   6  not every grab delivered a frame",
                     "  10  the board refused a step"}},
        FailureCase{"SlashQuestionIsHelp", DriverCopy::kNone, false, false, "/?", kExitSuccess,
                    {"usage: vorquill-grab", "exit codes:"}},
        FailureCase{"Version", DriverCopy::kReal, true, false, "--version", kExitSuccess,
                    {"vorquill-grab  " VQ_VERSION_TEXT "\r\n", "Driver         " VQ_VERSION_TEXT " (", "\\Vorquill.dll)"},
                    {"Board", "Grabbing"}},
        // Names Windows keeps for devices are refused before the driver is even loaded.
        FailureCase{"DeviceNameAsPicture", DriverCopy::kReal, true, false, "--frames 1 --out NUL.png",
                    kExitBadArguments, {"\"NUL.png\" is the name of a device"}, {"Driver ", "Grabbing"}},
        FailureCase{"DeviceNameInAPattern", DriverCopy::kReal, true, false, "--frames 1 --record shots/Com%d.bmp",
                    kExitBadArguments, {"\"Com1.bmp\" is the name of a device"}, {"Driver ", "Grabbing"}},
        FailureCase{"StreamNameInAPattern", DriverCopy::kReal, true, false, "--frames 1 --record shots\\a:b%d.bmp",
                    kExitBadArguments, {"only belongs after a drive letter"}, {"Driver ", "Grabbing"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A camera file the board refuses: the driver opens on the board's previous camera, and only
// its log says so. vorquill-grab stops before grabbing with the log's line, the refused name,
// whether the file is there at all, and the camera kept, unless told to go on. With logging off
// it looks for the file where the board does and compares the frame with the size the file
// states: a missing file or another frame stops the run as the log would; what it cannot tell,
// the summary says it could not confirm.
struct RefusalCase {
  const char* name;
  const char* camera;
  const char* cameraText;  // written into the folder under `camera`; null: nothing written
  bool logging;
  const char* arguments;
  GrabExitCode code;
  std::vector<const char*> messages;  // each must appear
  std::vector<const char*> absent;    // none may
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class GrabRefusedStepTest : public ::testing::TestWithParam<RefusalCase> {
 protected:
  TempFolder folder_;
};

TEST_P(GrabRefusedStepTest, FailsTheRunUnlessAllowed) {
  const RefusalCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, c.camera, c.logging));
  if (c.cameraText != nullptr) {
    ASSERT_TRUE(WriteWholeFile(folder_ / c.camera, c.cameraText));
  }
  const GrabRun run = RunGrab(folder_, c.arguments);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(c.code)) << run.output;
  for (const char* message : c.messages) EXPECT_TRUE(Contains(run.output, message)) << message << "\n" << run.output;
  for (const char* message : c.absent) EXPECT_FALSE(Contains(run.output, message)) << message << "\n" << run.output;
}

// A camera file of the board's form that it refuses for its unknown key, stating another frame
// than the board's first camera (640 x 480, 1 byte per pixel), and one stating that very frame.
constexpr const char* kOtherFrameCamera = "Width=800\r\nHeight=600\r\nBytesPerPixel=1\r\nShutter=5\r\n";
constexpr const char* kSameFrameCamera = "Width=640\r\nHeight=480\r\nBytesPerPixel=1\r\nShutter=5\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cameras, GrabRefusedStepTest,
    ::testing::Values(
        RefusalCase{"MissingCameraStopsTheRun", "NoSuch.cam", nullptr, true, "--frames 1 --record f-%d.png",
                    kExitStepRefused,
                    {"error: the camera file \"NoSuch.cam\" does not exist (looked for ",
                     "\\NoSuch.cam), and the board refused it (" VQ_LOG_FILE_NAME ": Time ",
                     " => McSetParamStr -4  NoSuch.cam)",
                     "the board kept its previous camera: 640 x 480 pixels, 8 bits per pixel", "--allow-refused"},
                    {"Grabbing", "Summary", "which exists", "NoSuch.cam or "}},
        RefusalCase{"RefusedCameraStopsTheRun", "Odd.cam", kOtherFrameCamera, true, "--frames 1", kExitStepRefused,
                    {"error: the board refused the camera file \"Odd.cam\", which exists (",
                     "\\Odd.cam): it does not take what the file says (" VQ_LOG_FILE_NAME ": Time ",
                     " => McSetParamStr -4  Odd.cam)", "the board kept its previous camera: 640 x 480 pixels"},
                    {"Grabbing", "does not exist"}},
        RefusalCase{"AllowedGrabsOnTheCameraKept", "NoSuch.cam", nullptr, true, "--frames 1 --allow-refused",
                    kExitSuccess,
                    {"warning: the camera file \"NoSuch.cam\" does not exist", "frames delivered  1 of 1"}, {"error:"}},
        RefusalCase{"LoggingOffFindsTheFileMissing", "NoSuch.cam", nullptr, false, "--frames 1", kExitStepRefused,
                    {"logging is off (Logging=0.000000 in ", "\\VORQUILL.ini)",
                     "error: the camera file \"NoSuch.cam\" does not exist (looked for ",
                     "so the board cannot have taken it",
                     "the board kept its previous camera: 640 x 480 pixels, 8 bits per pixel", "--allow-refused"},
                    {"Grabbing", "Log       ", "NoSuch.cam or "}},
        RefusalCase{"LoggingOffSeesAnotherFrame", "Odd.cam", kOtherFrameCamera, false, "--frames 1", kExitStepRefused,
                    {"error: the frame is not the camera file's: \"Odd.cam\" (",
                     "\\Odd.cam) states 800 x 600 pixels, 1 byte per pixel, the driver reports 640 x 480 pixels, 8 "
                     "bits per pixel, so the board refused it"},
                    {"Grabbing"}},
        RefusalCase{"LoggingOffAllowedGoesOn", "Odd.cam", kOtherFrameCamera, false, "--frames 1 --allow-refused",
                    kExitSuccess, {"warning: the frame is not the camera file's", "frames delivered  1 of 1"},
                    {"error:"}},
        // Refused, but stating the frame the board kept: nothing can tell, and the summary says so.
        RefusalCase{"LoggingOffCannotTellTheSameFrame", "Odd.cam", kSameFrameCamera, false, "--frames 1", kExitSuccess,
                    {"cannot be seen", "frames delivered  1 of 1",
                     "\nCamera    not confirmed: logging is off, so whether the board took \"Odd.cam\" cannot be "
                     "seen; the frame matches what it states (640 x 480 pixels, 1 byte per pixel)"},
                    {"refused", "Log       "}},
        RefusalCase{"LoggingOffKnownCameraIsNotConfirmed", "Mono16_640x480.cam", nullptr, false, "--frames 1",
                    kExitSuccess,
                    {"frames delivered  1 of 1", "\nCamera    not confirmed: logging is off, so whether the board "
                                                 "took \"Mono16_640x480.cam\" cannot be seen; the frame matches what "
                                                 "it states (640 x 480 pixels, 2 bytes per pixel)"},
                    {"refused", "error:"}},
        RefusalCase{"LoggingOffInfoSaysItToo", "Mono8_640x480.cam", nullptr, false, "--info", kExitSuccess,
                    {"Frame     640 x 480 pixels", "\nCamera    not confirmed: logging is off"}, {"Grabbing"}},
        RefusalCase{"KnownCameraSaysNothing", "Mono8_640x480.cam", nullptr, true, "--frames 1", kExitSuccess,
                    {"frames delivered  1 of 1", "(logging is on: "}, {"refused", "cannot be seen", "not confirmed"}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// --config: the driver's dialog appears in vorquill-grab's process, before any open, showing
// what the settings file beside the driver holds; OK stores what it shows for the next run,
// Cancel leaves the file as it was.
struct ConfigCase {
  const char* name;
  const char* storedCamera;  // in the settings file; empty: no key
  bool storedLogging;
  const char* shownCamera;   // what the dialog shows
  bool shownLogOn;
  const char* typedCamera;   // typed by the user; null: nothing typed
  int button;
  const char* output;        // vorquill-grab's line
  const char* savedCamera;   // the settings file afterwards
  const char* savedLogging;
  bool fileUntouched;        // byte for byte as before
  const char* nextRunFrame;  // the next run's frame line
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class GrabConfigTest : public GrabHostTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(GrabConfigTest, DialogShowsTheStoredSettingsAndTheNextRunUsesWhatItSaved) {
  const ConfigCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, c.storedCamera, c.storedLogging));
  const std::string ini = folder_ / "VORQUILL.ini";
  const std::string before = ReadWholeFile(ini);
  bool appeared = false;
  char shown[256] = {};
  LRESULT logOn = -1;
  const GrabRun config = RunGrab(folder_, "--config", [&](DWORD processId) {
    HWND dialog = WaitForProcessDialog(processId, "Frame Grabber Settings");
    if (dialog == nullptr) return;
    appeared = true;
    SendMessageA(GetDlgItem(dialog, 1001), WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
    logOn = SendMessageA(GetDlgItem(dialog, 1003), BM_GETCHECK, 0, 0);
    if (c.typedCamera != nullptr) {
      SendMessageA(GetDlgItem(dialog, 1001), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typedCamera));
    }
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, c.button)));
  });
  ASSERT_TRUE(config.finished) << config.output;
  ASSERT_TRUE(appeared) << config.output;
  EXPECT_STREQ(shown, c.shownCamera);
  EXPECT_EQ(logOn, c.shownLogOn ? BST_CHECKED : BST_UNCHECKED);
  EXPECT_EQ(config.exitCode, static_cast<DWORD>(kExitSuccess)) << config.output;
  EXPECT_TRUE(Contains(config.output, c.output)) << config.output;

  char camera[256] = {}, logging[64] = {};
  GetPrivateProfileStringA("Settings", "Camera File", "", camera, sizeof camera, ini.c_str());
  GetPrivateProfileStringA("Settings", "Logging", "", logging, sizeof logging, ini.c_str());
  EXPECT_STREQ(camera, c.savedCamera);
  EXPECT_STREQ(logging, c.savedLogging);
  if (c.fileUntouched) {
    EXPECT_EQ(ReadWholeFile(ini), before);
  }

  const GrabRun info = RunGrab(folder_, "--info");
  EXPECT_EQ(info.exitCode, static_cast<DWORD>(kExitSuccess)) << info.output;
  EXPECT_TRUE(Contains(info.output, c.nextRunFrame)) << info.output;
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, GrabConfigTest,
    ::testing::Values(
        ConfigCase{"OkStoresTheTypedCamera", "", false, "A202k_P48SC.cam", false, "Mono8_640x480.cam", IDOK,
                   "Configuration: OK", "Mono8_640x480.cam", "0.000000", false,
                   "Frame     640 x 480 pixels, 8 bits per pixel, frame depth 1"},
        ConfigCase{"CancelChangesNothing", "Mono16_640x480.cam", false, "Mono16_640x480.cam", false,
                   "Mono8_640x480.cam", IDCANCEL, "Configuration: cancelled", "Mono16_640x480.cam", "0.000000",
                   true, "Frame     640 x 480 pixels, 16 bits per pixel"},
        // The user's own settings survive an OK that changes nothing.
        ConfigCase{"OkUnchangedKeepsTheStoredSettings", "Mono16_640x480.cam", true, "Mono16_640x480.cam", true,
                   nullptr, IDOK, "Configuration: OK", "Mono16_640x480.cam", "1.000000", false,
                   "Frame     640 x 480 pixels, 16 bits per pixel"}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

// A host that loads the driver by path from another folder: the board library beside the
// driver is not found, since Windows searches the host's folders, and the tool says so.
TEST_F(GrabHostTest, BoardBesideADriverInAnotherFolderIsNotFoundAndTheToolSaysWhy) {
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kNone, false));
  const std::string other = folder_ / "driver\\";
  ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
  ASSERT_TRUE(CopyFileA((ExecutableFolder() + "Vorquill.dll").c_str(), (other + "Vorquill.dll").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((BoardFolder() + "multicam.dll").c_str(), (other + "multicam.dll").c_str(), FALSE));
  const GrabRun run = RunGrab(folder_, "--dll driver\\Vorquill.dll");
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitOpenFailed)) << run.output;
  for (const std::string& text : {std::string("Windows did not find it where it looks for a program's DLLs"),
                                  std::string("the program's folder ") + folder_.path(),
                                  "the driver's own folder " + other + " is not among them"}) {
    EXPECT_TRUE(Contains(run.output, text)) << text << "\n" << run.output;
  }
}

// Whether logging is on comes from the driver's settings, not from a log file's age: a log
// copied along with a kit folder does not make a run with logging off say it is on.
TEST_F(GrabHostTest, LogLineFollowsTheSettingsNotTheLogFile) {
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_TRUE(WriteWholeFile(folder_ / VQ_LOG_FILE_NAME, "Time  0.00 => Log Open\r\n"));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "Mono8_640x480.cam", false));
  const GrabRun off = RunGrab(folder_, "--frames 1");
  EXPECT_EQ(off.exitCode, static_cast<DWORD>(kExitSuccess)) << off.output;
  EXPECT_FALSE(Contains(off.output, "logging is on")) << off.output;
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "Mono8_640x480.cam", true));
  const GrabRun on = RunGrab(folder_, "--frames 1");
  EXPECT_TRUE(Contains(on.output, "\\" VQ_LOG_FILE_NAME " (logging is on: ")) << on.output;
}

TEST_F(GrabHostTest, LogPointedToOnOpenFailureIsTheDriversOwn) {
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, false));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "", true));
  const GrabRun run = RunGrab(folder_, "");
  ASSERT_TRUE(run.finished) << run.output;
  const std::string log = ReadWholeFile(folder_ / VQ_LOG_FILE_NAME);
  EXPECT_TRUE(Contains(log, "Missing multicam.dll")) << log;
}

// --camera stores the camera in the settings file as the dialog's OK does, and the run that
// follows (and the next one) uses it; a missing file is refused and nothing is stored.
TEST_F(GrabHostTest, CameraOptionStoresTheCameraForThisRunAndTheNext) {
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "A202k_P48SC.cam", false));
  const GrabRun missing = RunGrab(folder_, "--camera NoSuch.cam --info");
  ASSERT_TRUE(missing.finished) << missing.output;
  EXPECT_EQ(missing.exitCode, static_cast<DWORD>(kExitBadArguments)) << missing.output;
  EXPECT_TRUE(Contains(missing.output, "--camera NoSuch.cam: there is no such file")) << missing.output;
  EXPECT_FALSE(Contains(ReadWholeFile(folder_ / "VORQUILL.ini"), "NoSuch")) << "nothing is stored";

  const GrabRun chosen = RunGrab(folder_, "--camera Mono16_640x480.cam --info");
  ASSERT_TRUE(chosen.finished) << chosen.output;
  EXPECT_EQ(chosen.exitCode, static_cast<DWORD>(kExitSuccess)) << chosen.output;
  EXPECT_TRUE(Contains(chosen.output, "Camera    ")) << chosen.output;
  EXPECT_TRUE(Contains(chosen.output, "Frame     640 x 480 pixels, 16 bits per pixel")) << chosen.output;
  EXPECT_TRUE(Contains(ReadWholeFile(folder_ / "VORQUILL.ini"), "Mono16_640x480.cam"));
  const GrabRun next = RunGrab(folder_, "--info");
  EXPECT_TRUE(Contains(next.output, "Frame     640 x 480 pixels, 16 bits per pixel")) << next.output;
}

}  // namespace
