/*
 * Turns the text of a camera file into a CameraConfig, line by line: the comment is cut off, both
 * sides of the first '=' are trimmed, and the key picks the check for its value. Values collect in
 * a local copy, and flags remember which required keys were read. The required keys are judged
 * only after the last line, because Pictures may stand below the sizes it makes optional.
 */
#include "camera_file.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool ParseInteger(std::string_view text, int32_t low, int32_t high, int32_t* out) {
  const std::string s(text);
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // Text left after the digits ("640px") and a number beyond long long, which sets errno, are both
  // refused; *out is then untouched.
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool ParseRate(std::string_view text, double* out) {
  const std::string s(text);
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // Written as !(v > 0.0) so that a NaN, which strtod accepts, is refused; infinity fails the
  // upper bound.
  if (*end != '\0' || !(v > 0.0) || v > 100000.0) return false;
  *out = v;
  return true;
}

}  // namespace

bool ParseCameraText(std::string_view text, CameraConfig* camera) {
  CameraConfig parsed;
  bool width = false, height = false, depth = false;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // The last line may lack its newline; an empty rest then ends the loop.
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    line = Trim(line.substr(0, line.find(';')));
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    bool ok;
    if (SameKey(key, "Width")) {
      // The flag records that the key was read; a repeated key overwrites the earlier value.
      ok = width = ParseInteger(value, 1, 16384, &parsed.width);
    } else if (SameKey(key, "Height")) {
      ok = height = ParseInteger(value, 1, 16384, &parsed.height);
    } else if (SameKey(key, "BytesPerPixel")) {
      ok = depth = ParseInteger(value, 1, 4, &parsed.bytesPerPixel);
    } else if (SameKey(key, "FrameRate")) {
      ok = ParseRate(value, &parsed.frameRate);
    } else if (SameKey(key, "Pattern")) {
      ok = SameKey(value, "Bars");
    } else if (SameKey(key, "Pictures")) {
      parsed.pictures = std::string(value);
      ok = !value.empty();
    } else if (SameKey(key, "FrameCode")) {
      ok = value == "0" || value == "1";
      parsed.frameCode = value == "1";
    } else {
      ok = false;
    }
    if (!ok) return false;
  }
  // A camera that plays pictures may take its size from the first of them (0 until then).
  if (!parsed.pictures.empty()) {
    // Without this the default 640 would pass for a width the file had given.
    if (!width) parsed.width = 0;
    if (!height) parsed.height = 0;
  } else if (!width || !height) {
    return false;
  }
  if (!depth) return false;
  *camera = parsed;
  return true;
}
