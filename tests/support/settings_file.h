// The driver's settings file as the tests lay it out before a run.
#pragma once

#include <string>

// "[Settings]" with "Camera File=`camera`" and "Logging=`logging`", each line ended by CR LF, as
// the driver itself writes the file.
std::string SettingsFileText(const std::string& camera, const std::string& logging);

// Writes that text to `path` (the file beside the DLL, VORQUILL.ini in the tests' folders); false
// when it could not be written.
bool WriteSettingsFile(const std::string& path, const std::string& camera, const std::string& logging);
