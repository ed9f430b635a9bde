/*
 * Checks, step by step, whether a host could grab with the driver and board library it would find:
 * the driver's file, the board library, the settings, the camera file, the log, then a real open,
 * snapshot, read and close. RunInstallationCheck passes one Report through these steps; it prints
 * the findings and keeps the first failure's exit code. What an early step finds feeds the later
 * ones: the library's path and kind and the settings decide how the camera file and the open are
 * judged. The board library is loaded before the driver's open, and a failed step does not stop
 * the others, except that the open needs both the driver and the library.
 */
#include "check/installation_check.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "driver/camera_check.h"
#include "driver/driver_exports.h"
#include "driver/driver_settings.h"
#include "driver/open_log.h"
#include "driver/settings_check.h"
#include "files/system_error.h"
#include "stats/clock_ms.h"
#include "vorquill.h"
#include "vorquill_version.h"

namespace {

constexpr const wchar_t* kBoardLibrary = L"multicam.dll";
constexpr const char* kLogFileName = VQ_LOG_FILE_NAME;
constexpr const wchar_t* kDefaultCamera = L"A202k_P48SC.cam";  // the driver's own default
// The longest camera file name still taken as usable: 255 characters pass, 256 fail in
// ReportSettingsUsed and are not looked for by CheckCameraFile.
constexpr size_t kCameraFieldCharacters = 255;

// Prints each finding at once and keeps only the counts and the first failure's code, so the order
// of the checks decides the exit code. If the driver does not load, the later "open: not tried"
// makes a second failure, but the exit code stays the one given for the load.
class Report {
 public:
  void Ok(const char* topic, const std::string& text) { Line("ok", topic, text); }
  void Warn(const char* topic, const std::string& text) {
    ++warnings_;
    Line("warn", topic, text);
  }
  void Fail(const char* topic, const std::string& text, int code) {
    // kExitSuccess doubles as "nothing failed yet", so callers have to pass a code that differs
    // from it; otherwise a later failure would take the place of this one.
    if (firstFailure_ == kExitSuccess) firstFailure_ = code;
    ++failures_;
    Line("FAIL", topic, text);
  }
  // A line that belongs to the fact above it.
  void More(const std::string& text) { std::printf("      %-15s %s\n", "", text.c_str()); }

  int ExitCode() const { return firstFailure_; }
  int Failures() const { return failures_; }
  int Warnings() const { return warnings_; }

 private:
  static void Line(const char* level, const char* topic, const std::string& text) {
    std::printf("%-4s  %-15s %s\n", level, topic, text.c_str());
    // Flushed line by line, so that what was found so far is visible even if the next step, a call
    // into the driver or the board library, hangs or ends the process.
    std::fflush(stdout);
  }

