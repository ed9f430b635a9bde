#include "recording/earlier_run.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "files/output_file.h"
#include "files/system_path.h"

namespace {

bool SameText(std::string_view a, std::string_view b) {
#ifdef _WIN32
  // Windows' file names ignore case.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
#else
  return a == b;
#endif
}

// `file` is what the pattern makes of some number: the prefix, digits (after padding spaces),
// the suffix.
bool IsNumbered(std::string_view file, std::string_view prefix, std::string_view suffix) {
  if (file.size() <= prefix.size() + suffix.size()) return false;
  if (!SameText(file.substr(0, prefix.size()), prefix) || !SameText(file.substr(file.size() - suffix.size()), suffix)) {
    return false;
  }
  std::string_view number = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
  while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> FilesOfEarlierRun(const NumberedName& name, const std::string& stack, const std::string& csv) {
  std::vector<std::string> found;
  if (!stack.empty() && IsFileThere(stack)) found.push_back(stack);
  const std::string folder = NumberedFolder(name);
  const std::string prefix = name.prefix.substr(folder.size());
  std::vector<std::string> numbered;
  for (const std::string& file : FileNamesIn(folder)) {
    if (IsNumbered(file, prefix, name.suffix)) numbered.push_back(folder + file);
  }
  std::sort(numbered.begin(), numbered.end());
  found.insert(found.end(), numbered.begin(), numbered.end());
  if (!csv.empty() && IsFileThere(csv)) found.push_back(csv);
  return found;
}

bool RemoveFiles(const std::vector<std::string>& files, std::string* error) {
  for (const std::string& file : files) {
    if (!RemoveFile(file)) {
      *error = "cannot remove " + file + ": " + LastSystemError();
      return false;
    }
  }
  return true;
}
