#include "driver/board_search.h"

#include <windows.h>

#include "driver/driver_exports.h"
#include "driver/settings_check.h"

namespace {

constexpr const char* kBoardLibrary = "multicam.dll";

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WithSlash(const char* folder, UINT length) {
  std::string text(folder, length < MAX_PATH ? length : 0);
  if (!text.empty() && text.back() != '\\') text += '\\';
  return text;
}

bool SameFolder(const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

}  // namespace

std::string BoardLibraryNotFound(const std::string& driverPath) {
  const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE board = LoadLibraryA(kBoardLibrary);
  const DWORD error = board == nullptr ? GetLastError() : 0;
  SetErrorMode(previousMode);
  if (board != nullptr) {
    FreeLibrary(board);
    return {};
  }
  if (error != ERROR_MOD_NOT_FOUND) return {};

  char text[MAX_PATH] = {};
  const std::string program = FolderOf(NarrowToAnsi(DefaultDriverPath()));
  const std::string system = WithSlash(text, GetSystemDirectoryA(text, MAX_PATH));
  const std::string windows = WithSlash(text, GetWindowsDirectoryA(text, MAX_PATH));
  const std::string current = CurrentFolder();
  const std::string driver = FolderOf(driverPath);
  std::string lines = "  the driver loads the board library " + std::string(kBoardLibrary) +
                      " by name, and Windows did not find it where it looks for a program's DLLs:\n"
                      "    the program's folder " + program + ", the system folders " + system + " and " +
                      windows + ", the current folder " + current + ", and the folders on PATH\n";
  if (SameFolder(driver, program) || SameFolder(driver, current)) {
    lines += "  it is not beside the driver either: put it in " + driver +
             " or in a folder on PATH (the board's installer usually does)\n";
  } else {
    lines += "  the driver's own folder " + driver +
             " is not among them: put the library beside this program or in a folder on PATH, "
             "or run the program with the driver's folder as the current folder\n";
  }
  return lines;
}
