/*
 * Gives tests a folder of their own, whole-file reads and writes in binary, an exclusive file lock
 * and a scoped current directory. Folder strings carry a trailing backslash throughout, so names
 * are simply appended. The scoped types undo their work in their destructors.
 */
#include "temp_folder.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Deletes depth first, because Windows removes a folder only when it is empty. `folder` must end
// in a backslash, since the search pattern and the full names are made by appending to it.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      const std::string full = folder + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full + "\\");
      } else {
        // DeleteFile refuses a read-only file, so the attributes are reset first.
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(full.c_str());
      }
    } while (FindNextFileA(find, &entry));
    // The search handle is closed before the folder is removed, as an open one can keep the folder
    // in place.
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

std::string ExecutableFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  // The + 1 keeps the separator.
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string BoardFolder() { return ExecutableFolder() + "..\\sim\\"; }

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

FileLock::FileLock(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // INVALID_HANDLE_VALUE is not null, so storing it would make held() true after a failed open.
  if (file != INVALID_HANDLE_VALUE) handle_ = file;
}

void FileLock::Release() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  // Clearing the handle lets the destructor call Release again without closing it twice.
  handle_ = nullptr;
}

TempFolder::TempFolder() {
  static std::atomic<unsigned> counter{0};
  char base[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, base);
  for (;;) {
    char name[MAX_PATH];
    // The process id separates test programs running at once, the counter the folders within one.
    // A name left over from an earlier run makes CreateDirectory fail, and the next number is
    // tried.
    snprintf(name, sizeof name, "%svq-%lu-%u\\", base, GetCurrentProcessId(), counter++);
    if (CreateDirectoryA(name, nullptr)) {
      path_ = name;
      return;
    }
  }
}

TempFolder::~TempFolder() { RemoveTree(path_); }

CurrentDirectory::CurrentDirectory(const std::string& folder) {
  char previous[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, previous);
  previous_ = previous;
  SetCurrentDirectoryA(folder.c_str());
}

// This must run before the folder itself is removed, since Windows does not delete a process's
// current directory. DriverTest gets that order by declaring cwd_ after folder_.
CurrentDirectory::~CurrentDirectory() { SetCurrentDirectoryA(previous_.c_str()); }
