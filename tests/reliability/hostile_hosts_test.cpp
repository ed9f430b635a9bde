// Hosts that call the driver from their own DllMain, and hosts that end while a thread reads:
// each runs as a program of its own (hostile_host.exe, with dllmain_plugin.dll), on all of this
// machine's processors and on two, under a time limit, so a hang fails the case and is ended.
#include <windows.h>

#include <cstdio>
#include <string>

#include "process_usage.h"
#include "reliability_fixture.h"

namespace {

// Large enough for the copy threads, where the driver runs them.
constexpr char kLargeFrames[] = "Width=4096;Height=3000;BytesPerPixel=3";

struct HostCase {
  const char* name;
  const char* which;   // hostile_host's CASE
  bool plugin;         // exit-reading only: the plug-in's detach closes the driver
  bool twoProcessors;  // the host may run on two processors only (no copy threads)
  bool large = true;
  const char* argument = nullptr;  // in place of the exit's event, when given
  const char* boardOptions = "";   // beside the frame size
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

// Wine 8's own fault at a process exit. Wine hands a thread a handle's file descriptor through a
// channel the whole process shares; a thread the exit ends after the server has sent it one and
// before it took it leaves it there, and the next thread to fetch one (the exit's CloseDriver,
// at its first write of the log or the settings, or any DLL writing a file at the exit) takes
// it instead: server_get_unix_fd asserts, on the unix side's stderr out of the test's reach,
// and the process ends at once with this code, the one a SIGABRT in Wine's unix side gives.
// That is no hang and no fault of the driver, but neither is it the host's own result.
constexpr DWORD kWineUnixAbort = 0xC0000029;

std::string ExecutableFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string full = path;
  return full.substr(0, full.find_last_of("\\/") + 1);
}

// The result of one run of the host.
struct HostRun {
  bool ended = false;     // within the limit; otherwise it was ended by the test
  DWORD code = 0;
  DWORD exitMs = 0;       // exit-reading: from the host's signal to the end of the process
};

class ReliabilityHostileHosts : public ReliabilityTest,
                                public ::testing::WithParamInterface<HostCase> {
 protected:
  HostRun RunHost(const HostCase& c) {
    HostRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE exiting = CreateEventA(&inherit, TRUE, FALSE, nullptr);
    const std::string folder = ExecutableFolder();
    std::string command = "\"";
    command += folder;
    command += "hostile_host.exe\" ";
    command += c.which;
    command += " \"";
    command += driver_->path();
    command += "\" ";
    if (c.plugin || std::string(c.which) != "exit-reading") {
      command += "\"";
      command += folder;
      command += "dllmain_plugin.dll\"";
    } else {
      command += "-";
    }
    command += " ";
    command += c.argument != nullptr ? c.argument : std::to_string(reinterpret_cast<uintptr_t>(exiting));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &process)) {
      ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
      CloseHandle(exiting);
      return run;
    }
    if (c.twoProcessors) {
      DWORD_PTR mine = 0, system = 0;
      GetProcessAffinityMask(GetCurrentProcess(), &mine, &system);
      DWORD_PTR two = 0;  // the lowest two processors this process may run on
      int taken = 0;
      for (DWORD_PTR bit = 1; bit != 0 && taken < 2; bit <<= 1) {
        if ((mine & bit) != 0) {
          two |= bit;
          ++taken;
        }
      }
      EXPECT_TRUE(SetProcessAffinityMask(process.hProcess, two));
    }
    ResumeThread(process.hThread);
    HANDLE both[] = {exiting, process.hProcess};
    // The host's own work takes well under a second; 20 s is a hang.
    DWORD waited = WaitForMultipleObjects(2, both, FALSE, 20000);
    if (waited == WAIT_OBJECT_0) {
      const DWORD signalled = GetTickCount();
      waited = WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0 ? WAIT_OBJECT_0 + 1
                                                                             : WAIT_TIMEOUT;
      run.exitMs = GetTickCount() - signalled;
    }
    run.ended = waited == WAIT_OBJECT_0 + 1;
    if (!run.ended) TerminateProcess(process.hProcess, 99);
    GetExitCodeProcess(process.hProcess, &run.code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(exiting);
    return run;
  }
};

