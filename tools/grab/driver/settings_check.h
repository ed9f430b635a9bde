// After OK in the driver's dialog: does the settings file beside the driver hold the choice?
// The driver keeps a choice it could not save only until its process ends, and this program
// ends right after the dialog, so it reads the file back and says so.
#pragma once

#include <string>

// The settings file the driver at `dllPath` keeps beside itself (DriverSettingsPath's rule).
std::wstring DriverSettingsPathW(const std::wstring& dllPath);

// The file's bytes, or that it could not be read.
struct SettingsFileState {
  bool readable = false;
  std::string bytes;
};
SettingsFileState ReadSettingsFileState(const std::wstring& iniPath);

// Empty when the file holds the choice: it changed during the dialog, or it is unchanged and
// may be written (OK with the values it held). Otherwise why it was not saved, in words.
std::string SettingsNotSavedReason(const std::wstring& iniPath, const SettingsFileState& before);

// `path` in UTF-16 from the system's code page, and back for printing.
std::wstring WidenAnsi(const std::string& path);
std::string NarrowToAnsi(const std::wstring& path);
std::string Utf8Of(const std::wstring& path);
std::wstring WidenUtf8(const std::string& path);
