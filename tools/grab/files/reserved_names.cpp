#include "files/reserved_names.h"

#include <cctype>
#include <cstdio>

namespace {

bool IsDeviceName(std::string_view part) {
  // The name up to its first dot, without trailing spaces: "nul.png", "COM1 .bmp".
  std::string stem(part.substr(0, part.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "NUL" || stem == "CON" || stem == "PRN" || stem == "AUX") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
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
