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

// What one read of the file found under each key: both keys of a snapshot come from the same
// contents of the file, so a value and the copy kept of it can never come from two versions.
struct SettingsSnapshot {
  StoredValue camera;
  StoredValue logging;
};

// `wide` as single-byte text of the system's code page into `value`, cut to fit as the profile
// functions cut a value.
void StoreWide(const wchar_t* wide, StoredValue* value) {
  value->present = true;
  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, value->text, sizeof value->text,
                                        nullptr, nullptr);
  if (bytes == 0) {
    // Longer than the field: converted whole, then cut.
    const int whole = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    char* text = static_cast<char*>(whole > 0 ? std::malloc(static_cast<size_t>(whole)) : nullptr);
    value->text[0] = '\0';
    if (text == nullptr) return;
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, whole, nullptr, nullptr);
    std::memcpy(value->text, text, sizeof value->text - 1);
    value->text[sizeof value->text - 1] = '\0';
    std::free(text);
  }
}

// Blank characters the profile format trims around section names, keys and values.
bool Blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r'; }

// The file's text as UTF-16: with a byte-order mark as it says, otherwise in the system's code
// page, as the profile functions read it. Null when there is nothing or no memory.
wchar_t* FileTextWide(const char* bytes, DWORD size) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    const DWORD units = (size - 2) / 2;
    auto* text = static_cast<wchar_t*>(std::malloc((units + 1) * sizeof(wchar_t)));
    if (text == nullptr) return nullptr;
    std::memcpy(text, bytes + 2, units * sizeof(wchar_t));
    text[units] = L'\0';
    return text;
  }
  UINT codePage = CP_ACP;
  if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    codePage = CP_UTF8;
    bytes += 3;
    size -= 3;
  }
  const int units = size == 0 ? 0 : MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), nullptr, 0);
  auto* text = static_cast<wchar_t*>(std::malloc((static_cast<size_t>(units) + 1) * sizeof(wchar_t)));
  if (text == nullptr) return nullptr;
  if (units > 0) MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), text, units);
  text[units] = L'\0';
  return text;
}

// One read of the whole file through `file`, and its section "Settings" parsed as the profile
// functions parse it: names and keys in any case, blanks around them trimmed, the first section
// and the first of a repeated key counting, and a value in matching quotes losing them. The
// system's own profile reads cannot serve here: they keep a parsed copy for as long as the
// file's time stamp stays the same, and a rewrite by another program often keeps it.
// Returns the bytes read: 0 for an empty file.
DWORD ReadSnapshotOnce(HANDLE file, SettingsSnapshot* snapshot) {
  *snapshot = {};
  LARGE_INTEGER size{};
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !GetFileSizeEx(file, &size) || size.QuadPart > (1 << 24)) {
    return 0;
  }
  const auto bytes = static_cast<DWORD>(size.QuadPart);
  char* raw = static_cast<char*>(std::malloc(bytes + 1));
  DWORD read = 0;
  if (raw == nullptr || !ReadFile(file, raw, bytes, &read, nullptr)) {
    std::free(raw);
    return 0;
  }
  wchar_t* text = FileTextWide(raw, read);
  std::free(raw);
  if (text == nullptr) return read;
  bool inSettings = false, settingsSeen = false;
  for (wchar_t* line = text; *line != L'\0';) {
    wchar_t* end = wcschr(line, L'\n');
    wchar_t* const next = end != nullptr ? end + 1 : line + wcslen(line);
    if (end == nullptr) end = line + wcslen(line);
    while (line < end && Blank(*line)) ++line;
    while (end > line && Blank(end[-1])) --end;
    *end = L'\0';
    if (*line == L'[') {
      wchar_t* close = wcschr(line, L']');
      if (close != nullptr) {
        wchar_t* name = line + 1;
        while (name < close && Blank(*name)) ++name;
        while (close > name && Blank(close[-1])) --close;
        *close = L'\0';
        inSettings = !settingsSeen && _wcsicmp(name, L"Settings") == 0;
        settingsSeen = settingsSeen || inSettings;
      }
    } else if (inSettings && *line != L';') {
      if (wchar_t* equals = wcschr(line, L'=')) {
        wchar_t* keyEnd = equals;
        while (keyEnd > line && Blank(keyEnd[-1])) --keyEnd;
        *keyEnd = L'\0';
        wchar_t* value = equals + 1;
        while (Blank(*value)) ++value;
        const size_t valueLength = wcslen(value);
        if (valueLength >= 2 && (value[0] == L'"' || value[0] == L'\'') &&
            value[valueLength - 1] == value[0]) {
          value[valueLength - 1] = L'\0';
          ++value;
        }
        StoredValue* target = _wcsicmp(line, L"Camera File") == 0 ? &snapshot->camera
                              : _wcsicmp(line, L"Logging") == 0   ? &snapshot->logging
                                                                  : nullptr;
        if (target != nullptr && !target->present) StoreWide(value, target);
      }
    }
    line = next;
  }
  std::free(text);
  return read;
}

