// Open/close cycles of the real driver on the simulated board: what the open could not read or
// take stays in the settings file through the close.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

#include "board_library.h"
#include "dialog_user.h"
#include "driver_library.h"
#include "line_match.h"
#include "log_file.h"
#include "settings_file.h"
#include "time_limit.h"
#include "vorquill.h"

namespace {

// As a host runs: the board and the camera files sit beside it and only the driver loads the
// board, so each close really unloads it.
class SettingsCycle : public DriverTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(driver_.loaded());
    ASSERT_TRUE(CopyFileA(DefaultBoardPath().c_str(), (folder_ / "multicam.dll").c_str(), FALSE));
    for (const char* camera : {"A202k_P48SC.cam", "Mono8_640x480.cam"}) {
      ASSERT_TRUE(CopyFileA((BoardFolder() + camera).c_str(), (folder_ / camera).c_str(), FALSE));
    }
  }
  void TearDown() override {
    if (driver_->DeviceReady() == 1) driver_->CloseDriver();
  }

  std::string IniPath() const { return folder_ / "VORQUILL.ini"; }
  std::vector<std::string> Log() const { return LogMessages(folder_ / VQ_LOG_FILE_NAME); }
  void WriteSettings(const std::string& cameraFile, const std::string& logging) const {
    ASSERT_TRUE(WriteSettingsFile(IniPath(), cameraFile, logging));
  }
  std::string Stored(const char* key) const {
    std::vector<char> value(8192);
    GetPrivateProfileStringA("Settings", key, "<missing>", value.data(),
                             static_cast<DWORD>(value.size()), IniPath().c_str());
    return value.data();
  }

  int32_t Width() const {
    int32_t width = 0, height = 0, bits = 0, depth = 0;
    driver_->GetFrameInfo(&width, &height, &bits, &depth);
    return width;
  }
};

TEST_F(SettingsCycle, FileLockedDuringTheOpenIsNotWrittenAtTheClose) {
  WriteSettings("Mono8_640x480.cam", "0");
  const std::string before = ReadWholeFile(IniPath());

  FileLock lock(IniPath());
  ASSERT_TRUE(lock.held());
  ASSERT_EQ(driver_->OpenDriver(), 0);
  lock.Release();
  // Nothing read: the start values, logging on as for a missing file.
  EXPECT_EQ(Width(), 1004);
  ASSERT_EQ(driver_->CloseDriver(), 0);

  EXPECT_EQ(ReadWholeFile(IniPath()), before) << "the close wrote over the user's settings";
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_TRUE(LinesMatch({log[0], log[1], log[2]},
                         {"Log Open", "Settings Not Read  32  *\\VORQUILL.ini", "MCOpen 0"}));
  const std::vector<std::string> used = From(log, "McSetParamStr");
  ASSERT_FALSE(used.empty());
  EXPECT_EQ(used.front(), "McSetParamStr 0  A202k_P48SC.cam");

  // Readable again: the next open runs on the stored values and its close saves them.
  ASSERT_EQ(driver_->OpenDriver(), 0);
  EXPECT_EQ(Width(), 640);
  ASSERT_EQ(driver_->CloseDriver(), 0);
  EXPECT_EQ(Stored("Camera File"), "Mono8_640x480.cam");
  EXPECT_EQ(Stored("Logging"), "0.000000");
}

// Stored camera files around the 255 characters the driver holds: a longer one is refused for
// the open, logged, and left in the file as written.
struct StoredLengthCase {
  size_t length;
  bool taken;
};

void PrintTo(const StoredLengthCase& c, std::ostream* os) {
  *os << c.length << (c.taken ? " taken" : " refused");
}

class StoredCameraLength : public SettingsCycle,
                           public ::testing::WithParamInterface<StoredLengthCase> {};