  int firstFailure_ = kExitSuccess;
  int failures_ = 0;
  int warnings_ = 0;
};

std::string Shown(const std::wstring& path) { return NarrowToAnsi(path); }

// Lets callers append a file name directly: "C:\Host" becomes "C:\Host\", and "C:\Host\" stays as
// it is. An empty folder stays empty, because a lone slash would mean the root of the current
// drive.
std::wstring WithSlash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

// Keeps the slash, so "C:\Host\Vorquill.dll" gives "C:\Host\". A name without a slash gives "",
// and a name appended to that is still relative to the current folder.
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// The host folder the installer recorded when it put the driver there, or "" (a zip's copy, a
// build): the installer keeps vorquill-grab in a folder of its own, away from the driver.
std::wstring InstalledHostFolder() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorquill", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return L"";
  // One zeroed character more than the size given to the query: the registry may hold a string
  // without its terminator, and this one ends it. A value too long for the buffer makes the query
  // fail and counts as no recorded folder.
  wchar_t folder[MAX_PATH + 1] = {};
  DWORD size = MAX_PATH * sizeof(wchar_t);
  DWORD type = 0;
  const LONG status = RegQueryValueExW(key, L"HostFolder", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return L"";
  return WithSlash(folder);
}

// The driver to check: the one named, else the one beside vorquill-grab, else the installed one.
std::wstring DriverToCheck(const CheckRequest& request, bool* installed) {
  *installed = false;
  // A named driver is taken even if no such file exists; the load then reports it. The full path
  // matters because the host folder is cut from it when the request names none.
  if (!request.dll.empty()) return WidenAnsi(FullPath(request.dll));
  const std::wstring beside = DefaultDriverPath();
  if (GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES) return beside;
  const std::wstring host = InstalledHostFolder();
  // With nothing recorded, the path beside the program is returned although no file is there, so
  // the failure shows up in the load step like any other.
  if (host.empty()) return beside;
  *installed = true;
  return host + L"Vorquill.dll";
}

std::wstring FullPathW(const std::wstring& path) {
  std::wstring full(32768, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // On success the length excludes the terminator; if the buffer is too small it is the size
  // needed, and the buffer holds no usable path. Both that and 0 fall back to the path as given.
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  return full;
}

std::wstring CurrentFolderW() {
  std::wstring folder(32768, L'\0');
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  // A failed call or a folder too long for the buffer gives an empty string, which WithSlash
  // leaves empty.
  folder.resize(length < folder.size() ? length : 0);
  return WithSlash(folder);
}

// A folder of that name does not count. Only the attributes are asked for, so a file this user may
// not read can still count as present; OpenReason tells the two apart.
bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// "cams\a.cam" is relative; "C:\cams\a.cam", "\cams\a.cam" and "\\server\a.cam" are not.
// CheckCameraFile uses this to decide whether the board library's folder is a second place to
// look.
bool IsRelative(const std::wstring& name) {
  if (name.size() >= 2 && name[1] == L':') return false;
  return name.empty() || (name[0] != L'\\' && name[0] != L'/');
}

// The file's fixed version ("10.2.0.1"), or "no version information".
std::string FileVersion(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return "no version information";
  std::vector<char> block(size);
  // Will point into block, so it needs no freeing and must not be used once block is gone.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
      length < sizeof *fixed)
    return "no version information";
  char text[64];
  // Each 32-bit half packs two 16-bit numbers: 0x000A0002 and 0x00000001 print as 10.2.0.1.
  std::snprintf(text, sizeof text, "file version %u.%u.%u.%u", static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
  return text;
}

// Whether the file can be opened for reading / writing as it is: nothing is written, and a
// file opened for writing and closed again is unchanged. Empty when it can, else the reason.
std::string OpenReason(const std::wstring& path, DWORD access) {
  // All three share modes are given so that a file another program has open, such as a log being
  // written, is not refused merely because of this short open. OPEN_EXISTING keeps a missing file
  // from being created.
  HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return CodeWithSystemText(GetLastError());
  CloseHandle(file);
  return "";
}

// Whether a new file may be created in `folder`, asked of the folder itself (the right to add
// a file) so that nothing is created to find out. Empty when it may.
std::string CreateReason(const std::wstring& folder) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS; without it this would fail
  // for a folder the user may well write to.
  HANDLE handle = CreateFileW(folder.c_str(), FILE_ADD_FILE | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return CodeWithSystemText(GetLastError());
  CloseHandle(handle);
  return "";
}

// Where a host whose program is in `hostFolder` finds the board library: the system's search
// for a DLL loaded by name, in its order (the program's folder, the system folders, the
// Windows folder, the current folder, PATH).
struct BoardLibrary {
  std::wstring path;  // empty: not found
  std::string where;
};

// Pairs a label for the report with a folder ending in a slash. Folders that occur twice are kept,
// since the first hit ends the search anyway.
std::vector<std::pair<std::string, std::wstring>> SearchOrder(const std::wstring& hostFolder) {
  std::vector<std::pair<std::string, std::wstring>> order;
  order.emplace_back("the host's folder", WithSlash(hostFolder));
  wchar_t text[MAX_PATH] = {};
  UINT length = GetSystemDirectoryW(text, MAX_PATH);
  const std::wstring system = WithSlash(std::wstring(text, length < MAX_PATH ? length : 0));
  order.emplace_back("the system folder", system);
  length = GetWindowsDirectoryW(text, MAX_PATH);
  const std::wstring windows = WithSlash(std::wstring(text, length < MAX_PATH ? length : 0));
  order.emplace_back("the 16-bit system folder", windows + L"System\\");
  order.emplace_back("the Windows folder", windows);
  order.emplace_back("the current folder", CurrentFolderW());
  std::wstring path(32768, L'\0');
  const DWORD pathLength = GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
  path.resize(pathLength < path.size() ? pathLength : 0);
  // The "<=" lets the piece after the last semicolon be seen. For "C:\A;", five characters long,
  // the first piece ends at 4, the second starts at 5 and is empty, and then at is 6 and the loop
  // ends. Empty pieces are dropped, as they would otherwise stand for the current folder.
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find(L';', at);
    if (end == std::wstring::npos) end = path.size();
    std::wstring folder = path.substr(at, end - at);
    // PATH may hold folders in quotes, which are not part of the name. The size test keeps a
    // single quote character from being taken for a pair.
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') folder = folder.substr(1, folder.size() - 2);
    if (!folder.empty()) order.emplace_back("a folder on PATH", WithSlash(folder));
    at = end + 1;
  }
  return order;
}

// The first file with the right name wins, whether or not it loads; trying it is left to the
// caller, so a broken copy early in the order is reported and not skipped.
BoardLibrary FindBoardLibrary(const std::wstring& hostFolder) {
  for (const auto& [where, folder] : SearchOrder(hostFolder)) {
    if (IsFile(folder + kBoardLibrary)) return {FullPathW(folder + kBoardLibrary), where};
  }
  return {};
}

std::string QueryText(VqTextQueryFn query) {
  // One character more than the query is told of, and zeroed, so the text is terminated even if
  // all 256 characters are filled.
  char text[257] = {};
  query(text, 256);
  return text;
}

std::string Milliseconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", ms);
  return text;
}

