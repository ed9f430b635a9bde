#include "files/whole_file.h"

#include "files/output_file.h"
#include "files/system_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

bool ReplaceWith(const std::string& temporary, const std::string& path) {
#ifdef _WIN32
  // rename() refuses an existing target on Windows.
  return MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(temporary.c_str(), path.c_str()) == 0;
#endif
}

bool MakeOneFolder(const std::string& folder) {
#ifdef _WIN32
  return _mkdir(folder.c_str()) == 0 || errno == EEXIST;
#else
  return mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
#endif
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string OpenFailure(const std::string& path, bool creating) {
  const int code = errno;
  return std::string(creating ? "cannot create " : "cannot write ") + path + ": " +
         (creating && code == ENOENT ? "its folder does not exist" : std::strerror(code));
}

std::string PartFileName(const std::string& path) { return path + ".part"; }

bool WritePartFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  const std::string temporary = PartFileName(path);
  OutputFile file;
  if (!file.Create(temporary, error, path)) return false;
  if (!file.Write(bytes.data(), bytes.size(), error) || !file.Close(error)) {
    std::string ignored;
    file.Close(&ignored);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool CommitPartFile(const std::string& path, std::string* error) {
  const std::string temporary = PartFileName(path);
  if (!ReplaceWith(temporary, path)) {
    *error = "cannot rename " + temporary + " to " + path + ": " + LastSystemError();
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

void DiscardPartFile(const std::string& path) { std::remove(PartFileName(path).c_str()); }

bool WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  return WritePartFile(path, bytes, error) && CommitPartFile(path, error);
}

bool PrepareFolder(const std::string& folder, std::string* error) {
  std::string path = folder;
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
  // Each folder from the top down; a drive ("C:") or the root is there already.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    const std::string part = path.substr(0, i);
    if (part.empty() || part.back() == ':' || IsSeparator(part.back())) continue;
    if (!MakeOneFolder(part)) {
      *error = "cannot create the folder " + part + ": " + std::strerror(errno);
      return false;
    }
  }
  std::string probe = path.empty() ? "" : path;
  if (!probe.empty() && !IsSeparator(probe.back())) probe += '/';
  probe += "vorquill-grab.probe";
  std::FILE* file = std::fopen(probe.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write in the folder " + (path.empty() ? std::string(".") : path) + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(file);
  std::remove(probe.c_str());
  return true;
}
