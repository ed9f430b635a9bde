// Open/close cycles of the real driver on the simulated board: what the open could not read or
// take stays in the settings file through the close.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

#include "board_library.h"
#include "driver_library.h"
#include "line_match.h"
#include "log_file.h"
#include "settings_file.h"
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

// Another program rewrites the settings file over and over while two driver processes (this
// one and hostile_host.exe) open and close, as a profile writer does: emptied first, then
// written whole. A read that lands in between must neither turn logging on for that run (the
// file says 0 throughout) nor have a close write a default back.
TEST_F(SettingsCycle, AnOutsideRewriteNeverTurnsIntoLoggingOrAWrittenDefault) {
  const std::string text = "[Settings]\r\nCamera File=Mono8_640x480.cam\r\nLogging=0\r\n";
  ASSERT_TRUE(WriteWholeFile(IniPath(), text));
  std::atomic<bool> stop{false};
  std::atomic<int> rewrites{0}, sawOne{0};
  std::thread writer([&] {
    while (!stop.load()) {
      if (ReadWholeFile(IniPath()).find("Logging=1") != std::string::npos) ++sawOne;
      HANDLE file = CreateFileA(IniPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        Sleep(1);  // empty meanwhile
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
        ++rewrites;
      }
      Sleep(3);
    }
  });
  const char* stress = std::getenv("VQ_STRESS_CYCLES");
  const int cycles = stress != nullptr && std::atoi(stress) > 0 ? 300 : 100;
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string selfPath = self;
  std::string command = "\"";
  command += selfPath.substr(0, selfPath.find_last_of("\\/") + 1);
  command += "hostile_host.exe\" cycles \"";
  command += driver_.path();
  command += "\" ";
  command += std::to_string(cycles);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION other{};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &other));
  int opened = 0;
  for (int i = 0; i < cycles; ++i) {
    if (driver_->OpenDriver() == 0) ++opened;
    driver_->CloseDriver();
  }
  const DWORD otherEnded = WaitForSingleObject(other.hProcess, 120000);
  if (otherEnded != WAIT_OBJECT_0) TerminateProcess(other.hProcess, 99);
  DWORD otherCode = 0;
  GetExitCodeProcess(other.hProcess, &otherCode);
  CloseHandle(other.hThread);
  CloseHandle(other.hProcess);
  stop = true;
  writer.join();
  EXPECT_EQ(otherEnded, WAIT_OBJECT_0) << "the other driver process hung";
  EXPECT_EQ(otherCode, 0u) << "the other driver process failed an open";
  EXPECT_EQ(opened, cycles);
  EXPECT_GT(rewrites.load(), 10) << "the writer hardly ran";
  EXPECT_EQ(sawOne.load(), 0) << "a close wrote logging on";
  EXPECT_EQ(GetFileAttributesA((folder_ / VQ_LOG_FILE_NAME).c_str()), INVALID_FILE_ATTRIBUTES)
      << "a run read logging as on and wrote a log:\n"
      << ReadWholeFile(folder_ / VQ_LOG_FILE_NAME).substr(0, 600);
  const std::string logging = Stored("Logging");
  EXPECT_TRUE(logging == "0" || logging == "0.000000") << logging;
}

}  // namespace
