// The driver's settings as the driver itself reads them at every open: the INI file beside the
// DLL, named after it in upper case (C:\APPS\VORQUILL.ini for c:\apps\vorquill.dll), and its
// "Logging" number, truncated toward zero; a missing file or key means logging is on.
#pragma once

#include <string>

// The settings file of the driver at `dllPath` (a full path).
std::string DriverSettingsPath(const std::string& dllPath);

// Whether a "Logging" value turns logging on: the number at the text's start, truncated
// toward zero, is not 0 ("1.000000", "2.5": on; "0.9", "off": off).
bool LoggingValueIsOn(const std::string& value);

struct DriverLogging {
  bool on = true;
  std::string settingsPath;
  std::string value;  // as read, the driver's default when the key (or the file) is missing
};

// Reads the settings file of the driver at `dllPath`, given in UTF-8 so that any folder name
// reaches the file (Windows only; elsewhere: on, nothing read).
DriverLogging ReadDriverLogging(const std::string& dllPath);
