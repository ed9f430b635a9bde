/*
 * Stores a file in two steps, the bytes under a temporary name and then a rename over the target,
 * and checks beforehand that a folder or target can be written. WriteFileWhole chains
 * WritePartFile and CommitPartFile; a caller using the steps itself must end a successful first
 * step with either CommitPartFile or DiscardPartFile. PrepareFolder and CheckTargetFile test by
 * really creating or opening a file, and report through the same kind of error string.
 */
#include "files/whole_file.h"

#include "files/output_file.h"
#include "files/system_error.h"
#include "files/system_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

bool ReplaceWith(const std::string& temporary, const std::string& path) {
#ifdef _WIN32
  // rename() refuses an existing target on Windows.
  return MoveFileExW(SystemPathW(temporary).c_str(), SystemPathW(path).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(temporary.c_str(), path.c_str()) == 0;
#endif
}

// A name that exists already counts as success, so PrepareFolder can walk through folders that are
// there. Whether files can be created inside is left to its probe.
bool MakeOneFolder(const std::string& folder) {
#ifdef _WIN32
  return CreateDirectoryW(SystemPathW(folder).c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
#else
  return mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
#endif
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string OpenFailure(const std::string& path, bool creating) {
  // Saved before the strings are built, because their allocations may change errno. Call this
  // function straight after the failed open for the same reason.
  const int code = errno;
  return std::string(creating ? "cannot create " : "cannot write ") + path + ": " +
         (creating && code == ENOENT ? "its folder does not exist" : std::strerror(code));
}

// Appending to the whole path keeps the temporary in the target's folder, so the rename doesn't
// have to cross volumes.
std::string PartFileName(const std::string& path) { return path + ".part"; }

bool WritePartFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  const std::string temporary = PartFileName(path);
  OutputFile file;
  if (!file.Create(temporary, error, path)) return false;
  // Close runs here only if Write succeeded. The second Close below has its own string, so the
  // first reason stays in `error`, and it comes before the removal because Windows may refuse to
  // delete an open file.
  if (!file.Write(bytes.data(), bytes.size(), error) || !file.Close(error)) {
    std::string ignored;
    file.Close(&ignored);
    RemoveFile(temporary);
    return false;
  }
  return true;
}

bool CommitPartFile(const std::string& path, std::string* error) {
  const std::string temporary = PartFileName(path);
  if (!ReplaceWith(temporary, path)) {
    *error = "cannot rename " + temporary + " to " + path + ": " + LastSystemError();
    // Removed only after the message is built: the deletion could replace the last error that
    // LastSystemError reads.
    RemoveFile(temporary);
    return false;
  }
  return true;
}

void DiscardPartFile(const std::string& path) { RemoveFile(PartFileName(path)); }

bool WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  return WritePartFile(path, bytes, error) && CommitPartFile(path, error);
}

bool PrepareFolder(const std::string& folder, std::string* error) {
  std::string path = folder;
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
  // Each folder from the top down; a drive ("C:") or the root is there already.
  for (size_t i = 1; i <= path.size(); ++i) {
    // Stops at each separator and at the end: "shots/day1" yields "shots" at i = 5 and
    // "shots/day1" at i = 10.
    if (i < path.size() && !IsSeparator(path[i])) continue;
    const std::string part = path.substr(0, i);
    // Skips "C:" from "C:/a", and the "a/" that a doubled separator in "a//b" produces.
    if (part.empty() || part.back() == ':' || IsSeparator(part.back())) continue;
    if (!MakeOneFolder(part)) {
      *error = "cannot create the folder " + part + ": " + LastSystemError();
      return false;
    }
  }
  std::string probe = path.empty() ? "" : path;
  // "C:/" was trimmed to "C:" above; the separator put back here makes the probe land in the
  // drive's root, not in its current folder.
  if (!probe.empty() && !IsSeparator(probe.back())) probe += '/';
  probe += "vorquill-grab.probe";
  OutputFile file;
  std::string why;
  if (!file.Create(probe, &why)) {
    // Create's words after its own lead, "cannot create PROBE: ".
    const std::string lead = "cannot create " + probe + ": ";
    *error = "cannot write in the folder " + (path.empty() ? std::string(".") : path) + ": " +
             (why.rfind(lead, 0) == 0 ? why.substr(lead.size()) : why);
    return false;
  }
  file.Close(&why);
  RemoveFile(probe);
  return true;
}

bool CheckTargetFile(const std::string& path, std::string* error) {
#ifdef _WIN32
  const std::wstring target = SystemPathW(path);
  if (IsFileThere(path)) {
    // Opened for writing, not truncated: the earlier file stays until the new one is written.
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      *error = "cannot write " + path + ": " + LastSystemError();
      return false;
    }
    CloseHandle(file);
    return true;
  }
  // CREATE_NEW never touches a file that appeared since the test above, and DELETE_ON_CLOSE makes
  // CloseHandle remove the trial file.
  HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    *error = "cannot create " + path + ": " +
             (code == ERROR_PATH_NOT_FOUND ? std::string("its folder does not exist") : LastSystemError());
    return false;
  }
  CloseHandle(file);
  return true;
#else
  if (std::FILE* existing = std::fopen(path.c_str(), "rb")) {
    std::fclose(existing);
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr) {
      *error = OpenFailure(path, false);
      return false;
    }
    std::fclose(file);
    return true;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = OpenFailure(path, true);
    return false;
  }
  std::fclose(file);
  std::remove(path.c_str());
  return true;
#endif
}
