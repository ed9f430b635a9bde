// vorquill-grab: a command-line imaging host. It loads Vorquill.dll by path, resolves the
// exports by name, grabs frames and saves the last one: what any host of the driver does.
#include <windows.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "check/installation_check.h"
#include "cli/exit_codes.h"
#include "cli/grab_options.h"
#include "cli/status_line.h"
#include "driver/board_search.h"
#include "driver/driver_exports.h"
#include "driver/driver_settings.h"
#include "driver/open_log.h"
#include "driver/settings_check.h"
#include "files/output_file.h"
#include "files/whole_file.h"
#include "live/desktop_check.h"
#include "pictures/image_writer.h"
#include "run/camera_confirm.h"
#include "run/console_stop.h"
#include "run/frame_outputs.h"
#include "run/grab_loop.h"
#include "stats/clock_ms.h"
#include "stats/grab_stats.h"
#include "stats/second_stats.h"
#include "vorquill_version.h"
#include "vorquill.h"

namespace {

constexpr const char* kLogFileName = VQ_LOG_FILE_NAME;
// What the log costs, in the summary's line about it: every ReadFrame writes five lines, each
// opening, appending to and closing the file.
constexpr const char* kLoggingCost = "every ReadFrame appends five lines to it, which slows ReadFrame";

std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

struct Geometry {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitDepth = 0;
  int32_t frameDepth = 0;
};

// The driver copies texts with fixed length and no terminator when they fill the buffer.
std::string QueryText(VqTextQueryFn query) {
  char text[257] = {};
  query(text, 256);
  return text;
}

void PrintIdentity(const DriverExports& driver) {
  std::printf("Driver    %s\n", QueryText(driver.GetDriverName).c_str());
  std::printf("Provider  %s\n", QueryText(driver.GetDriverProvider).c_str());
  std::printf("Version   %s\n", QueryText(driver.GetDriverVersion).c_str());
}

// The driver's log in the current directory: written at every open while logging is on, so
// with logging on it is this run's.
bool ReadDriverLog(const DriverLogging& logging, std::string* path, std::string* text) {
  *path = CurrentFolder() + kLogFileName;
  if (!logging.on) return false;
  std::FILE* file = std::fopen(path->c_str(), "rb");
  if (file == nullptr) return false;
  char chunk[4096];
  text->clear();
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text->append(chunk, got);
  std::fclose(file);
  return true;
}

// `lead` starts the first line; `consequence` says what cannot be known without the log.
void PrintLoggingOff(const DriverLogging& logging, const char* lead, const char* consequence) {
  std::fprintf(stderr,
               "%slogging is off (Logging=%s in %s),\n"
               "  so %s; turn it on with \"vorquill-grab --config\" (Log On) or Logging=1 there\n",
               lead, logging.value.c_str(), logging.settingsPath.c_str(), consequence);
}

// What the driver's log says about the failed open.
void ReportOpenLog(const DriverLogging& logging) {
  std::string log;
  std::string text;
  if (!ReadDriverLog(logging, &log, &text)) {
    if (logging.on) {
      std::fprintf(stderr, "  the driver's log %s cannot be read\n", log.c_str());
    } else {
      PrintLoggingOff(logging, "  ", "the driver wrote no " VQ_LOG_FILE_NAME " to say why");
    }
    return;
  }
  const std::vector<std::string> reasons = OpenFailureReasons(text);
  std::fprintf(stderr, "  the driver's log says why: %s%s\n", log.c_str(), reasons.empty() ? "" : ":");
  for (const std::string& line : reasons) std::fprintf(stderr, "    %s\n", line.c_str());
}

void ReportOpenFailure(const DriverExports& driver, const std::string& driverPath, int32_t result,
                       const DriverLogging& logging) {
  std::fflush(stdout);  // the lines printed so far come first in a log of both streams
  std::fprintf(stderr, "vorquill-grab: OpenDriver failed (result %d, DeviceError %d)\n", static_cast<int>(result),
               static_cast<int>(driver.DeviceError()));
  ReportOpenLog(logging);
  // The driver looks for the board library with this process's search, not in its own folder.
  std::fputs(BoardLibraryNotFound(driverPath).c_str(), stderr);
}

// An open can succeed on the board's own settings after the board refused a step (a camera
// file it does not know): the log is the one place that says so, and without it the camera
// file is looked at here (ConfirmCamera). Returns false when the run must stop there;
// `unconfirmed` gets the summary's line when the camera file could not be confirmed.
bool CheckRefusedSteps(const DriverLogging& logging, const GrabOptions& options, const Geometry& g,
                       std::string* unconfirmed) {
  std::string log;
  std::string text;
  std::fflush(stdout);
  CameraConfirmRequest request;
  if (ReadDriverLog(logging, &log, &text)) {
    request.log = &text;
  } else if (!logging.on) {
    PrintLoggingOff(logging, "vorquill-grab: note: ",
                    "a step the board refuses (a camera file it does not\n  know) cannot be seen");
    request.noLogReason = "logging is off";
  } else {
    request.noLogReason = "the driver's log " + log + " cannot be read";
  }
  request.allowRefused = options.allowRefused;
  request.settingsPath = WidenUtf8(logging.settingsPath);
  request.width = g.width;
  request.height = g.height;
  request.bitDepth = g.bitDepth;
  const CameraConfirmation confirmed = ConfirmCamera(request);
  *unconfirmed = confirmed.summary;
  return confirmed.goOn;
}

bool GeometryUsable(const Geometry& g) {
  return g.width > 0 && g.height > 0 &&
         ((g.frameDepth == 1 && (g.bitDepth == 8 || g.bitDepth == 16)) ||
          (g.frameDepth == 3 && (g.bitDepth == 24 || g.bitDepth == 32)));
}

// What ReadFrame writes: colour frames always as 3-byte pixels.
FrameImage ImageOfFrame(const Geometry& g, const uint8_t* pixels) {
  FrameImage image;
  image.width = g.width;
  image.height = g.height;
  image.channels = g.frameDepth == 3 ? 3 : 1;
  image.bytesPerSample = g.frameDepth == 3 ? 1 : g.bitDepth / 8;
  image.pixels = pixels;
  return image;
}

void PrintGrabbing(const GrabOptions& options) {
  std::string line = "Grabbing  ";
  if (options.frames > 0) {
    line += std::to_string(options.frames) + (options.frames == 1 ? " frame" : " frames");
    if (options.durationSeconds > 0) line += " or for " + FormatSeconds(options.durationSeconds);
  } else if (options.durationSeconds > 0) {
    line += "for " + FormatSeconds(options.durationSeconds);
  } else {
    line += options.live ? "until the window closes (or Ctrl+C)" : "until stopped (Ctrl+C)";
  }
  switch (options.method) {
    case GrabMethod::kPipelined:
      line += " with ASyncCapture / ASyncStatus, the next grab started before each ReadFrame";
      break;
    case GrabMethod::kAsync:
      line += " with ASyncCapture / ASyncStatus, one at a time";
      break;
    case GrabMethod::kSnapshot:
      line += " with Snapshot";
      break;
  }
  if (options.live) line += ", shown live";
  if (!options.record.empty()) line += ", recorded to " + options.record;
  if (options.noDrop) line += " (every frame, the grab waiting for the writers)";
  std::printf("%s\n", line.c_str());
  if (options.frames != 1) std::printf("          Ctrl+C ends the run after the frame in hand; a second Ctrl+C at once\n");
  std::fflush(stdout);
}

// --out: the last frame that arrived. False when it could not be written.
bool SaveLastFrame(const GrabOptions& options, const FrameImage& image, const GrabStats& stats) {
  std::string error;
  if (stats.delivered == 0) {
    std::fprintf(stderr, "vorquill-grab: no frame was delivered, so %s was not written\n", options.out.c_str());
    return true;
  }
  if (!WriteImageFile(options.out, image, &error)) {
    std::fprintf(stderr, "vorquill-grab: %s\n", error.c_str());
    return false;
  }
  const bool narrowed = image.bytesPerSample == 2 && options.outFormat == ImageFormat::kBmp;
  std::printf("Saved     %s (%d x %d, %s, %d bits per sample%s)\n", FullPath(options.out).c_str(),
              static_cast<int>(image.width), static_cast<int>(image.height), image.channels == 3 ? "RGB" : "grey",
              narrowed ? 8 : 8 * static_cast<int>(image.bytesPerSample),
              narrowed ? ", the high byte of each 16-bit sample" : "");
  const uint64_t perFrame = stats.readBytes / static_cast<uint64_t>(stats.delivered);
  if (static_cast<size_t>(perFrame) != FrameImageBytes(image)) {
    std::fprintf(stderr, "vorquill-grab: warning: ReadFrame returned %llu bytes per frame, expected %zu\n",
                 static_cast<unsigned long long>(perFrame), FrameImageBytes(image));
  }
  return true;
}

int RunConfig(const DriverExports& driver, const std::wstring& dllPath) {
  if (std::string why; !DesktopAvailable(&why)) {
    std::fprintf(stderr, "vorquill-grab: --config shows a dialog and needs a desktop (under Wine: an X display): %s\n", why.c_str());
    return kExitFailure;
  }
  const std::wstring ini = DriverSettingsPathW(dllPath);
  const SettingsFileState before = ReadSettingsFileState(ini);
  const int32_t result = driver.ShowConfigForm(nullptr);
  if (result == 1) {
    const std::string reason = SettingsNotSavedReason(ini, before);
    if (reason.empty()) {
      std::printf("Configuration: OK, the settings are saved beside the driver\n");
      return kExitSuccess;
    }
    std::printf("Configuration: OK, but the settings are not saved: %s\n", reason.c_str());
    return kExitFailure;
  }
  if (result == 0) {
    std::printf("Configuration: cancelled, nothing changed\n");
    return kExitSuccess;
  }
  std::fprintf(stderr, "vorquill-grab: the configuration dialog could not be created (ShowConfigForm %d)\n",
               static_cast<int>(result));
  return kExitFailure;
}

// --stats FILE: the per-second lines' destination; stdout for "-".
std::FILE* OpenStatsFile(const std::string& name, std::string* error) {
  if (name.empty()) return nullptr;
  std::FILE* file = name == "-" ? stdout : std::fopen(name.c_str(), "wb");
  if (file == nullptr) {
    *error = OpenFailure(name, true);
    return nullptr;
  }
  return file;
}

int RunGrab(const DriverExports& driver, const std::string& driverPath, const GrabOptions& options,
            const DriverLogging& logging) {
  if (std::string why; options.live && !DesktopAvailable(&why)) {
    std::fprintf(stderr, "vorquill-grab: --live shows a window and needs a desktop (under Wine: an X display): %s; nothing was grabbed\n",
                 why.c_str());
    return kExitFailure;
  }
  int code = kExitSuccess;
  FrameOutputs outputs;
  if (!outputs.CheckEarlierRun(options, &code)) return code;
  PrintIdentity(driver);
  const int32_t opened = driver.OpenDriver();
  if (opened != 0) {
    ReportOpenFailure(driver, driverPath, opened, logging);
    return kExitOpenFailed;
  }
  Geometry g;
  driver.GetFrameInfo(&g.width, &g.height, &g.bitDepth, &g.frameDepth);
  std::printf("Board     %s\n", QueryText(driver.GetDeviceName).c_str());
  std::printf("Frame     %d x %d pixels, %d bits per pixel, frame depth %d (%s)\n", static_cast<int>(g.width),
              static_cast<int>(g.height), static_cast<int>(g.bitDepth), static_cast<int>(g.frameDepth),
              g.frameDepth == 3 ? "colour, delivered as R G B" : "grey");
  std::string cameraUnconfirmed;
  if (!CheckRefusedSteps(logging, options, g, &cameraUnconfirmed)) {
    driver.CloseDriver();
    return kExitStepRefused;
  }
  if (options.info) {
    driver.CloseDriver();
    if (!cameraUnconfirmed.empty()) std::printf("Camera    %s\n", cameraUnconfirmed.c_str());
    return kExitSuccess;
  }
  if (!GeometryUsable(g)) {
    std::fprintf(stderr, "vorquill-grab: the driver reports a frame geometry no host can use\n");
    driver.CloseDriver();
    return kExitFailure;
  }
  // The picture's type and folder are known now: a run never grabs for a picture it cannot write.
  if (std::string error; !options.out.empty() && !CheckImageTarget(options.out, ImageOfFrame(g, nullptr), &error)) {
    std::fflush(stdout);
    std::fprintf(stderr, "vorquill-grab: %s; nothing was grabbed\n", error.c_str());
    driver.CloseDriver();
    return kExitWriteFailed;
  }
  const size_t bufferBytes = VqReadFrameBytes(&driver);
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(bufferBytes);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "vorquill-grab: no memory for a frame buffer of %zu bytes\n", bufferBytes);
    driver.CloseDriver();
    return kExitFailure;
  }
  std::string statsError;
  std::FILE* perSecond = OpenStatsFile(options.stats, &statsError);
  if (!options.stats.empty() && perSecond == nullptr) {
    std::fflush(stdout);
    std::fprintf(stderr, "vorquill-grab: --stats %s: %s; nothing was grabbed\n", options.stats.c_str(),
                 statsError.c_str());
    driver.CloseDriver();
    return kExitWriteFailed;
  }

  if (!outputs.Start(options, ImageOfFrame(g, nullptr), &code)) {
    driver.CloseDriver();
    if (perSecond != nullptr && perSecond != stdout) std::fclose(perSecond);
    return code;
  }
  PrintGrabbing(options);
  GrabStats stats;
  RunGrabLoop(driver, options, bufferBytes, &buffer, &stats, &outputs, perSecond);
  driver.CloseDriver();
  if (perSecond != nullptr && perSecond != stdout && std::fclose(perSecond) != 0) {
    std::fprintf(stderr, "vorquill-grab: --stats %s could not be written whole\n", options.stats.c_str());
  }
  outputs.Finish();
  // The run's log, now closed, says what a host cannot see otherwise: reads that stayed mixed,
  // and a close whose stop the board did not answer.
  RunLogFindings found;
  bool haveLog = false;
  {
    std::string logPath, logText;
    haveLog = ReadDriverLog(logging, &logPath, &logText);
    if (haveLog) found = ReadRunLog(logText);
  }
  stats.mixedReads = found.mixedReads;
  std::printf("%s%s", FormatSummary(stats, options.method != GrabMethod::kSnapshot).c_str(),
              outputs.SummaryLines().c_str());
  outputs.PrintResults();

  // A live run the user ended has done what was asked: its time-outs are in the window and
  // the summary.
  if (stats.delivered != stats.requested && !outputs.EndedByUser()) code = kExitTimeOuts;
  // A close whose stop the board did not answer ends the run as its time-outs would, also when
  // the board went silent after the last grab.
  const bool silentBoard = found.stopRefused && code == kExitSuccess && !outputs.EndedByUser();
  if (silentBoard) code = kExitTimeOuts;
  if (stats.stoppedByUser) code = kExitStoppedByUser;
  if (!options.out.empty() && !SaveLastFrame(options, ImageOfFrame(g, buffer.data()), stats)) code = kExitWriteFailed;
  if (logging.on) {
    std::printf("Log       %s (logging is on: %s)\n", (CurrentFolder() + kLogFileName).c_str(), kLoggingCost);
  }
  if (!cameraUnconfirmed.empty()) std::printf("Camera    %s\n", cameraUnconfirmed.c_str());
  if (code == kExitTimeOuts) {
    // A read left out held a frame, but which one could not be told: not a time-out.
    const int64_t missing = stats.requested - stats.delivered - stats.unnamedReads;
    if (!silentBoard && missing > 0) {
      std::fprintf(stderr, "vorquill-grab: %d of %d grabs delivered no frame\n", static_cast<int>(missing),
                   static_cast<int>(stats.requested));
    }
    if (stats.unnamedReads > 0) {
      std::fprintf(stderr, "vorquill-grab: %d of %d frames left out: which frame a read held could not be told\n",
                   static_cast<int>(stats.unnamedReads), static_cast<int>(stats.requested));
    }
    // Every grab after the last frame timed out, and the board did not answer: the log says
    // the close's stop went unanswered, or, with no log to read, ASyncStatus never reported
    // one of those grabs running. A board that stopped answering (a pulled cable), not a slow
    // camera. Without time-outs the frame it went silent after cannot be told.
    const bool unanswered = found.stopRefused || (!haveLog && stats.trailingUnanswered == stats.trailingTimeOuts);
    if (stats.trailingTimeOuts > 0 && unanswered) {
      std::fprintf(stderr, "vorquill-grab: the board stopped answering after frame %d\n",
                   static_cast<int>(stats.delivered));
    } else if (found.stopRefused) {
      std::fprintf(stderr, "vorquill-grab: the board stopped answering (the close's stop was not answered)\n");
    }
  }
  return outputs.ExitCode(code);
}

