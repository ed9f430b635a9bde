// Whether the board took the camera file the driver gave it at its open. An open succeeds on
// the board's previous camera when the board refuses the file, and only the driver's log says
// so; without that log this program looks for the file itself, where the board looks, and
// compares the geometry the file states with the frame the driver reports.
#pragma once

#include <cstdint>
#include <string>

struct CameraConfirmRequest {
  const std::string* log = nullptr;  // the open's log; null: none to read
  std::string noLogReason;           // why there is none: "logging is off", ...
  bool allowRefused = false;         // --allow-refused: a refusal is a warning, the run goes on
  std::wstring settingsPath;         // the driver's settings file, which names the camera file
  int32_t width = 0;                 // the frame the driver reports
  int32_t height = 0;
  int32_t bitDepth = 0;
};

struct CameraConfirmation {
  bool goOn = true;        // false: the board refused the camera file, and nothing is to be grabbed
  std::string summary;     // the summary's line when the camera file could not be confirmed, else ""
};

// Prints on stderr what was found (a refusal, a missing file) and says what to do.
CameraConfirmation ConfirmCamera(const CameraConfirmRequest& request);
