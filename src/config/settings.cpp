#include "config/settings.h"

#include <cstring>

#include "config/settings_format.h"
#include "driver/driver_state.h"
#include "log/log.h"

SettingsContext g_settings;
char g_cameraFile[kCameraFileSize] = "A202k_P48SC.cam";

namespace {

// Every value read from the file lands here; a text read hands it back.
char g_readBuffer[kSettingsReadBufferSize];

bool HavePath() { return g_settings.iniPath[0] != '\0'; }

}  // namespace

void BuildSettingsPaths(HMODULE module) {
  char modulePath[kSettingsPathSize] = {};
  GetModuleFileNameA(module, modulePath, sizeof modulePath);
  modulePath[sizeof modulePath - 1] = '\0';  // older systems leave a cut name unterminated
  SettingsPaths paths;
  MakeSettingsPaths(modulePath, &paths);
  g_settings.module = module;
  std::memcpy(g_settings.iniPath, paths.iniPath, sizeof paths.iniPath);
  std::memcpy(g_settings.directoryPath, paths.directoryPath, sizeof paths.directoryPath);
  std::memcpy(g_settings.baseName, paths.baseName, sizeof paths.baseName);
}

const char* ReadSettingText(const char* section, const char* key, const char* defaultText) {
  if (!HavePath()) {
    // Without a path the profile functions would fall back to a file in the Windows folder.
    strncpy(g_readBuffer, defaultText, sizeof g_readBuffer - 1);
    g_readBuffer[sizeof g_readBuffer - 1] = '\0';
    return g_readBuffer;
  }
  GetPrivateProfileStringA(section, key, defaultText, g_readBuffer, sizeof g_readBuffer,
                           g_settings.iniPath);
  return g_readBuffer;
}

double ReadSettingNumber(const char* section, const char* key, float defaultValue) {
  char defaultText[64];
  FormatSettingDefault(defaultText, sizeof defaultText, defaultValue);
  return ParseSettingNumber(ReadSettingText(section, key, defaultText));
}

bool WriteSettingText(const char* section, const char* key, const char* text) {
  if (!HavePath()) return false;
  return WritePrivateProfileStringA(section, key, text, g_settings.iniPath) != FALSE;
}

bool WriteSettingNumber(const char* section, const char* key, float value) {
  char text[64];
  FormatSettingNumber(text, sizeof text, value);
  return WriteSettingText(section, key, text);
}

void LoadSettings() {
  const char* cameraFile = ReadSettingText("Settings", "Camera File", g_cameraFile);
  // A value that would not fit the field is refused; the camera file keeps its value.
  if (strlen(cameraFile) < kCameraFileSize) std::memcpy(g_cameraFile, cameraFile, strlen(cameraFile) + 1);
  SetLoggingFlag(SettingNumberToFlag(ReadSettingNumber("Settings", "Logging", 1.0f)));
}

void SaveSettings() {
  if (!HavePath() && g_driver.module != nullptr) BuildSettingsPaths(g_driver.module);
  // A failed write leaves the values in memory as they are.
  WriteSettingText("Settings", "Camera File", g_cameraFile);
  WriteSettingNumber("Settings", "Logging", static_cast<float>(LoggingFlag()));
}

bool SetCameraFile(const char* text) {
  LogLine(text);
  const size_t length = strlen(text);
  if (length >= kCameraFileSize) return false;
  std::memcpy(g_cameraFile, text, length + 1);
  return true;
}