TEST_P(StoredCameraLength, RefusedValueStaysInTheFileThroughTheClose) {
  const StoredLengthCase& c = GetParam();
  // A valid Windows path of that length, on no disk of this machine.
  const std::string stored = "C:\\" + std::string(c.length - 7, 'p') + ".cam";
  ASSERT_EQ(stored.size(), c.length);
  WriteSettings(stored, "1");

  ASSERT_EQ(driver_->OpenDriver(), 0);
  ASSERT_EQ(driver_->CloseDriver(), 0);

  EXPECT_EQ(Stored("Camera File"), stored);
  EXPECT_EQ(Stored("Logging"), "1.000000");
  const std::vector<std::string> log = Log();
  const std::vector<std::string> used = From(log, "McSetParamStr");
  ASSERT_FALSE(used.empty());
  const std::string refusal = "Camera File Too Long  " + stored;
  const bool refusalLogged = std::find(log.begin(), log.end(), refusal) != log.end();
  EXPECT_EQ(refusalLogged, !c.taken);
  EXPECT_TRUE(LinesMatch({used.front()},
                         {"McSetParamStr *  " + (c.taken ? stored : "A202k_P48SC.cam")}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, StoredCameraLength,
                         ::testing::Values(StoredLengthCase{255, true},
                                           StoredLengthCase{256, false},
                                           StoredLengthCase{259, false}),
                         [](const auto& info) {
                           return "Length" + std::to_string(info.param.length);
                         });

// The file changed while the driver was open, by hand or by another program: the close keeps
// the change and writes only the keys still as the open read them.
struct ChangedElsewhereCase {
  const char* name;
  std::string fileWhileOpen;  // the whole file as the other writer leaves it
  const char* camera;         // "Camera File" after the close ("<missing>": no key)
  const char* logging;        // "Logging" after the close
};

void PrintTo(const ChangedElsewhereCase& c, std::ostream* os) { *os << c.name; }

class ChangedElsewhere : public SettingsCycle, public ::testing::WithParamInterface<ChangedElsewhereCase> {};

TEST_P(ChangedElsewhere, CloseKeepsTheChangeAndSavesTheRest) {
  const ChangedElsewhereCase& c = GetParam();
  WriteSettings("Mono8_640x480.cam", "0");
  ASSERT_EQ(driver_->OpenDriver(), 0);
  ASSERT_EQ(Width(), 640);
  ASSERT_TRUE(WriteWholeFile(IniPath(), c.fileWhileOpen));
  ASSERT_EQ(driver_->CloseDriver(), 0);
  EXPECT_EQ(Stored("Camera File"), c.camera);
  EXPECT_EQ(Stored("Logging"), c.logging);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ChangedElsewhere,
    ::testing::Values(
        ChangedElsewhereCase{"CameraFile", "[Settings]\r\nCamera File=Other.cam\r\nLogging=0\r\n", "Other.cam",
                             "0.000000"},
        ChangedElsewhereCase{"Logging", "[Settings]\r\nCamera File=Mono8_640x480.cam\r\nLogging=1\r\n",
                             "Mono8_640x480.cam", "1"},
        ChangedElsewhereCase{"Both", "[Settings]\r\nCamera File=Other.cam\r\nLogging=2\r\n", "Other.cam", "2"},
        // Nothing changed but the layout: both keys are saved as usual.
        ChangedElsewhereCase{"Unchanged", "[Settings]\r\nLogging=0\r\nCamera File=Mono8_640x480.cam\r\n",
                             "Mono8_640x480.cam", "0.000000"},
        ChangedElsewhereCase{"KeyRemoved", "[Settings]\r\nLogging=0\r\n", "<missing>", "0.000000"}),
    [](const auto& info) { return std::string(info.param.name); });

// A key missing when the driver read the file is written at the close, unless another writer
// added it in between.
TEST_F(SettingsCycle, MissingKeyIsWrittenUnlessAddedElsewhere) {
  ASSERT_TRUE(WriteWholeFile(IniPath(), "[Settings]\r\nCamera File=Mono8_640x480.cam\r\n"));
  ASSERT_EQ(driver_->OpenDriver(), 0);
  ASSERT_EQ(driver_->CloseDriver(), 0);
  EXPECT_EQ(Stored("Logging"), "1.000000");

  ASSERT_TRUE(WriteWholeFile(IniPath(), "[Settings]\r\nCamera File=Mono8_640x480.cam\r\n"));
  ASSERT_EQ(driver_->OpenDriver(), 0);
  ASSERT_TRUE(WriteSettingsFile(IniPath(), "Mono8_640x480.cam", "0"));
  ASSERT_EQ(driver_->CloseDriver(), 0);
  EXPECT_EQ(Stored("Logging"), "0");
}

// A save the file does not take (another program holds it without sharing) leaves the file as
// it was and says why in the log, once.
TEST_F(SettingsCycle, FailedSaveIsLoggedWithTheErrorAndThePath) {
  WriteSettings("Mono8_640x480.cam", "1");
  const std::string before = ReadWholeFile(IniPath());
  ASSERT_EQ(driver_->OpenDriver(), 0);
  {
    FileLock lock(IniPath());
    ASSERT_TRUE(lock.held());
    ASSERT_EQ(driver_->CloseDriver(), 0);
  }
  EXPECT_EQ(ReadWholeFile(IniPath()), before);
  const std::vector<std::string> log = Log();
  const std::vector<std::string> close = From(log, "Close Driver");
  // The path as the driver builds it: its folder upper-cased.
  std::string folder = folder_.path();
  for (char& ch : folder) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  const std::string failure = "Settings Not Saved  32  " + folder + "VORQUILL.ini";
  EXPECT_EQ(std::count(close.begin(), close.end(), failure), 1) << ::testing::PrintToString(close);
}

// Two driver processes (this one and hostile_host.exe) share the settings file, opening and
// closing over and over; every 30th open of each runs the configuration dialog, whose user only
// types the other camera file and presses OK. Meanwhile another program rewrites the file with
// logging off, in one of two ways (a row each). A read that lands in a rewrite must neither turn
// logging on for that run (the dialog would show it and its OK write it) nor have a close write
// a default back, and no write of a driver may double a key or garble a line.
constexpr char kCameraA[] = "Mono8_640x480.cam";
constexpr char kCameraB[] = "A202k_P48SC.cam";
constexpr int kOkEvery = 30;

struct OutsideWriterCase {
  const char* name;
  std::vector<std::string> texts;  // each a whole file, written in turn
  // false: emptied, then written through the same handle, as a profile writer does; true: saved
  // as an editor does, a new file moved over the old.
  bool replaces;
};

void PrintTo(const OutsideWriterCase& c, std::ostream* os) { *os << c.name; }

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  return text;
}

// What is wrong with a settings file that only the drivers of this test and the writer's texts
// ever wrote; empty when nothing. A key may be missing (a rewrite was under way), but no section
// or key may come twice, no value be other than one of those written, no other line appear, and
// the writer's other section stay as it wrote it.
std::string FileFault(const std::string& text) {
  std::string section;
  int settingsSections = 0, cameraKeys = 0, loggingKeys = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Lower(Trimmed(line.substr(1, line.size() - 2)));
      if (section == "settings" && ++settingsSections > 1) return "a second [Settings]";
      continue;
    }
    if (section == "other") {
      if (line != "Logging=1") return "the other section's line changed: " + line;
      continue;
    }
    const size_t equals = line.find('=');
    if (section != "settings" || equals == std::string::npos) return "a line of no key: " + line;
    const std::string key = Lower(Trimmed(line.substr(0, equals)));
    std::string value = Trimmed(line.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (key == "camera file") {
      if (++cameraKeys > 1) return "Camera File twice";
      if (value != kCameraA && value != kCameraB) return "Camera File garbled: " + value;
    } else if (key == "logging") {
      if (++loggingKeys > 1) return "Logging twice";
      if (value != "0" && value != "0.000000") return "Logging written as " + value;
    } else {
      return "a key nobody wrote: " + line;
    }
  }
  return "";
}