// A snapshot of the file. Another program rewriting the file empties it first, so a read in
// between finds a file that exists and lacks a key: it is read again, after pauses that double
// (so that a writer rewriting at a steady pace cannot keep in step with them), before a key
// counts as missing: up to 63 ms (120 ms in all) for a file with text, up to 511 ms (about
// 1 s in all) for an empty one, which a writer descheduled in the middle of its rewrite leaves
// empty for longer. A file that does not exist is not read.
void ReadSnapshot(HANDLE file, SettingsSnapshot* snapshot) {
  *snapshot = {};
  if (file == INVALID_HANDLE_VALUE) return;
  for (DWORD pause = 1;; pause = 2 * pause + 1) {
    const DWORD bytes = ReadSnapshotOnce(file, snapshot);
    if (snapshot->camera.present && snapshot->logging.present) return;
    if (pause > (bytes == 0 ? 511u : 63u)) return;
    Sleep(pause);
  }
}

bool SameValue(const StoredValue& a, const StoredValue& b) {
  return a.present == b.present && std::strcmp(a.text, b.text) == 0;
}

// LoadSettings' reads, noting in g_settingsRead what could not be used and what the file held.
void ReadStoredSettings() {
  g_settingsRead = {};
  g_settingsRead.done = true;
  HANDLE held = HoldForReading(&g_settingsRead.unreadableError);
  static SettingsSnapshot snapshot;  // static: two 4000-byte texts; under the driver lock
  ReadSnapshot(held, &snapshot);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  // A missing key keeps the camera file; a value that would not fit the field is refused, and
  // the camera file keeps its value then too.
  if (snapshot.camera.present) {
    const size_t length = strlen(snapshot.camera.text);
    if (length < kCameraFileSize) {
      std::memcpy(g_cameraFile, snapshot.camera.text, length + 1);
    } else {
      g_settingsRead.refusedCameraLength = length;
    }
  }
  // A missing key turns logging on, as the profile default "1.00000" reads.
  char missingLogging[64];
  FormatSettingDefault(missingLogging, sizeof missingLogging, 1.0f);
  SetLoggingFlag(SettingNumberToFlag(
      ParseSettingNumber(snapshot.logging.present ? snapshot.logging.text : missingLogging)));
  g_settingsRead.storedCamera = snapshot.camera;
  g_settingsRead.storedLogging = snapshot.logging;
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
    static SettingsSnapshot now;  // static: two 4000-byte texts; under the driver lock
    ReadSnapshot(held, &now);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    writeCamera = writeCamera && SameValue(now.camera, g_settingsRead.storedCamera);
    writeLogging = SameValue(now.logging, g_settingsRead.storedLogging);
  }
  if (error == 0 && writeCamera)
    WriteStored("Camera File", g_cameraFile, &g_settingsRead.storedCamera, &error);
  if (error == 0 && writeLogging) WriteStored("Logging", logging, &g_settingsRead.storedLogging, &error);
  if (error == 0) {
    g_settingsRead.chosen = false;
  } else {
    // The values stay in use until the next open reads the file again; each save until then
    // tries once more. Say so, with the reason.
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
