#include "driver/settings_check.h"

#include <windows.h>

#include "driver/driver_settings.h"
#include "files/system_error.h"

namespace {

std::string Utf8(const std::wstring& text, UINT codePage) {
  const int bytes = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return "";
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, 0, text.c_str(), -1, out.data(), bytes, nullptr, nullptr);
  out.pop_back();
  return out;
}

std::wstring Wide(const std::string& text, UINT codePage) {
  const int units = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 1) return L"";
  std::wstring out(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(codePage, 0, text.c_str(), -1, out.data(), units);
  out.pop_back();
  return out;
}

}  // namespace

std::wstring WidenAnsi(const std::string& path) { return Wide(path, CP_ACP); }
std::string NarrowToAnsi(const std::wstring& path) { return Utf8(path, CP_ACP); }
std::string Utf8Of(const std::wstring& path) { return Utf8(path, CP_UTF8); }
std::wstring WidenUtf8(const std::string& path) { return Wide(path, CP_UTF8); }

std::wstring DriverSettingsPathW(const std::wstring& dllPath) {
  // The rule works on bytes (a to z only), so UTF-8 keeps every other character as it is.
  return Wide(DriverSettingsPath(Utf8(dllPath, CP_UTF8)), CP_UTF8);
}

SettingsFileState ReadSettingsFileState(const std::wstring& iniPath) {
  SettingsFileState state;
  HANDLE file = CreateFileW(iniPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return state;
  state.readable = true;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) state.bytes.append(chunk, got);
  CloseHandle(file);
  return state;
}

std::string SettingsNotSavedReason(const std::wstring& iniPath, const SettingsFileState& before) {
  if (iniPath.empty()) return "the driver's path is too long for a settings file";
  const SettingsFileState after = ReadSettingsFileState(iniPath);
  if (after.readable && (!before.readable || after.bytes != before.bytes)) return "";
  // Unchanged, or still unreadable: the save failed unless the file takes a write now. A file
  // still missing is tried by creating it (and deleting it again at once).
  const bool exists = GetFileAttributesW(iniPath.c_str()) != INVALID_FILE_ATTRIBUTES;
  HANDLE file = CreateFileW(iniPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, exists ? OPEN_EXISTING : CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | (exists ? 0 : FILE_FLAG_DELETE_ON_CLOSE), nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return after.readable ? "" : "the driver wrote no settings file";
  }
  return "cannot write " + NarrowToAnsi(iniPath) + " (" + CodeWithSystemText(GetLastError()) + ")";
}
