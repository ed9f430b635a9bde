#include "config/settings_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// Appends `piece` to `buffer` (holding `*used` bytes); false when the result and its zero
// would not fit in `size`.
bool Append(char* buffer, size_t size, size_t* used, std::string_view piece) {
  if (*used + piece.size() + 1 > size) return false;
  if (!piece.empty()) std::memcpy(buffer + *used, piece.data(), piece.size());
  *used += piece.size();
  buffer[*used] = '\0';
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// a to z become A to Z; no other byte changes.
void UpperCase(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
}

}  // namespace

bool MakeSettingsPaths(const char* modulePath, SettingsPaths* paths) {
  // Built in place: the record is too large for a copy on the stack.
  SettingsPaths& built = *paths;
  built.iniPath[0] = built.directoryPath[0] = built.baseName[0] = '\0';
  const size_t length = strnlen(modulePath, kPathBytes);
  if (length >= kPathBytes) return false;
  // Split as written and upper-cased afterwards: separators, the colon and the dot are no
  // letters, so the pieces are the same. (No std::string here: its error path brings the
  // exception runtime into the DLL, and with it a thread-local slot at every load.)
  std::string_view rest(modulePath, length);
  std::string_view drive;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  std::string_view directory;
  const size_t lastSeparator = rest.find_last_of("\\/");
  if (lastSeparator != std::string_view::npos) {
    directory = rest.substr(0, lastSeparator + 1);
    rest.remove_prefix(lastSeparator + 1);
  }
  std::string_view base = rest;
  const size_t dot = base.find_last_of('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);

  size_t used = 0;
  bool fits = Append(built.directoryPath, sizeof built.directoryPath, &used, drive) &&
              Append(built.directoryPath, sizeof built.directoryPath, &used, directory);
  if (fits && (directory.empty() || !IsSeparator(directory.back())))
    fits = Append(built.directoryPath, sizeof built.directoryPath, &used, "\\");
  size_t baseUsed = 0;
  fits = fits && Append(built.baseName, sizeof built.baseName, &baseUsed, base);
  size_t iniUsed = 0;
  fits = fits &&
         Append(built.iniPath, sizeof built.iniPath, &iniUsed, built.directoryPath) &&
         Append(built.iniPath, sizeof built.iniPath, &iniUsed, built.baseName) &&
         Append(built.iniPath, sizeof built.iniPath, &iniUsed, ".ini");
  if (!fits) {
    built.iniPath[0] = built.directoryPath[0] = built.baseName[0] = '\0';
    return false;
  }
  // Everything but the ".ini" just appended.
  UpperCase(built.directoryPath, used);
  UpperCase(built.baseName, baseUsed);
  UpperCase(built.iniPath, iniUsed - 4);
  return true;
}

void FormatSettingDefault(char* buffer, size_t size, float value) {
  std::snprintf(buffer, size, "%20.5f", static_cast<double>(value));
}

void FormatSettingNumber(char* buffer, size_t size, float value) {
  std::snprintf(buffer, size, "%f", static_cast<double>(value));
}

double ParseSettingNumber(const char* text) { return std::strtod(text, nullptr); }

int32_t SettingNumberToFlag(double value) {
  // A plain cast of NaN or of a value outside the range is undefined; "1e10" or "nan" in a
  // hand-edited file must not decide the flag by accident.
  if (value != value) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}
