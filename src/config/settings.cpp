#include "config/settings.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "config/settings_format.h"
#include "driver/driver_state.h"
#include "driver/module_file.h"
#include "log/log.h"

SettingsContext g_settings;
SettingsReadState g_settingsRead;
char g_cameraFile[kCameraFileSize] = "A202k_P48SC.cam";

namespace {

// Every value read from the file lands here; a text read hands it back. Driver lock, as every
// read is made under it.
char g_readBuffer[kSettingsReadBufferSize];
wchar_t g_wideReadBuffer[kSettingsReadBufferSize];

// The profile default that tells a missing key from any value a file can hold on one line.
constexpr char kMissing[] = "\x01\x02missing";

bool HavePath() { return g_settings.iniPath[0] != '\0'; }

// A text of the system's code page (section, key, value) or the INI path (UTF-8) in UTF-16,
// from the heap for the length of one profile call.
class Wide {
 public:
  static Wide Ansi(const char* text) { return Wide(text, CP_ACP); }
  static Wide Path() { return Wide(g_settings.iniPath, CP_UTF8); }
  // The path for the profile functions, which take no more than MAX_PATH on some systems (Wine
  // among them): a longer one is given with its folder's short name where it has one.
  static Wide ProfilePath() {
    Wide path = Path();
    if (path.text_ != nullptr && wcslen(path.text_) >= MAX_PATH) path.Shorten();
    return path;
  }
  ~Wide() { std::free(text_); }
  Wide(const Wide&) = delete;
  Wide& operator=(const Wide&) = delete;
  Wide(Wide&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
  const wchar_t* get() const { return text_; }

 private:
  Wide(const char* text, UINT codePage) {
    const int units = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (units <= 0) return;
    text_ = static_cast<wchar_t*>(std::malloc(static_cast<size_t>(units) * sizeof(wchar_t)));
    if (text_ != nullptr) MultiByteToWideChar(codePage, 0, text, -1, text_, units);
  }
  void Shorten() {
    wchar_t* name = wcsrchr(text_, L'\\');
    if (name == nullptr) return;
    *name = L'\0';
    wchar_t shortFolder[MAX_PATH];
    const DWORD length = GetShortPathNameW(text_, shortFolder, MAX_PATH);
    *name = L'\\';
    if (length == 0 || length + wcslen(name) >= MAX_PATH) return;
    wcscat(shortFolder, name);
    wcscpy(text_, shortFolder);  // shorter than what it replaces
  }

  wchar_t* text_ = nullptr;
};

// The profile functions read a file they cannot open (another program holds it without
// sharing) as a missing one. Opening it first tells the two apart, and holding it open, shared
// as they share it, keeps it readable until they have read it.
HANDLE HoldForReading(DWORD* error) {
  *error = 0;
  if (!HavePath()) return INVALID_HANDLE_VALUE;
  const Wide path = Wide::Path();
  if (path.get() == nullptr) return INVALID_HANDLE_VALUE;
  HANDLE file = CreateFileW(path.get(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    if (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND) *error = failure;
  }
  return file;
}

// The key's text as the file holds it now.
void ReadStoredValue(const char* key, StoredValue* value) {
  const char* text = ReadSettingText("Settings", key, kMissing);
  value->present = std::strcmp(text, kMissing) != 0;
  std::strcpy(value->text, value->present ? text : "");
}

bool SameValue(const StoredValue& a, const StoredValue& b) {
  return a.present == b.present && std::strcmp(a.text, b.text) == 0;
}

// LoadSettings' reads, noting in g_settingsRead what could not be used and what the file held.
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
  ReadStoredValue("Camera File", &g_settingsRead.storedCamera);
  ReadStoredValue("Logging", &g_settingsRead.storedLogging);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
}

// 0, or the Windows error of a write that failed.
DWORD WriteValue(const char* section, const char* key, const char* text) {
  if (!HavePath()) return ERROR_PATH_NOT_FOUND;
  const Wide path = Wide::ProfilePath(), wideSection = Wide::Ansi(section), wideKey = Wide::Ansi(key),
             wideText = Wide::Ansi(text);
  if (path.get() == nullptr || wideSection.get() == nullptr || wideKey.get() == nullptr ||
      wideText.get() == nullptr)
    return ERROR_NOT_ENOUGH_MEMORY;
  SetLastError(0);
  if (WritePrivateProfileStringW(wideSection.get(), wideKey.get(), wideText.get(), path.get()))
    return 0;
  const DWORD error = GetLastError();
  return error != 0 ? error : ERROR_WRITE_FAULT;
}

// Writes `text` under `key` and, once written, notes it as what the file holds. Keeps the first
// failure in `*error`.
void WriteStored(const char* key, const char* text, StoredValue* stored, DWORD* error) {
  const DWORD failure = WriteValue("Settings", key, text);
  if (failure == 0) {
    stored->present = true;
    std::strncpy(stored->text, text, sizeof stored->text - 1);
    stored->text[sizeof stored->text - 1] = '\0';
  } else if (*error == 0) {
    *error = failure;
  }
}

}  // namespace

void BuildSettingsPaths(HMODULE module) {
  // Static: the module path and the record's three paths are long. BuildSettingsPaths runs
  // under the driver lock.
  static char modulePath[kPathBytes];
  static SettingsPaths paths;
  g_settings.iniPath[0] = '\0';
  const ModuleFile file(module);
  if (file.path() == nullptr || !WideToUtf8(file.path(), modulePath, sizeof modulePath)) return;
  if (!MakeSettingsPaths(modulePath, &paths)) return;
  static_assert(sizeof g_settings.iniPath == sizeof paths.iniPath);
  std::memcpy(g_settings.iniPath, paths.iniPath, sizeof paths.iniPath);
}

const char* ReadSettingText(const char* section, const char* key, const char* defaultText) {
  const auto useDefault = [defaultText] {
    strncpy(g_readBuffer, defaultText, sizeof g_readBuffer - 1);
    g_readBuffer[sizeof g_readBuffer - 1] = '\0';
    return g_readBuffer;
  };
  // Without a path the profile functions would fall back to a file in the Windows folder.
  if (!HavePath()) return useDefault();
  const Wide path = Wide::ProfilePath(), wideSection = Wide::Ansi(section), wideKey = Wide::Ansi(key),
             wideDefault = Wide::Ansi(defaultText);
  if (path.get() == nullptr || wideSection.get() == nullptr || wideKey.get() == nullptr ||
      wideDefault.get() == nullptr)
    return useDefault();
  GetPrivateProfileStringW(wideSection.get(), wideKey.get(), wideDefault.get(), g_wideReadBuffer,
                           kSettingsReadBufferSize, path.get());
  // The values are single-byte text of the system's code page, as the file holds them; a value
  // that takes more bytes than the buffer holds is cut, as the profile functions cut it.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, g_wideReadBuffer, -1, nullptr, 0, nullptr, nullptr);
  if (bytes > 0 && static_cast<size_t>(bytes) <= sizeof g_readBuffer) {
    WideCharToMultiByte(CP_ACP, 0, g_wideReadBuffer, -1, g_readBuffer, sizeof g_readBuffer, nullptr, nullptr);
  } else if (char* whole = static_cast<char*>(bytes > 0 ? std::malloc(static_cast<size_t>(bytes)) : nullptr)) {
    WideCharToMultiByte(CP_ACP, 0, g_wideReadBuffer, -1, whole, bytes, nullptr, nullptr);
    std::memcpy(g_readBuffer, whole, sizeof g_readBuffer - 1);
    g_readBuffer[sizeof g_readBuffer - 1] = '\0';
    std::free(whole);
  } else {
    g_readBuffer[0] = '\0';
  }
  return g_readBuffer;
}

double ReadSettingNumber(const char* section, const char* key, float defaultValue) {
  char defaultText[64];
  FormatSettingDefault(defaultText, sizeof defaultText, defaultValue);
  return ParseSettingNumber(ReadSettingText(section, key, defaultText));
}

bool WriteSettingText(const char* section, const char* key, const char* text) {
  return WriteValue(section, key, text) == 0;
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
  if (g_settingsRead.unreadableError != 0 || !HavePath()) return;
  char logging[64];
  FormatSettingNumber(logging, sizeof logging, static_cast<float>(LoggingFlag()));
  DWORD error = 0;
  bool writeCamera = g_settingsRead.refusedCameraLength == 0;
  bool writeLogging = true;
  if (!g_settingsRead.chosen) {
    // A close keeps what another process or the user wrote since this process read the file.
    HANDLE held = HoldForReading(&error);
    StoredValue now;
    ReadStoredValue("Camera File", &now);
    writeCamera = writeCamera && SameValue(now, g_settingsRead.storedCamera);
    ReadStoredValue("Logging", &now);
    writeLogging = SameValue(now, g_settingsRead.storedLogging);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  }
  if (error == 0 && writeCamera)
    WriteStored("Camera File", g_cameraFile, &g_settingsRead.storedCamera, &error);
  if (error == 0 && writeLogging) WriteStored("Logging", logging, &g_settingsRead.storedLogging, &error);
  if (error == 0) {
    g_settingsRead.chosen = false;
  } else {
    // The values stay in force for this process only: say so once, with the reason.
    LogMessage("Settings Not Saved  %i  %s", static_cast<int32_t>(error), g_settings.iniPath);
  }
}

void AdoptSettingsInMemory() {
  g_settingsRead.unreadableError = 0;
  g_settingsRead.refusedCameraLength = 0;
  g_settingsRead.chosen = true;
}

bool SetCameraFile(const char* text) {
  LogLine(text);
  const size_t length = strlen(text);
  if (length >= kCameraFileSize) return false;
  std::memcpy(g_cameraFile, text, length + 1);
  return true;
}
