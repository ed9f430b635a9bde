// Two host processes logging into one folder at once: every line whole, and every line of
// both there but for what the second open deleted (each open starts a fresh file).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_library.h"
#include "driver_library.h"
#include "log_file.h"
#include "temp_folder.h"
#include "settings_file.h"
#include "vorquill.h"

namespace {

constexpr int kHosts = 2;
constexpr int kGrabs = 2000;

class HostProcess {
 public:
  HostProcess(const std::string& commandLine, const std::string& folder) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string line = commandLine;
    started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                              &info_) != FALSE;
  }
  ~HostProcess() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 99);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  bool started() const { return started_; }
  // The exit code, or 259 when it did not end within `ms`.
  DWORD Wait(DWORD ms) const {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0) GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }
  HANDLE handle() const { return info_.hProcess; }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

class Event {
 public:
  explicit Event(const std::string& name) : name_(name), handle_(CreateEventA(nullptr, TRUE, FALSE, name.c_str())) {}
  ~Event() { CloseHandle(handle_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  const std::string& name() const { return name_; }
  HANDLE get() const { return handle_; }

 private:
  std::string name_;
  HANDLE handle_;
};

int Count(const std::vector<LogLineParts>& lines, const std::string& message) {
  int n = 0;
  for (const LogLineParts& line : lines) n += line.message == message ? 1 : 0;
  return n;
}

int CountPrefix(const std::vector<LogLineParts>& lines, const std::string& prefix) {
  int n = 0;
  for (const LogLineParts& line : lines) n += line.message.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

TEST(LogTwoHosts, EveryLineWholeAndEveryGrabOfBothLogged) {
  TempFolder folder;
  ASSERT_TRUE(CopyFileA(DefaultDriverPath().c_str(), (folder / "Vorquill.dll").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(DefaultBoardPath().c_str(), (folder / "multicam.dll").c_str(), FALSE));
  // Small frames at a high rate: the lines come as fast as the hosts can write them.
  ASSERT_TRUE(WriteWholeFile(folder / "small.cam", "Width=64\nHeight=48\nBytesPerPixel=1\nFrameRate=2000\n"));
  ASSERT_TRUE(WriteSettingsFile(folder / "VORQUILL.ini", "small.cam", "1"));

  const std::string tag = std::to_string(GetCurrentProcessId());
  Event go("vq-log-go-" + tag);
  std::vector<std::unique_ptr<Event>> ready;
  std::vector<std::unique_ptr<HostProcess>> hosts;
  for (int i = 0; i < kHosts; ++i) {
    ready.push_back(std::make_unique<Event>("vq-log-ready-" + tag + "-" + std::to_string(i)));
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of + here.
    std::string command = "\"";
    for (const std::string& piece : {ExecutableFolder(), std::string("log_host.exe\" \""), folder / "Vorquill.dll",
                                     std::string("\" "), ready.back()->name(), std::string(" "), go.name(),
                                     std::string(" "), std::to_string(kGrabs)})
      command += piece;
    hosts.push_back(std::make_unique<HostProcess>(command, folder.path()));
    ASSERT_TRUE(hosts.back()->started());
    // One after the other, so that the second open's fresh file holds both runs from there on.
    HANDLE waitFor[2] = {ready.back()->get(), hosts.back()->handle()};
    ASSERT_EQ(WaitForMultipleObjects(2, waitFor, FALSE, 60000), WAIT_OBJECT_0) << "host " << i << " did not open";
  }
  SetEvent(go.get());
  for (int i = 0; i < kHosts; ++i) EXPECT_EQ(hosts[i]->Wait(300000), 0u) << "host " << i;

  std::string error;
  const std::vector<LogLineParts> lines = ReadLogFile(folder / VQ_LOG_FILE_NAME, &error);
  EXPECT_EQ(error, "") << "every line whole";
  // Each host took its turns: neither kept the other out of the lock, line after line, until
  // the other's wait ran out and its line went out unordered.
  EXPECT_EQ(CountPrefix(lines, "Log Lines Unlocked"), 0);
  // Each grab logs "Grab Frame" and the board's event, each read the frame's address.
  EXPECT_EQ(Count(lines, "Grab Frame"), kHosts * kGrabs);
  EXPECT_EQ(CountPrefix(lines, "Frame Pointer  "), kHosts * kGrabs);
  EXPECT_GE(CountPrefix(lines, "Event "), kHosts * kGrabs);
  EXPECT_EQ(Count(lines, "Close Driver"), kHosts);
  EXPECT_EQ(Count(lines, "Log Close"), kHosts);
}

}  // namespace