// --camera FILE: what OK in the driver's dialog stores, written before the driver reads it.
int StoreCamera(const std::string& camera, const std::wstring& dllPath) {
  const std::string full = FullPath(camera);
  const DWORD attributes = GetFileAttributesA(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    std::fprintf(stderr, "vorquill-grab: --camera %s: there is no such file (%s); nothing was stored\n",
                 camera.c_str(), full.c_str());
    return kExitBadArguments;
  }
  const std::wstring ini = DriverSettingsPathW(dllPath);
  if (!WritePrivateProfileStringW(L"Settings", L"Camera File", WidenAnsi(full).c_str(), ini.c_str())) {
    std::fprintf(stderr, "vorquill-grab: --camera %s: cannot write %s: %s\n", camera.c_str(),
                 NarrowToAnsi(ini).c_str(), LastSystemError().c_str());
    return kExitFailure;
  }
  std::printf("Camera    %s (stored in %s)\n", full.c_str(), NarrowToAnsi(ini).c_str());
  return kExitSuccess;
}

int PrintVersion(const DriverExports& driver, const std::string& dllPath) {
  std::printf("vorquill-grab  %s\n", VQ_VERSION_TEXT);
  std::printf("Driver         %s (%s)\n", QueryText(driver.GetDriverVersion).c_str(), dllPath.c_str());
  return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  GrabOptions options;
  std::string error;
  if (!ParseGrabOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "vorquill-grab: %s\nRun \"vorquill-grab --help\" for the options.\n", error.c_str());
    return kExitBadArguments;
  }
  if (options.help) {
    std::fputs(GrabUsageText().c_str(), stdout);
    return kExitSuccess;
  }
  if (options.check) return RunInstallationCheck(CheckRequest{options.dll, options.hostFolder});
  const std::wstring dllPath = options.dll.empty() ? DefaultDriverPath() : WidenAnsi(FullPath(options.dll));
  DriverExports driver;
  switch (VqLoadDriverW(&driver, dllPath.c_str())) {
    case VQ_LOAD_NOT_LOADED:
      std::fprintf(stderr, "vorquill-grab: %s\n", driver.message);
      return kExitDllNotLoaded;
    case VQ_LOAD_EXPORT_MISSING:
      std::fprintf(stderr, "vorquill-grab: %s\n", driver.message);
      return kExitExportMissing;
    default:
      break;
  }
  const std::string narrowPath = NarrowToAnsi(dllPath);
  if (!options.camera.empty()) {
    const int stored = StoreCamera(options.camera, dllPath);
    if (stored != kExitSuccess) {
      VqUnloadDriver(&driver);
      return stored;
    }
  }
  InstallConsoleStop();
  const int code = options.version ? PrintVersion(driver, narrowPath)
                   : options.config  ? RunConfig(driver, dllPath)
                                     : RunGrab(driver, narrowPath, options, ReadDriverLogging(Utf8Of(dllPath)));
  std::fflush(stdout);
  VqUnloadDriver(&driver);
  ConsoleStopDone();
  return code;
}