// A log that cannot be opened reads as an empty one, so callers then simply find no lines in it.
std::string ReadLog() {
  std::FILE* file = std::fopen((CurrentFolder() + kLogFileName).c_str(), "rb");
  if (file == nullptr) return "";
  std::string text;
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  std::fclose(file);
  return text;
}

// What the settings file says, and what the driver makes of it.
struct Settings {
  std::wstring path;
  bool exists = false;
  bool readable = true;  // false: it exists and cannot be read
  // Stays in force when there is no settings file, it cannot be read, or it lacks the key. A key
  // that is present but empty replaces it with an empty name, which cameraGiven tells apart from a
  // missing key.
  std::wstring camera = kDefaultCamera;
  bool cameraGiven = false;
  std::string logging;  // as written, empty when the key is missing
  bool loggingOn = true;
};

std::wstring ProfileValue(const std::wstring& path, const wchar_t* key, bool* given) {
  wchar_t value[4000] = {};
  // The default is a control character that a settings file would hardly hold, so a missing key
  // can be told from "Camera File=" with nothing behind it; with an empty default both would read
  // as "". The path should be a full one, because Windows looks for a bare name in its own folder.
  GetPrivateProfileStringW(L"Settings", key, L"\x01", value, 4000, path.c_str());
  *given = !(value[0] == L'\x01' && value[1] == L'\0');
  return *given ? std::wstring(value) : std::wstring();
}

