// The settings file: the camera file and the logging flag, kept in an INI file beside the DLL
// and named after it (C:\APPS\DRIVERS\VORQUILL.ini for c:\apps\drivers\vorquill.dll).
#pragma once

#include <windows.h>

#include <cstddef>

#include "driver/path_limits.h"

constexpr size_t kSettingsPathSize = kPathBytes;  // UTF-8, up to the system's long-path limit
constexpr size_t kCameraFileSize = 256;        // 255 characters and the terminating zero
constexpr size_t kSettingsReadBufferSize = 4000;

// The settings' records. Every function here runs on an export's thread holding the driver lock
// (driver/driver_lock.h): OpenDriver and CloseDriver through the channel's open and close, the
// dialog's set-up and OK. So each field below is written and read under that lock only; no
// other thread (the vendor's callback, the copy workers) touches them.

// Where the settings live; empty until the first BuildSettingsPaths. The file is read and
// written through the wide-character functions, so any folder name serves.
struct SettingsContext {
  // UTF-8: directory path + base name + ".ini" (settings_format.h). Written by
  // BuildSettingsPaths (each open, or the first save or dialog before one), read by every read
  // and write of the file; driver lock.
  char iniPath[kSettingsPathSize] = {};
};

// A key's text in the file as this process last read or wrote it.
struct StoredValue {
  bool present = false;                   // false: the key was missing
  char text[kSettingsReadBufferSize] = {};
};

extern SettingsContext g_settings;

// What the last read of the settings file could not use. A close saves around it, so that a
// value the driver could not read or take stays in the file as the user left it. Reset and
// written by each read (LoadSettings, ReadSettingsOnce), read by SaveSettings; driver lock.
struct SettingsReadState {
  bool done = false;            // the settings were read at least once since the DLL loaded
  // Nonzero: the file exists but could not be read (Windows error). Cleared by
  // AdoptSettingsInMemory, as is the next one: the user's OK writes over both.
  DWORD unreadableError = 0;
  size_t refusedCameraLength = 0;  // nonzero: the stored "Camera File" was this long and refused
  // What the file held, so that a close writes no value another process or the user changed
  // since; a value the user chose in the dialog (chosen) is written over it. Also rewritten by
  // each save that wrote the key.
  StoredValue storedCamera;
  StoredValue storedLogging;
  // The values in memory were accepted in the dialog and not yet saved: set by
  // AdoptSettingsInMemory (the dialog's OK), cleared by the read and the save.
  bool chosen = false;
};

extern SettingsReadState g_settingsRead;

// The camera file handed to the channel; start value "A202k_P48SC.cam". Written by the read and
// by SetCameraFile (the dialog's OK), read by the channel's open, the save and the dialog's
// set-up; driver lock.
extern char g_cameraFile[kCameraFileSize];

// Builds g_settings' INI path from the module's own file name.
void BuildSettingsPaths(HMODULE module);

// Reads `key` as a number; a missing key reads as `defaultValue`, text that is no number as 0.
double ReadSettingNumber(const char* section, const char* key, float defaultValue);
// Reads `key` into the shared 4000-byte read buffer and returns it (valid until the next
// read); a missing key reads as `defaultText`.
const char* ReadSettingText(const char* section, const char* key, const char* defaultText);
// Both return false when the value could not be written (no path yet, or the file refused).
bool WriteSettingText(const char* section, const char* key, const char* text);
bool WriteSettingNumber(const char* section, const char* key, float value);

// Camera file and logging flag from the file; missing keys keep the camera file and turn
// logging on. A file that exists but cannot be read, or a camera file too long for the field,
// gets one log line and is noted in g_settingsRead.
void LoadSettings();
// LoadSettings without the log line, and only when nothing was read since the DLL loaded:
// builds the paths from g_driver.module first when none were built (the dialog before the
// first open).
void ReadSettingsOnce();
// Camera file and logging flag to the file. Builds the paths from g_driver.module first when
// none were built yet. Writes nothing to a file the last read could not read, leaves a
// refused camera file value as it is, and writes no key whose value in the file changed since
// this process read or wrote it, unless the dialog's OK chose the values since. A save that
// fails writes one log line with the Windows error and the path.
void SaveSettings();
// The values in memory are the user's own choice (OK in the dialog): the next save writes them
// whole, over whatever the last read could not use and whatever the file holds now.
void AdoptSettingsInMemory();
// Logs `text` as a line of its own, then makes it the camera file. A text longer than 255
// characters is refused and the camera file keeps its value; returns whether it was taken.
bool SetCameraFile(const char* text);
