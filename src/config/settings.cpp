#include "config/settings.h"

#include <cstring>

#include "config/settings_format.h"
#include "driver/driver_state.h"
#include "log/log.h"

SettingsContext g_settings;
SettingsReadState g_settingsRead;
char g_cameraFile[kCameraFileSize] = "A202k_P48SC.cam";

namespace {

// Every value read from the file lands here; a text read hands it back.
char g_readBuffer[kSettingsReadBufferSize];

bool HavePath() { return g_settings.iniPath[0] != '\0'; }

// The profile functions read a file they cannot open (another program holds it without
// sharing) as a missing one. Opening it first tells the two apart, and holding it open, shared
// as they share it, keeps it readable until they have read it.
HANDLE HoldForReading(DWORD* error) {
  *error = 0;
  if (!HavePath()) return INVALID_HANDLE_VALUE;
  HANDLE file = CreateFileA(g_settings.iniPath, GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    if (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND) *error = failure;
  }
  return file;
}

// LoadSettings' reads, noting in g_settingsRead what could not be used.
void ReadStoredSettings() {
  g_settingsRead = {};
  g_settingsRead.done = true;
  HANDLE held = HoldForReading(&g_settingsRead.unreadableError);
  const char* cameraFile = ReadSettingText("Settings", "Camera File", g_cameraFile);
  // A value that would not fit the field is refused; the camera file keeps its value.
  const size_t length = strlen(cameraFile);
  if (length < kCameraFileSize) {
    std::memcpy(g_cameraFile, cameraFile, length + 1);
  } else {
    g_settingsRead.refusedCameraLength = length;
  }
  SetLoggingFlag(SettingNumberToFlag(ReadSettingNumber("Settings", "Logging", 1.0f)));
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
}

}  // namespace

void BuildSettingsPaths(HMODULE module) {
  char modulePath[kSettingsPathSize] = {};
  GetModuleFileNameA(module, modulePath, sizeof modulePath);
  modulePath[sizeof modulePath - 1] = '\0';  // older systems leave a cut name unterminated
  SettingsPaths paths;
  MakeSettingsPaths(modulePath, &paths);
  static_assert(sizeof g_settings.iniPath == sizeof paths.iniPath);
  std::memcpy(g_settings.iniPath, paths.iniPath, sizeof paths.iniPath);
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
  ReadStoredSettings();
  // Says why the driver runs on other values than the file holds, which stay there untouched.
  if (g_settingsRead.unreadableError != 0) {
    LogMessage("Settings Not Read  %i  %s", static_cast<int32_t>(g_settingsRead.unreadableError),
               g_settings.iniPath);
  } else if (g_settingsRead.refusedCameraLength != 0) {
    LogMessage("Camera File Too Long  %s", ReadSettingText("Settings", "Camera File", ""));
  }
}

void ReadSettingsOnce() {
  if (g_settingsRead.done) return;
  if (!HavePath() && g_driver.module != nullptr) BuildSettingsPaths(g_driver.module);
  ReadStoredSettings();
}

void SaveSettings() {
  if (!HavePath() && g_driver.module != nullptr) BuildSettingsPaths(g_driver.module);
  // Values the last read could not use were never the user's to lose: nothing of a file that
  // could not be read is written, and a refused camera file stays as written.
  if (g_settingsRead.unreadableError != 0) return;
  // A failed write leaves the values in memory as they are.
  if (g_settingsRead.refusedCameraLength == 0)
    WriteSettingText("Settings", "Camera File", g_cameraFile);
  WriteSettingNumber("Settings", "Logging", static_cast<float>(LoggingFlag()));
}

void AdoptSettingsInMemory() {
  g_settingsRead.unreadableError = 0;
  g_settingsRead.refusedCameraLength = 0;
}

bool SetCameraFile(const char* text) {
  LogLine(text);
  const size_t length = strlen(text);
  if (length >= kCameraFileSize) return false;
  std::memcpy(g_cameraFile, text, length + 1);
  return true;
}