// False when something failed.
bool CheckSettings(Report& report, Settings* settings) {
  const std::string path = Shown(settings->path);
  settings->exists = IsFile(settings->path);
  bool sound = true;
  if (!settings->exists) {
    // A missing file is no fault in itself; what counts is whether the folder would let the
    // driver's close create one.
    const std::string why = CreateReason(FolderOf(settings->path));
    if (why.empty()) {
      report.Ok("settings file", path + ": none yet, so the driver uses its defaults; its first close creates it");
    } else {
      report.Fail("settings file",
                  path + ": none yet, and the driver's close cannot create it (" + why + "): the settings are never saved",
                  kExitSettingsFile);
      sound = false;
    }
    return sound;
  }
  const std::string cannotRead = OpenReason(settings->path, GENERIC_READ);
  // Asked separately from reading: a read-only file still gives the driver its settings but cannot
  // take the changes.
  const std::string cannotWrite = OpenReason(settings->path, GENERIC_WRITE);
  if (!cannotRead.empty()) {
    settings->readable = false;
    report.Fail("settings file", path + ": cannot be read (" + cannotRead + "): the driver cannot use it",
                kExitSettingsFile);
    // Leaves before any value is read, so camera and logging keep their defaults, and readable is
    // false so that the caller does not report them as the settings in use.
    return false;
  }
  bool loggingGiven = false;
  bool cameraGiven = false;
  const std::wstring camera = ProfileValue(settings->path, L"Camera File", &cameraGiven);
  const std::wstring logging = ProfileValue(settings->path, L"Logging", &loggingGiven);
  if (cameraGiven) settings->camera = camera;
  settings->cameraGiven = cameraGiven;
  settings->logging = NarrowToAnsi(logging);
  settings->loggingOn = !loggingGiven || LoggingValueIsOn(settings->logging);
  const std::string values = "Camera File=" + (cameraGiven ? Shown(camera) : std::string("(missing)")) +
                             ", Logging=" + (loggingGiven ? settings->logging : std::string("(missing)"));
  if (cannotWrite.empty()) {
    report.Ok("settings file", path + ": can be read and written; " + values);
  } else {
    report.Fail("settings file",
                path + ": can be read, not written (" + cannotWrite +
                    "): the driver's close and an OK in its dialog cannot save; " + values,
                kExitSettingsFile);
    sound = false;
  }
  return sound;
}

void ReportSettingsUsed(Report& report, const Settings& settings) {
  std::string text = "camera file " + Shown(settings.camera) + (settings.cameraGiven ? "" : " (the default)") +
                     ", logging " + (settings.loggingOn ? "on" : "off");
  if (settings.camera.size() > kCameraFieldCharacters) {
    report.Fail("settings used",
                text + ": a camera file name longer than 255 characters, which the driver does not use",
                kExitCameraFile);
    return;
  }
  // Only a key written with no value gets here; a missing key has already been given the default
  // name.
  if (settings.cameraGiven && settings.camera.empty()) {
    report.Fail("settings used", "the camera file is empty: the board is given no camera", kExitCameraFile);
    return;
  }
  report.Ok("settings used", text);
}

// The camera file is handed to the board library by name: a relative name is the board
// library's to resolve. Looked for as given (the current folder for a relative name) and
// beside the board library, where the simulated board also looks.
void CheckCameraFile(Report& report, const Settings& settings, const BoardLibrary& board, bool simulated) {
  // ReportSettingsUsed has already failed these two cases, so looking for the file would only
  // report the same fault twice.
  if (settings.camera.empty() || settings.camera.size() > kCameraFieldCharacters) return;
  std::vector<std::wstring> places{FullPathW(settings.camera)};
  // With the current folder C:\Run, the board library in C:\Board and the name a.cam, the places
  // are C:\Run\a.cam and then C:\Board\a.cam. A name with a drive or a leading slash has just the
  // one place.
  if (IsRelative(settings.camera) && !board.path.empty()) places.push_back(FolderOf(board.path) + settings.camera);
  for (const std::wstring& place : places) {
    if (!IsFile(place)) continue;
    const std::string why = OpenReason(place, GENERIC_READ);
    if (why.empty()) {
      report.Ok("camera file", Shown(place) + ": exists and can be read");
    } else {
      report.Fail("camera file", Shown(place) + ": exists, cannot be read (" + why + ")", kExitCameraFile);
    }
    // The first place that has the file settles it: an unreadable file there is a failure even if
    // the second place holds a readable copy.
    return;
  }
  std::string looked = Shown(places[0]);
  if (places.size() > 1) looked += " or " + Shown(places[1]);
  // The simulated board looks only where this looked; another board library may have folders
  // of its own for a relative name.
  if (!IsRelative(settings.camera) || simulated) {
    report.Fail("camera file", Shown(settings.camera) + ": not found (" + CodeWithSystemText(ERROR_FILE_NOT_FOUND) + "; looked for " +
                                   looked + ")",
                kExitCameraFile);
  } else {
    report.Warn("camera file", Shown(settings.camera) + ": not found as " + looked +
                                   (board.path.empty() ? "" : "; the board library may find it in a folder of its own"));
  }
}

