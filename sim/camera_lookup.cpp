/*
 * Opens a camera file by the name given or, for a relative name that cannot be read there, by the
 * same name in the DLL's own folder, and hands its text to ParseCameraText. The path that worked,
 * not the name asked for, decides the folder returned. A file that is read but does not parse ends
 * the search: the second place is tried only when reading failed.
 */
#include "camera_lookup.h"

#include <windows.h>

#include <string>

#include "board_state.h"

namespace {

constexpr DWORD kLargestCameraFile = 64 * 1024;

bool ReadSmallFile(const std::string& path, std::string* text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = false;
  if (size != INVALID_FILE_SIZE && size <= kLargestCameraFile) {
    text->resize(size);
    DWORD read = 0;
    ok = size == 0 || (ReadFile(file, text->data(), size, &read, nullptr) && read == size);
  }
  CloseHandle(file);
  return ok;
}

// The folder of `path`, made absolute, with a trailing separator.
std::string FolderOf(const std::string& path) {
  char full[MAX_PATH] = {};
  char* name = nullptr;
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, &name);
  // name stays null when the path ends in a separator and so has no file part.
  if (length == 0 || length >= MAX_PATH || name == nullptr) return "";
  return std::string(full, static_cast<size_t>(name - full));
}

}  // namespace

bool IsRelative(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':') return false;
  return name.empty() || (name[0] != '\\' && name[0] != '/');
}

bool ReadCameraFile(const char* name, CameraConfig* camera, std::string* folder) {
  std::string file = name;
  if (file.empty()) return false;
  std::string text;
  bool found = ReadSmallFile(file, &text);
  if (!found && IsRelative(file)) {
    char module[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(BoardModule(), module, MAX_PATH);
    // A path cut short is reported as length MAX_PATH, hence the strict bound.
    if (length > 0 && length < MAX_PATH) {
      std::string beside = module;
      beside.resize(beside.find_last_of("\\/") + 1);
      file = beside + file;
      found = ReadSmallFile(file, &text);
    }
  }
  if (!found || !ParseCameraText(text, camera)) return false;
  if (folder != nullptr) *folder = FolderOf(file);
  return true;
}
