// The settings file's pure pieces, free of Windows calls: path building and number texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/path_limits.h"

// UTF-8, up to the system's long-path limit.
struct SettingsPaths {
  char iniPath[kPathBytes];
  char directoryPath[kPathBytes];
  char baseName[kPathBytes];
};

// From a module's full file name (UTF-8): upper-cases a to z (no other byte), splits off the
// drive, directory, base name and extension, drops the extension and joins drive + ":" +
// directory (+ "\" unless it ends in "\" or "/") + base name + ".ini". Returns false, with
// every field empty, when a piece would not fit its kPathBytes. The bytes of other characters
// in UTF-8 are never a separator, a colon or a dot, so they pass through unchanged.
bool MakeSettingsPaths(const char* modulePath, SettingsPaths* paths);

// The profile default for a number: `value` right-aligned in 20 with five decimals.
void FormatSettingDefault(char* buffer, size_t size, float value);
// The text a number is written as: "%f".
void FormatSettingNumber(char* buffer, size_t size, float value);
// Standard text-to-number: leading white space skipped, stops at the first character that
// does not fit, 0 when nothing fits.
double ParseSettingNumber(const char* text);
// Truncates toward zero. Values beyond the 32-bit range stop at its ends; NaN reads as 0.
int32_t SettingNumberToFlag(double value);
