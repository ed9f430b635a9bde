/*
 * Builds the settings text in memory and writes it in binary, so its CR LF ends reach the disk
 * unchanged.
 */
#include "settings_file.h"

#include "temp_folder.h"

std::string SettingsFileText(const std::string& camera, const std::string& logging) {
  return "[Settings]\r\nCamera File=" + camera + "\r\nLogging=" + logging + "\r\n";
}

bool WriteSettingsFile(const std::string& path, const std::string& camera, const std::string& logging) {
  return WriteWholeFile(path, SettingsFileText(camera, logging));
}
