#include "driver/camera_geometry.h"

#include <charconv>

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

int32_t Positive(std::string_view value) {
  int32_t number = 0;
  const char* end = value.data() + value.size();
  const auto [last, code] = std::from_chars(value.data(), end, number);
  return !value.empty() && code == std::errc() && last == end && number > 0 ? number : 0;
}

std::string Plural(int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

StatedGeometry ReadStatedGeometry(std::string_view text) {
  StatedGeometry stated;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    line = Trim(line.substr(0, line.find(';')));
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {};
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (SameKey(key, "Width")) stated.width = Positive(value);
    if (SameKey(key, "Height")) stated.height = Positive(value);
    if (SameKey(key, "BytesPerPixel")) stated.bytesPerPixel = Positive(value);
  }
  return stated;
}

std::string DescribeStated(const StatedGeometry& stated) {
  std::string text;
  if (stated.width > 0 && stated.height > 0) {
    text = std::to_string(stated.width) + " x " + std::to_string(stated.height) + " pixels";
  } else if (stated.width > 0) {
    text = Plural(stated.width, "pixel", "pixels") + " wide";
  } else if (stated.height > 0) {
    text = Plural(stated.height, "line", "lines");
  }
  if (stated.bytesPerPixel > 0) {
    if (!text.empty()) text += ", ";
    text += Plural(stated.bytesPerPixel, "byte", "bytes") + " per pixel";
  }
  return text;
}

std::string GeometryDifference(const StatedGeometry& stated, int32_t width, int32_t height, int32_t bitDepth) {
  std::string text;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  const bool widthDiffers = stated.width > 0 && stated.width != width;
  const bool heightDiffers = stated.height > 0 && stated.height != height;
  if (widthDiffers || heightDiffers) {
    StatedGeometry size;
    size.width = stated.width;
    size.height = stated.height;
    add(DescribeStated(size) + " stated, " + std::to_string(width) + " x " + std::to_string(height) + " reported");
  }
  if (stated.bytesPerPixel > 0 && stated.bytesPerPixel * 8 != bitDepth) {
    add(Plural(stated.bytesPerPixel, "byte", "bytes") + " per pixel stated, " + std::to_string(bitDepth) +
        " bits per pixel reported");
  }
  return text;
}