// The file as a writer left it: read while no program has it open for writing (waited for up to
// 1 s), since a read beside a write in progress sees that write half done. False when no writer
// let go in that time.
bool ReadBetweenWrites(const std::string& path, std::string* text) {
  text->clear();
  for (const DWORD start = GetTickCount(); GetTickCount() - start < 1000; Sleep(1)) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;  // between an editor's two steps
      continue;
    }
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text->append(chunk, got);
    CloseHandle(file);
    return true;
  }
  return false;
}

bool Rewrite(const std::string& path, const std::string& text, bool replaces) {
  if (replaces) {
    const std::string fresh = path + ".new";
    if (!WriteWholeFile(fresh, text)) return false;
    if (MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileA(fresh.c_str());
    return false;
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  Sleep(1);  // empty meanwhile
  // Written whole from the start and ended there, so that a write of another program in the
  // pause leaves nothing of its own behind this text.
  DWORD written = 0;
  const BOOL wrote = SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
                     WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                     SetEndOfFile(file);
  CloseHandle(file);
  return wrote && written == text.size();
}

class ReliabilitySharedSettings : public SettingsCycle, public ::testing::WithParamInterface<OutsideWriterCase> {
 protected:
  // The user of this process's dialog: only the camera file changes.
  void PressOkWithTheOtherCamera(int* shownOn) {
    const DialogRun run = RunConfigDialog(driver_->ShowConfigForm, nullptr, [&](HWND dialog) {
      if (IsChecked(dialog, kLogOnBox)) ++*shownOn;
      const std::string shown = ControlText(dialog, kCameraFileText);
      SetControlText(dialog, kCameraFileText, shown == kCameraA ? kCameraB : kCameraA);
      Click(dialog, IDOK);
    });
    EXPECT_TRUE(run.appeared);
    EXPECT_EQ(run.result, 1);
  }

  PROCESS_INFORMATION StartOtherProcess(int cycles) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string selfPath = self;
    std::string command = "\"";
    command += selfPath.substr(0, selfPath.find_last_of("\\/") + 1);
    command += "hostile_host.exe\" cycles \"";
    command += driver_.path();
    command += "\" " + std::to_string(cycles) + " " + std::to_string(kOkEvery) + " " + kCameraA + " " +
               kCameraB;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION other{};
    EXPECT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &other));
    return other;
  }
};