void CheckLogFolder(Report& report, bool loggingOn) {
  const std::wstring folder = CurrentFolderW();
  const std::wstring log = folder + WidenAnsi(kLogFileName);
  if (!loggingOn) {
    report.Ok("log", "logging is off: the driver writes no " + std::string(kLogFileName));
    return;
  }
  // An existing log has to be writable itself; a missing one needs the right to add a file to the
  // folder.
  const std::string why = IsFile(log) ? OpenReason(log, GENERIC_WRITE) : CreateReason(folder);
  if (why.empty()) {
    report.Ok("log", "the current folder " + Shown(folder) + " can take the driver's " + kLogFileName);
  } else {
    report.Warn("log", "the current folder " + Shown(folder) + " cannot take the driver's " + kLogFileName + " (" + why +
                           "): its lines are lost, the driver works on");
  }
}

// Accepts just the pairs a host can interpret: depth 1 with 8 or 16 bits, depth 3 with 24 or 32. A
// 640 x 480 frame of 24 bits and depth 3 passes; with depth 1 it fails.
bool GeometryUsable(int32_t width, int32_t height, int32_t bits, int32_t depth) {
  return width > 0 && height > 0 &&
         ((depth == 1 && (bits == 8 || bits == 16)) || (depth == 3 && (bits == 24 || bits == 32)));
}