TEST_P(ReliabilityHostileHosts, EndAsAHostExpects) {
  const HostCase& c = GetParam();
  std::string options = c.large ? kLargeFrames : "";
  if (*c.boardOptions != '\0') {
    if (!options.empty()) options += ';';
    options += c.boardOptions;
  }
  ASSERT_NO_FATAL_FAILURE(LoadWithBoardBeside("1", options));
  const bool exits = std::string(c.which) == "exit-reading";
  // The exits and the race with another thread's open and close: several runs each, since a
  // hang needs the ending or the other thread to land at the wrong moment.
  const bool races = exits || std::string(c.which) == "attach-while-cycling";
  const int runs = races ? (CyclesFromEnvironment(0) > 0 ? 20 : 5) : 1;
  DWORD slowestExit = 0;
  int wineAborts = 0;
  for (int i = 0; i < runs; ++i) {
    SCOPED_TRACE(::testing::Message() << "run " << i);
    const HostRun run = RunHost(c);
    ASSERT_TRUE(run.ended) << "the host hung and was ended";
    if (exits && run.code == kWineUnixAbort) {
      ++wineAborts;
    } else {
      EXPECT_EQ(run.code, exits ? 7u : 0u) << "see the host's line on stderr";
    }
    if (exits) {
      // The exit itself: nothing in it may wait for a thread the exit has ended.
      EXPECT_LT(run.exitMs, 2000u) << "the exit took " << run.exitMs << " ms";
      if (run.exitMs > slowestExit) slowestExit = run.exitMs;
    }
  }
  // Wine's abort is rare; a case where it struck every run tells nothing of the host's result.
  EXPECT_LT(wineAborts, runs) << "every exit ended in Wine's own abort";
  if (exits)
    std::printf("%s: %d exits, the slowest %lu ms; %d ended in Wine's own abort at the exit\n", c.name, runs,
                slowestExit, wineAborts);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ReliabilityHostileHosts,
    ::testing::Values(HostCase{"OpenInProcessAttach", "attach-open", true, false},
                      HostCase{"OpenInProcessAttachTwoProcessors", "attach-open", true, true},
                      HostCase{"OpenInThreadAttach", "thread-open", true, false},
                      HostCase{"OpenInThreadAttachTwoProcessors", "thread-open", true, true},
                      HostCase{"ReadInThreadAttach", "thread-read", true, false},
                      HostCase{"ReadInThreadAttachSmallFrames", "thread-read", true, false, false},
                      HostCase{"ReadInProcessAttachWhileAnotherThreadCycles", "attach-while-cycling", true, false, false},
                      // The close under the loader lock, with a board whose stop does not wait
                      // for its own thread's end (the simulated board's own stop would).
                      HostCase{"CloseInProcessDetachLeavesCopyThreadsAsleep", "close-workers", true, false,
                               true, nullptr, "StopWithoutJoin=1"},
                      HostCase{"CloseInThreadAttachLeavesCopyThreadsAsleep", "close-workers", true, false,
                               true, "thread", "StopWithoutJoin=1"},
                      HostCase{"CloseInProcessDetachTwoProcessors", "close-workers", true, true, true,
                               nullptr, "StopWithoutJoin=1"},
                      HostCase{"ExitWhileReading", "exit-reading", false, false},
                      HostCase{"ExitWhileReadingTwoProcessors", "exit-reading", false, true},
                      HostCase{"ExitWhileReadingPluginCloses", "exit-reading", true, false},
                      HostCase{"ExitWhileReadingPluginClosesTwoProcessors", "exit-reading", true, true}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

}  // namespace