// 300 cycles of each process in each of 5 runs; 20 runs under ./run stress (VQ_STRESS_CYCLES),
// which the suite's name puts it among.
TEST_P(ReliabilitySharedSettings, LoggingStaysAsChosenAndNoKeyIsDoubledOrGarbled) {
  const OutsideWriterCase& c = GetParam();
  const char* stressCycles = std::getenv("VQ_STRESS_CYCLES");
  const bool stress = stressCycles != nullptr && std::atoi(stressCycles) > 0;
  const int runs = stress ? 20 : 5, cycles = 300;
  Watchdog watchdog;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(::testing::Message() << "run " << run);
    ASSERT_TRUE(WriteSettingsFile(IniPath(), kCameraA, "0"));
    std::atomic<bool> stop{false};
    std::atomic<int> rewrites{0}, looks{0};
    std::string firstFault;  // the writer's, read after it has been joined
    std::thread writer([&] {
      for (size_t turn = 0; !stop.load(); ++turn) {
        std::string before;
        if (ReadBetweenWrites(IniPath(), &before)) ++looks;
        if (firstFault.empty()) {
          const std::string fault = FileFault(before);
          if (!fault.empty()) firstFault = fault + ", in:\n" + before;
        }
        if (Rewrite(IniPath(), c.texts[turn % c.texts.size()], c.replaces)) ++rewrites;
        Sleep(3);
      }
    });
    watchdog.Arm(std::chrono::minutes(3), "the cycles beside another driver process");
    PROCESS_INFORMATION other = StartOtherProcess(cycles);
    int opened = 0, shownOn = 0;
    for (int i = 0; i < cycles; ++i) {
      if (driver_->OpenDriver() == 0) ++opened;
      if (i % kOkEvery == kOkEvery - 1) PressOkWithTheOtherCamera(&shownOn);
      driver_->CloseDriver();
    }
    const DWORD otherEnded = other.hProcess != nullptr ? WaitForSingleObject(other.hProcess, 120000) : WAIT_FAILED;
    if (otherEnded != WAIT_OBJECT_0 && other.hProcess != nullptr) TerminateProcess(other.hProcess, 99);
    DWORD otherCode = 0;
    GetExitCodeProcess(other.hProcess, &otherCode);
    CloseHandle(other.hThread);
    CloseHandle(other.hProcess);
    watchdog.Disarm();
    stop = true;
    writer.join();
    EXPECT_EQ(otherEnded, WAIT_OBJECT_0) << "the other driver process hung";
    EXPECT_EQ(otherCode, 0u) << "the other driver process failed (its line on stderr says how)";
    EXPECT_EQ(opened, cycles);
    EXPECT_EQ(shownOn, 0) << "a dialog of this process showed logging on, which nobody chose";
    EXPECT_GT(rewrites.load(), 10) << "the writer hardly ran";
    EXPECT_GT(looks.load(), 10) << "the writer hardly found the file between writes";
    EXPECT_EQ(firstFault, "");
    std::string last;
    EXPECT_TRUE(ReadBetweenWrites(IniPath(), &last));
    EXPECT_EQ(FileFault(last), "") << last;
    EXPECT_EQ(GetFileAttributesA((folder_ / VQ_LOG_FILE_NAME).c_str()), INVALID_FILE_ATTRIBUTES)
        << "a run read logging as on and wrote a log:\n"
        << ReadWholeFile(folder_ / VQ_LOG_FILE_NAME).substr(0, 600);
    const std::string logging = Stored("Logging");
    EXPECT_TRUE(logging == "0" || logging == "0.000000") << logging;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ReliabilitySharedSettings,
    ::testing::Values(
        OutsideWriterCase{"ProfileRewrite", {"[Settings]\r\nCamera File=Mono8_640x480.cam\r\nLogging=0\r\n"}, false},
        // Hand edits, saved as an editor saves: keys in the other order, other case and blanks,
        // a comment, quotes, another section that says 1, and the other camera file.
        OutsideWriterCase{"HandEdits",
                          {"[Settings]\r\nLogging=0\r\nCamera File=A202k_P48SC.cam\r\n",
                           "; the grabber's settings\r\n[settings]\r\n  camera file = Mono8_640x480.cam\r\n"
                           "logging = 0\r\n\r\n",
                           "[Other]\r\nLogging=1\r\n[Settings]\r\nCamera File=\"Mono8_640x480.cam\"\r\n"
                           "Logging=0.000000\r\n"},
                          true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