// The open, one snapshot and one read, and the close, timed; the open's refused steps from the log.
void CheckOpen(Report& report, const DriverExports& driver, const Settings& settings, HMODULE board) {
  double start = NowMs();
  const int32_t opened = driver.OpenDriver();
  const double openMs = NowMs() - start;
  if (opened != 0) {
    report.Fail("open", "OpenDriver returned " + std::to_string(opened) + ", DeviceError " +
                            std::to_string(driver.DeviceError()) + " after " + Milliseconds(openMs),
                kExitOpenFailed);
    // With logging off the driver adds nothing to the log, so a file found there would tell of
    // some earlier run.
    if (settings.loggingOn) {
      for (const std::string& line : OpenFailureReasons(ReadLog())) report.More("log: " + line);
    }
    driver.CloseDriver();
    return;
  }
  report.Ok("open", "OpenDriver 0 in " + Milliseconds(openMs));
  // Compares module handles because both files would have the same name. GetModuleHandleW adds no
  // reference, so there is nothing to release. It is a warning, as the steps below still run, but
  // on that other library.
  if (HMODULE used = GetModuleHandleW(kBoardLibrary); used != board) {
    report.Warn("board library", "the driver is running on another multicam.dll than the one named above");
  }
  report.Ok("board", QueryText(driver.GetDeviceName));
  int32_t width = 0, height = 0, bits = 0, depth = 0;
  driver.GetFrameInfo(&width, &height, &bits, &depth);
  const std::string geometry = std::to_string(width) + " x " + std::to_string(height) + " pixels, " +
                               std::to_string(bits) + " bits per pixel, frame depth " + std::to_string(depth);
  if (settings.loggingOn) {
    // OpenDriver may return 0 although the board refused a step, so the log is searched even after
    // a successful open.
    const std::vector<std::string> refused = RefusedSteps(ReadLog());
    if (refused.empty()) {
      report.Ok("camera accepted", "the log shows no step the board refused");
    } else {
      report.Fail("camera accepted", "the board refused a step of the open: " + refused.front(), kExitStepRefused);
      // The remaining steps are printed as details: three refused steps count as one failure, not
      // three.
      for (size_t i = 1; i < refused.size(); ++i) report.More(refused[i]);
    }
  } else {
    // Without the log, what can be known otherwise: a file that is not where the board looks,
    // or a frame that is not the one the file states.
    const CameraFileFacts camera = LookUpCameraFile(settings.path, board);
    const std::string difference =
        camera.readable ? GeometryDifference(camera.stated, width, height, bits) : std::string();
    if (camera.surelyMissing) {
      report.Fail("camera accepted", "logging is off, but the camera file does not exist: the board cannot have taken it",
                  kExitStepRefused);
    } else if (!difference.empty()) {
      report.Fail("camera accepted", "logging is off, but the frame is not the camera file's (" + difference +
                                         "): the board refused it and kept its previous camera",
                  kExitStepRefused);
    } else {
      // Even a matching frame stays a warning, since the camera the board had before may have the
      // same geometry.
      std::string text = "not confirmed: logging is off, so whether the board accepted the camera file cannot be seen";
      if (camera.readable && camera.stated.Any()) text += "; the frame matches what it states";
      report.Warn("camera accepted", text);
    }
  }
  // Without a usable geometry no snapshot or read is tried, but the close below still runs.
  if (!GeometryUsable(width, height, bits, depth)) {
    report.Fail("frame", geometry + ": a geometry no host can use", kExitFailure);
  } else {
    report.Ok("frame", geometry);
    start = NowMs();
    driver.Snapshot();
    // Asked right after the snapshot, before another driver call could change it, because the
    // timeout shows up only here.
    const int32_t error = driver.DeviceError();
    const double snapshotMs = NowMs() - start;
    if (error == VQ_ERROR_SNAPSHOT_TIMEOUT) {
      report.Fail("snapshot", "timed out after " + Milliseconds(snapshotMs) + " (DeviceError 2)", kExitTimeOuts);
    } else {
      report.Ok("snapshot", "a frame in " + Milliseconds(snapshotMs));
      // ReadFrame is given no buffer size, so the buffer has to be as large as the driver says the
      // frame is, for example 640 * 480 * 3 = 921600 bytes for a 24-bit picture.
      std::vector<uint8_t> frame(VqReadFrameBytes(&driver));
      start = NowMs();
      const int32_t bytes = frame.empty() ? 0 : driver.ReadFrame(frame.data());
      const double readMs = NowMs() - start;
      // The test for more than 0 is needed when the frame size is 0: ReadFrame is then not called,
      // and 0 would otherwise match the empty buffer and pass.
      if (bytes > 0 && static_cast<size_t>(bytes) == frame.size()) {
        report.Ok("read", "ReadFrame " + std::to_string(bytes) + " bytes in " + Milliseconds(readMs));
      } else {
        report.Fail("read", "ReadFrame gave " + std::to_string(bytes) + " bytes, expected " +
                                std::to_string(frame.size()),
                    kExitFailure);
      }
    }
  }
  start = NowMs();
  driver.CloseDriver();
  const std::string closeMs = Milliseconds(NowMs() - start);
  bool saved = false;
  // The file is looked for again because the close may just have created it. A present key is
  // enough, even one with an empty value.
  const std::wstring camera = IsFile(settings.path) ? ProfileValue(settings.path, L"Camera File", &saved) : L"";
  if (saved) {
    report.Ok("close", "CloseDriver in " + closeMs + "; the settings file " + Shown(settings.path) +
                           " holds Camera File=" + Shown(camera));
  } else {
    report.Fail("close", "CloseDriver in " + closeMs + ", and the settings file " + Shown(settings.path) +
                             " holds no camera file: the close did not save the settings",
                kExitSettingsFile);
  }
}

}  // namespace

