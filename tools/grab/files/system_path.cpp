/*
 * Wraps the few file operations the tool needs, deleting, testing and listing, so that callers
 * pass ordinary narrow strings on either platform. On Windows each path goes through SystemPathW,
 * which widens it and adds the long-form prefix only when the resolved path is too long for the
 * plain form. Elsewhere the path goes to the C and C++ libraries unchanged.
 */
#include "files/system_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#endif

#ifdef _WIN32

namespace {

// CreateDirectoryW's plain limit, the shortest of the file functions' (room for an 8.3 name).
constexpr size_t kPlainLimit = MAX_PATH - 12;

// The first conversion only counts the UTF-16 units, the second fills the string. An empty or
// unconvertible path gives an empty result.
std::wstring Widened(const std::string& path) {
  const int units = MultiByteToWideChar(CP_ACP, 0, path.c_str(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), static_cast<int>(path.size()), wide.data(), units);
  return wide;
}

}  // namespace

std::wstring SystemPathW(const std::string& path) {
  const std::wstring wide = Widened(path);
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  std::wstring full(32768, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // When the buffer is too small the call returns the size it needs, so a length at or past the
  // buffer's size is no path; the widened original is used instead.
  if (length == 0 || length >= full.size()) return wide;
  full.resize(length);
  // With MAX_PATH 260 the limit is 248: a full path of 247 characters stays plain.
  if (full.size() < kPlainLimit) return wide;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return L"\\\\?\\" + full;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(SystemPathW(path).c_str()) != 0; }

bool IsFileThere(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(SystemPathW(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::wstring pattern = SystemPathW(folder.empty() ? "." : folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    // In a do-while loop, continue still evaluates the condition, so the search moves on past
    // folders.
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    char name[MAX_PATH * 2] = {};
    if (WideCharToMultiByte(CP_ACP, 0, entry.cFileName, -1, name, sizeof name, nullptr, nullptr) > 0) {
      names.emplace_back(name);
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

#else

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool IsFileThere(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error)) names.push_back(it->path().filename().string());
  }
  return names;
}

#endif
