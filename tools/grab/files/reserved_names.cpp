#include "files/reserved_names.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The longest name of one file or folder Windows (and most other systems) can store.
constexpr size_t kLongestName = 255;

bool IsDeviceName(std::string_view part) {
  // The name up to its first dot, without trailing spaces: "nul.png", "COM1 .bmp".
  std::string stem(part.substr(0, part.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "NUL" || stem == "CON" || stem == "PRN" || stem == "AUX") return true;
  // The console's own devices.
  if (stem == "CONIN$" || stem == "CONOUT$" || stem == "CLOCK$") return true;
  if (stem.size() < 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)) return false;
  const std::string_view digit = std::string_view(stem).substr(3);
  if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') return true;
  // Windows keeps the superscript digits too: one byte in the ANSI code page, two in UTF-8.
  auto superscript = [](unsigned char c) { return c == 0xB9 || c == 0xB2 || c == 0xB3; };
  if (digit.size() == 1) return superscript(static_cast<unsigned char>(digit[0]));
  return digit.size() == 2 && static_cast<unsigned char>(digit[0]) == 0xC2 &&
         superscript(static_cast<unsigned char>(digit[1]));
}

}  // namespace

bool CheckFileName(std::string_view path, std::string* error) {
  const bool drive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  if (path.find(':', drive ? 2 : 0) != std::string_view::npos) {
    *error = "a \":\" only belongs after a drive letter (C:\\shots); Windows reads any other as a stream";
    return false;
  }
  for (size_t at = drive ? 2 : 0; at <= path.size();) {
    size_t end = path.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    if (part.size() > kLongestName) {
      char text[160];
      std::snprintf(text, sizeof text, "\"%.24s...\" is %zu characters long; Windows takes at most %zu in one name",
                    part.data(), part.size(), kLongestName);
      *error = text;
      return false;
    }
    if (IsDeviceName(part)) {
      // Through snprintf: GCC 12 warns of a false overlap in the string concatenation.
      char text[128];
      std::snprintf(text, sizeof text, "\"%.*s\" is the name of a device on Windows, not of a file; choose another name",
                    static_cast<int>(part.size()), part.data());
      *error = text;
      return false;
    }
    at = end + 1;
  }
  return true;
}