int RunInstallationCheck(const CheckRequest& request) {
  Report report;
  bool installed = false;
  const std::wstring dllPath = DriverToCheck(request, &installed);
  // Without a host folder in the request, the driver's own folder is taken as the host's, so
  // C:\Host\Vorquill.dll gives C:\Host\. The library search starts from this folder.
  const std::wstring hostFolder =
      request.hostFolder.empty() ? FolderOf(dllPath) : WithSlash(FullPathW(WidenAnsi(request.hostFolder)));
  std::printf("Vorquill installation check (vorquill-grab %s)\n", VQ_VERSION_TEXT);
  std::printf("It changes nothing on disk but what the driver's own open and close write: the settings\n"
              "file its close saves, and its log %s in the current folder while\n"
              "logging is on.\n",
              kLogFileName);

  DriverExports driver;
  switch (VqLoadDriverW(&driver, dllPath.c_str())) {
    case VQ_LOAD_NOT_LOADED:
      report.Fail("driver", std::string(driver.message) + (request.dll.empty() ? "; name the driver with --dll PATH" : ""),
                  kExitDllNotLoaded);
      break;
    case VQ_LOAD_EXPORT_MISSING:
      report.Fail("driver", driver.message, kExitExportMissing);
      break;
    default:
      report.Ok("driver", Shown(dllPath) + ": " + QueryText(driver.GetDriverName) + ", version " +
                              QueryText(driver.GetDriverVersion) + ", provider " + QueryText(driver.GetDriverProvider) +
                              (installed ? " (the host folder the installer recorded)" : ""));
      break;
  }
  // Has to be read here: so far only the driver's load can have failed, while the checks below add
  // failures of their own to the same count.
  const bool driverLoaded = report.Failures() == 0;

  const BoardLibrary board = FindBoardLibrary(hostFolder);
  HMODULE boardModule = nullptr;
  bool simulated = false;
  if (board.path.empty()) {
    report.Fail("board library",
                "a host in " + Shown(hostFolder) +
                    " finds no multicam.dll (" + CodeWithSystemText(ERROR_MOD_NOT_FOUND) +
                    "): the system looks in the host's folder, the system folders, the Windows folder, the current "
                    "folder " + Shown(CurrentFolderW()) + " and the folders on PATH; install the board's software",
                kExitBoardLibrary);
  } else {
    // Loaded by its full path first: the driver's load by name then gets this one, the file a
    // host in that folder would load, whatever this program's own folder holds.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The altered search path makes the library's own dependencies be looked for beside it and not
    // beside this program. That needs a full path, which FindBoardLibrary provides.
    boardModule = LoadLibraryExW(board.path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Taken before SetErrorMode and the calls that build the text, as those may overwrite the last
    // error.
    const DWORD error = boardModule == nullptr ? GetLastError() : 0;
    // The error mode belongs to the whole process, so it is changed only for this load, where a
    // message box would otherwise hold up the check.
    SetErrorMode(previousMode);
    const std::string found = Shown(board.path) + ", found in " + board.where + " by the search of a host in " +
                              Shown(hostFolder) + "; " + FileVersion(board.path);
    if (boardModule == nullptr) {
      report.Fail("board library", found + "; it does not load (" + CodeWithSystemText(error) + ")", kExitBoardLibrary);
    } else {
      report.Ok("board library", found);
      // Both exports have to be there. The answer also makes CheckCameraFile stricter: a relative
      // camera name found nowhere is then a failure, not a warning.
      simulated = GetProcAddress(boardModule, "SimSetOption") != nullptr &&
                  GetProcAddress(boardModule, "SimGetJournal") != nullptr;
      if (simulated) {
        report.Warn("board library",
                    "that multicam.dll is Vorquill's simulated board, not the board vendor's library: the host "
                    "grabs its test pictures, not a camera");
      }
    }
  }

  Settings settings;
  settings.path = DriverSettingsPathW(dllPath);
  // Comes before the next three calls, which use the camera name and the logging state it fills
  // in, and before the open, whose close may rewrite the file.
  CheckSettings(report, &settings);
  if (settings.readable) ReportSettingsUsed(report, settings);
  CheckCameraFile(report, settings, board, simulated);
  CheckLogFolder(report, settings.loggingOn);

  if (!driverLoaded) {
    report.Fail("open", "not tried: the driver did not load", kExitDllNotLoaded);
  } else if (boardModule == nullptr) {
    report.Fail("open", "not tried: a host there has no board library to open", kExitBoardLibrary);
  } else {
    CheckOpen(report, driver, settings, boardModule);
  }
  if (driverLoaded) VqUnloadDriver(&driver);
  // Releases the reference taken above, after the driver is unloaded, so the library stays in
  // memory for as long as the driver might call it.
  if (boardModule != nullptr) FreeLibrary(boardModule);

  // Warnings are counted but leave the result sound and the exit code kExitSuccess.
  if (report.Failures() == 0) {
    std::printf("Result: sound, %d warning%s\n", report.Warnings(), report.Warnings() == 1 ? "" : "s");
  } else {
    std::printf("Result: %d failure%s, %d warning%s; exit code %d, the first failure's\n", report.Failures(),
                report.Failures() == 1 ? "" : "s", report.Warnings(), report.Warnings() == 1 ? "" : "s",
                report.ExitCode());
  }
  return report.ExitCode();
}
