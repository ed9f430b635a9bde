#include "files/numbered_name.h"

namespace {

size_t FolderEnd(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

bool ParseNumberedName(std::string_view pattern, NumberedName* name, std::string* error) {
  *name = NumberedName();
  error->clear();
  std::string* part = &name->prefix;
  bool found = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      part->push_back(pattern[i]);
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      part->push_back('%');
      ++i;
      continue;
    }
    size_t j = i + 1;
    const bool zero = j < pattern.size() && pattern[j] == '0';
    if (zero) ++j;
    int32_t width = 0;
    if (j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9') width = pattern[j++] - '0';
    if (j >= pattern.size() || pattern[j] != 'd' || (zero && width == 0)) {
      *error = "only %d, %Nd or %0Nd (N from 1 to 9) stand for the frame number; write %% for a % sign";
      return false;
    }
    if (found) {
      *error = "one %d for the frame number, not two";
      return false;
    }
    found = true;
    name->zeroPad = zero;
    name->width = width;
    part = &name->suffix;
    i = j;
  }
  if (!found) {
    *error = "needs a %d for the frame number, for example shots/frame-%06d.png";
    return false;
  }
  if (name->suffix.find_first_of("/\\") != std::string::npos) {
    *error = "the frame number belongs in the file name, not in a folder name";
    return false;
  }
  return true;
}

std::string NumberedPath(const NumberedName& name, int64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < static_cast<size_t>(name.width)) {
    digits.insert(0, static_cast<size_t>(name.width) - digits.size(), name.zeroPad ? '0' : ' ');
  }
  return name.prefix + digits + name.suffix;
}

std::string NumberedFolder(const NumberedName& name) { return name.prefix.substr(0, FolderEnd(name.prefix)); }

NumberedName NumberedBeside(const std::string& path, int32_t digits) {
  NumberedName name;
  name.width = digits;
  name.zeroPad = true;
  const std::string_view full = path.empty() ? std::string_view("frame.png") : std::string_view(path);
  const size_t dot = full.find_last_of('.');
  const size_t stem = dot == std::string_view::npos || dot < FolderEnd(full) ? full.size() : dot;
  name.prefix = std::string(full.substr(0, stem)) + "-";
  name.suffix = std::string(full.substr(stem));
  return name;
}
