#include "driver/driver_settings.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

std::string DriverSettingsPath(const std::string& dllPath) {
  std::string path = dllPath;
  // Only a to z: the driver leaves every other byte as it is.
  for (char& c : path) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return path + ".ini";
}

bool LoggingValueIsOn(const std::string& value) {
  return static_cast<long long>(std::strtod(value.c_str(), nullptr)) != 0;
}

DriverLogging ReadDriverLogging(const std::string& dllPath) {
  DriverLogging logging;
  logging.settingsPath = DriverSettingsPath(dllPath);
#ifdef _WIN32
  // The driver reads through the wide profile calls too; its default for a missing key, as it
  // passes it: 1.0 in "%20.5f".
  wchar_t path[32768] = {};
  if (MultiByteToWideChar(CP_UTF8, 0, logging.settingsPath.c_str(), -1, path, 32768) == 0) return logging;
  wchar_t value[4000] = {};
  GetPrivateProfileStringW(L"Settings", L"Logging", L"             1.00000", value, 4000, path);
  char narrow[4000] = {};
  WideCharToMultiByte(CP_ACP, 0, value, -1, narrow, sizeof narrow, nullptr, nullptr);
  logging.value = narrow;
  logging.on = LoggingValueIsOn(logging.value);
#endif
  return logging;
}
