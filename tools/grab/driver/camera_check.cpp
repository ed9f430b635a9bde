#include "driver/camera_check.h"

#include "driver/settings_check.h"

namespace {

constexpr const wchar_t* kDefaultCamera = L"A202k_P48SC.cam";  // the driver's own default
constexpr size_t kCameraFieldCharacters = 255;                  // what the driver's field takes
constexpr DWORD kLargestCameraFile = 64 * 1024;                 // a camera file is a page of text

bool IsRelative(const std::wstring& name) {
  if (name.size() >= 2 && name[1] == L':') return false;
  return name.empty() || (name[0] != L'\\' && name[0] != L'/');
}

std::wstring FullPathW(const std::wstring& path) {
  std::wstring full(32768, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  return full;
}

std::wstring ModuleFolder(HMODULE module) {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return L"";
  path.resize(length);
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The file's bytes when it is small enough to be a camera file; false when it cannot be read.
bool ReadSmallFile(const std::wstring& path, std::string* text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = false;
  if (size != INVALID_FILE_SIZE && size <= kLargestCameraFile) {
    text->resize(size);
    DWORD got = 0;
    ok = size == 0 || (ReadFile(file, text->data(), size, &got, nullptr) && got == size);
  }
  CloseHandle(file);
  return ok;
}

// What the driver reads at its open: a missing key (or file) keeps its default, a value too
// long for its field is not taken.
std::wstring DriverCameraName(const std::wstring& iniPath) {
  wchar_t value[4000] = {};
  GetPrivateProfileStringW(L"Settings", L"Camera File", L"\x01", value, 4000, iniPath.c_str());
  const std::wstring text = value;
  if (text == L"\x01" || text.size() > kCameraFieldCharacters) return kDefaultCamera;
  return text;
}

}  // namespace

bool IsSimulatedBoard(HMODULE board) {
  return board != nullptr && GetProcAddress(board, "SimSetOption") != nullptr &&
         GetProcAddress(board, "SimGetJournal") != nullptr;
}

CameraFileFacts LookUpCameraFile(const std::wstring& iniPath, HMODULE board) {
  CameraFileFacts facts;
  const std::wstring name = DriverCameraName(iniPath);
  facts.name = NarrowToAnsi(name);
  if (name.empty()) return facts;
  std::vector<std::wstring> places{FullPathW(name)};
  const std::wstring boardFolder = board == nullptr ? L"" : ModuleFolder(board);
  // Run in the board library's folder, the current folder is that folder: one place, said once.
  if (IsRelative(name) && !boardFolder.empty() && lstrcmpiW((boardFolder + name).c_str(), places[0].c_str()) != 0) {
    places.push_back(boardFolder + name);
  }
  for (const std::wstring& place : places) {
    facts.looked.push_back(NarrowToAnsi(place));
    if (!IsFile(place)) continue;
    facts.found = facts.looked.back();
    std::string text;
    facts.readable = ReadSmallFile(place, &text);
    if (facts.readable) facts.stated = ReadStatedGeometry(text);
    break;
  }
  facts.surelyMissing = facts.found.empty() && (!IsRelative(name) || IsSimulatedBoard(board));
  return facts;
}

std::string PlacesLooked(const CameraFileFacts& facts) {
  std::string text;
  for (const std::string& place : facts.looked) text += (text.empty() ? "" : " or ") + place;
  return text;
}
