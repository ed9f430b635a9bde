#include "vendor_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kLibraryName[] = "multicam.dll";
constexpr char kSettingsName[] = "multicam-trace.ini";
constexpr char kSection[] = "Trace";

// The folder part of a module's path, ending in "\".
bool ModuleFolder(HMODULE module, char* folder, size_t size) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  if (length == 0 || length >= sizeof path) return false;
  char* slash = strrchr(path, '\\');
  if (slash == nullptr) return false;
  slash[1] = '\0';
  if (strlen(path) >= size) return false;
  strcpy(folder, path);
  return true;
}

bool IsAbsolute(const char* path) {
  return (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
          (path[2] == '\\' || path[2] == '/')) ||
         (path[0] == '\\' && path[1] == '\\');
}

// Identity of a file (volume and index), to tell the tracer from another library.
bool FileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(file, info) != 0;
  CloseHandle(file);
  return ok;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// `folder` + multicam.dll when that file exists and is not the tracer.
bool Candidate(const char* folder, const BY_HANDLE_FILE_INFORMATION& self, char* path, size_t size) {
  if (folder[0] == '\0' || !IsAbsolute(folder)) return false;
  const size_t length = strlen(folder);
  const bool slash = folder[length - 1] == '\\' || folder[length - 1] == '/';
  char candidate[MAX_PATH + 16];
  const int n = snprintf(candidate, sizeof candidate, "%s%s%s", folder, slash ? "" : "\\", kLibraryName);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof candidate || static_cast<size_t>(n) >= size) return false;
  BY_HANDLE_FILE_INFORMATION found;
  if (!FileIdentity(candidate, &found) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || SameFile(found, self)) {
    return false;
  }
  strcpy(path, candidate);
  return true;
}

}  // namespace

TraceSettings ReadTraceSettings(HMODULE self, char* problem, size_t problemSize) {
  TraceSettings settings;
  problem[0] = '\0';
  char folder[MAX_PATH];
  if (!ModuleFolder(self, folder, sizeof folder)) return settings;
  strcpy(settings.folder, folder);
  char file[MAX_PATH + 32];
  snprintf(file, sizeof file, "%s%s", folder, kSettingsName);

  char value[MAX_PATH];
  GetPrivateProfileStringA(kSection, "Library", "", value, sizeof value, file);
  if (value[0] != '\0') {
    if (IsAbsolute(value)) {
      strcpy(settings.library, value);
    } else {
      snprintf(problem, problemSize, "Library=%s in %s is not an absolute path: ignored", value, file);
    }
  }
  GetPrivateProfileStringA(kSection, "Folder", "", value, sizeof value, file);
  if (value[0] != '\0') {
    const size_t length = strlen(value);
    if (!IsAbsolute(value) || length + 2 > sizeof settings.folder) {
      snprintf(problem, problemSize, "Folder=%s in %s is not an absolute path: ignored", value, file);
    } else {
      strcpy(settings.folder, value);
      if (value[length - 1] != '\\' && value[length - 1] != '/') strcat(settings.folder, "\\");
    }
  }
  GetPrivateProfileStringA(kSection, "LimitKB", "", value, sizeof value, file);
  const unsigned long kilobytes = strtoul(value, nullptr, 10);
  settings.limitBytes = static_cast<uint64_t>(kilobytes) << 10;
  return settings;
}

bool FindVendorLibrary(HMODULE self, const TraceSettings& settings, char* path, size_t pathSize) {
  char own[MAX_PATH];
  const DWORD ownLength = GetModuleFileNameA(self, own, sizeof own);
  BY_HANDLE_FILE_INFORMATION selfId{};
  if (ownLength == 0 || ownLength >= sizeof own || !FileIdentity(own, &selfId)) return false;
  if (settings.library[0] != '\0') {
    BY_HANDLE_FILE_INFORMATION found;
    if (!FileIdentity(settings.library, &found) || SameFile(found, selfId) || strlen(settings.library) >= pathSize) {
      return false;
    }
    strcpy(path, settings.library);
    return true;
  }
  char folder[MAX_PATH];
  if (ModuleFolder(nullptr, folder, sizeof folder) && Candidate(folder, selfId, path, pathSize)) return true;
  UINT length = GetSystemDirectoryA(folder, sizeof folder);
  if (length > 0 && length < sizeof folder && Candidate(folder, selfId, path, pathSize)) return true;
  length = GetWindowsDirectoryA(folder, sizeof folder);
  if (length > 0 && length + 8 < sizeof folder) {
    char system16[MAX_PATH + 8];
    snprintf(system16, sizeof system16, "%s\\System", folder);
    if (Candidate(system16, selfId, path, pathSize)) return true;
    if (Candidate(folder, selfId, path, pathSize)) return true;
  }
  static char variable[32768];  // PATH may be long; read only under the loader lock, one at a time
  const DWORD pathLength = GetEnvironmentVariableA("PATH", variable, sizeof variable);
  if (pathLength == 0 || pathLength >= sizeof variable) return false;
  for (char* part = variable; *part != '\0';) {
    char* end = strchr(part, ';');
    if (end != nullptr) *end = '\0';
    // Quotes around a PATH entry are allowed by the shell; take them off.
    size_t n = strlen(part);
    if (n >= 2 && part[0] == '"' && part[n - 1] == '"') {
      part[n - 1] = '\0';
      ++part;
    }
    if (Candidate(part, selfId, path, pathSize)) return true;
    if (end == nullptr) break;
    part = end + 1;
  }
  return false;
}
