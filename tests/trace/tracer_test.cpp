// The tracer as a user installs it: its exports, where it finds the vendor's library, what it
// does when there is none, where its traces go and how they are numbered, its size limit, and
// the entries the driver only looks up.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "acquisition/vendor_api.h"
#include "board_library.h"
#include "driver_library.h"
#include "line_match.h"
#include "log_file.h"
#include "settings_file.h"
#include "temp_folder.h"
#include "trace_support.h"
#include "vorquill.h"

namespace {

struct EntryName {
  const char* name;
  bool called;
};
#define VQ_TEST_CALLED(name, bytes, parameters) {"_" #name "@" #bytes, true},
#define VQ_TEST_FOUND(name, bytes) {"_" #name "@" #bytes, false},
constexpr EntryName kDriverEntries[] = {VQ_VENDOR_ENTRIES(VQ_TEST_CALLED, VQ_TEST_FOUND)};
#undef VQ_TEST_CALLED
#undef VQ_TEST_FOUND

// Sets an environment variable for a scope and restores it afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    char old[32768];
    const DWORD length = GetEnvironmentVariableA(name, old, sizeof old);
    had_ = length > 0 && length < sizeof old;
    if (had_) old_.assign(old, length);
    SetEnvironmentVariableA(name, value.c_str());
  }
  ~ScopedVariable() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }
  std::string old() const { return old_; }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

std::string OriginalPath() {
  char value[32768];
  const DWORD length = GetEnvironmentVariableA("PATH", value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

// A folder of the test's own as the current folder, the driver's settings in it, and the
// tracer installed there; the driver finds the tracer through PATH, as it finds a library in
// the host's folder, and nothing of the test holds the tracer or the board.
class InstalledTracer : public ::testing::Test {
 protected:
  void Install(const std::vector<std::string>& settings, const std::string& pathAfter = "") {
    ASSERT_TRUE(WriteSettingsFile(folder_ / "VORQUILL.ini", "Rgb24_640x480.cam", "1"));
    ASSERT_TRUE(InstallTracer(folder_.path(), settings));
    path_ = std::make_unique<ScopedVariable>("PATH", folder_.path() + ";" + pathAfter + OriginalPath());
  }
  std::vector<std::string> Log() const {
    std::vector<std::string> log;
    for (const std::string& line : LogMessages(folder_ / VQ_LOG_FILE_NAME)) log.push_back(MaskLogLine(line));
    return log;
  }
  // The tracer left the process (its flush thread ends after the vendor driver's close).
  bool TracerUnloaded() const {
    const DWORD start = GetTickCount();
    while (GetModuleHandleA((folder_ / "multicam.dll").c_str()) != nullptr) {
      if (GetTickCount() - start > 10000) return false;
      Sleep(5);
    }
    return true;
  }

  TempFolder folder_;
  CurrentDirectory cwd_{folder_.path()};
  std::unique_ptr<ScopedVariable> path_;
};

TEST(TracerExports, EveryEntryTheDriverLooksUpAndNothingElse) {
  // Loaded as data: no vendor library is needed to read the export table.
  HMODULE tracer = LoadLibraryExA(TracerPath().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(tracer, nullptr);
  for (const EntryName& entry : kDriverEntries) {
    EXPECT_NE(GetProcAddress(tracer, entry.name), nullptr) << entry.name;
  }
  const auto* base = reinterpret_cast<const BYTE*>(tracer);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  EXPECT_EQ(exports->NumberOfNames, sizeof kDriverEntries / sizeof kDriverEntries[0]);
  FreeLibrary(tracer);
}

// The default search finds the board on PATH behind the tracer, skipping the tracer itself.
// Each close unloads the library and each open loads it again: two loads, two traces,
// numbered, each whole, the second naming the handles from 1 again.
TEST_F(InstalledTracer, FindsTheLibraryBehindItselfAndWritesOneTracePerLoad) {
  Install({}, BoardFolder() + ";");
  ScopedVariable options("VQ_SIM_OPTIONS", "FrameDelayMs=20");
  {
    DriverLibrary driver(folder_);
    ASSERT_TRUE(driver.loaded());
    std::vector<uint8_t> frame(640 * 480 * 3);
    for (int open = 0; open < 2; ++open) {
      ASSERT_EQ(driver->OpenDriver(), 0);
      driver->Snapshot();
      EXPECT_EQ(driver->ReadFrame(frame.data()), static_cast<int32_t>(frame.size()));
      driver->CloseDriver();
      EXPECT_EQ(GetModuleHandleA((folder_ / "multicam.dll").c_str()), nullptr) << "unloaded by the close";
    }
  }
  const std::vector<std::string> traces = TraceFiles(folder_.path());
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0], folder_ / "multicam-trace-0001.txt");
  EXPECT_EQ(traces[1], folder_ / "multicam-trace-0002.txt");

  for (const std::string& trace : traces) {
    const std::vector<TraceRecord> records = ReadTrace(trace);
    const std::vector<std::string> notes = TraceNotes(records);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].rfind("Vorquill trace ", 0), 0u) << notes[0];
    // Wine may name the folder in either case; the file is the board's.
    std::string found = notes[1], expected = "vendor library " + BoardFolder() + "multicam.dll";
    std::transform(found.begin(), found.end(), found.begin(), ::tolower);
    std::transform(expected.begin(), expected.end(), expected.begin(), ::tolower);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(notes[2], "tracer unloaded");
    const std::vector<std::string> calls = TraceCalls(records);
    ASSERT_GT(calls.size(), 3u);
    EXPECT_TRUE(LinesMatch({calls.begin(), calls.begin() + 3},
                           {"McOpenDriver(NULL) -> 0", "McGetParamStr(board, 0xC000, &\"SIMGRAB-01\", 16) -> 0",
                            "McCreateNm(\"VALUE_M\", &channel#1) -> 0"}));
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Signal(0, channel#1, 2, buffer#1)"), calls.end());
    EXPECT_EQ(calls.back(), "McCloseDriver() -> 0");
    // The signal came on a thread of the library's own, the calls on the host's.
    for (const TraceRecord& record : records) {
      if (record.text.rfind("Signal(", 0) == 0) {
        EXPECT_NE(record.thread, GetCurrentThreadId());
      }
      if (record.text.rfind("McOpenDriver(", 0) == 0) {
        EXPECT_EQ(record.thread, GetCurrentThreadId());
      }
    }
  }
}

TEST_F(InstalledTracer, TracesGoToTheFolderItsSettingsNameAndNeverOverwriteOne) {
  TempFolder traces;
  ASSERT_TRUE(WriteWholeFile(traces / "multicam-trace-0001.txt", "kept\r\n"));
  ASSERT_TRUE(WriteWholeFile(traces / "multicam-trace-0002.txt", "kept too\r\n"));
  Install({"Library=" + DefaultBoardPath(), "Folder=" + traces.path()});
  {
    DriverLibrary driver(folder_);
    ASSERT_EQ(driver->OpenDriver(), 0);
    driver->CloseDriver();
  }
  ASSERT_TRUE(TracerUnloaded());
  EXPECT_TRUE(TraceFiles(folder_.path()).empty());
  ASSERT_EQ(TraceFiles(traces.path()).size(), 3u);
  EXPECT_EQ(ReadWholeFile(traces / "multicam-trace-0001.txt"), "kept\r\n");
  EXPECT_EQ(ReadWholeFile(traces / "multicam-trace-0002.txt"), "kept too\r\n");
  EXPECT_EQ(TraceCalls(ReadTrace(traces / "multicam-trace-0003.txt")).back(), "McCloseDriver() -> 0");
}

// A trace that reaches its limit stops, with a note; the grab goes on, every frame read.
TEST_F(InstalledTracer, ATraceAtItsLimitStopsTracingNotTheGrab) {
  Install({"Library=" + DefaultBoardPath(), "LimitKB=4"});
  ScopedVariable options("VQ_SIM_OPTIONS", "FrameDelayMs=5");
  int read = 0;
  {
    DriverLibrary driver(folder_);
    ASSERT_EQ(driver->OpenDriver(), 0);
    std::vector<uint8_t> frame(640 * 480 * 3);
    for (int i = 0; i < 40; ++i) {
      driver->Snapshot();
      read += driver->ReadFrame(frame.data()) == static_cast<int32_t>(frame.size()) ? 1 : 0;
    }
    driver->CloseDriver();
  }
  EXPECT_EQ(read, 40);
  std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Event *  2"), 40);
  ASSERT_TRUE(TracerUnloaded());
  const std::vector<std::string> traces = TraceFiles(folder_.path());
  ASSERT_EQ(traces.size(), 1u);
  const std::string text = ReadWholeFile(traces[0]);
  EXPECT_LE(text.size(), 4096u + 200u) << "the limit and one last note";
  const std::vector<std::string> notes = TraceNotes(ReadTrace(traces[0]));
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back(), "tracing stopped: the trace reached its size limit; the calls go on unrecorded");
}

// No vendor library, or one without an entry the driver calls: the tracer refuses to load, so
// the driver fails its open as it fails with no library at all; the trace says which.
struct MissingCase {
  const char* name;
  std::string library;  // the Library setting; empty: none, and no board on PATH
  const char* note;     // the trace's last note, "*" for any run of characters
};

class MissingLibrary : public InstalledTracer, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingLibrary, FailsTheOpenAsNoLibraryDoes) {
  // First the driver with no multicam.dll anywhere it looks.
  std::vector<std::string> noLibraryLog;
  int32_t noLibraryResult = -1, noLibraryError = -1;
  {
    TempFolder bare;
    CurrentDirectory cwd(bare.path());
    ASSERT_TRUE(WriteSettingsFile(bare / "VORQUILL.ini", "Rgb24_640x480.cam", "1"));
    DriverLibrary driver(bare);
    noLibraryResult = driver->OpenDriver();
    noLibraryError = driver->DeviceError();
    driver->CloseDriver();
    for (const std::string& line : LogMessages(bare / VQ_LOG_FILE_NAME)) noLibraryLog.push_back(MaskLogLine(line));
  }
  ASSERT_NE(noLibraryResult, 0);
  std::vector<std::string> settings;
  if (!GetParam().library.empty()) settings.push_back("Library=" + GetParam().library);
  Install(settings);
  {
    DriverLibrary driver(folder_);
    EXPECT_EQ(driver->OpenDriver(), noLibraryResult);
    EXPECT_EQ(driver->DeviceError(), noLibraryError);
    driver->CloseDriver();
  }
  EXPECT_EQ(Log(), noLibraryLog);
  EXPECT_EQ(GetModuleHandleA((folder_ / "multicam.dll").c_str()), nullptr);
  // One trace per attempt to load it, each saying why.
  const std::vector<std::string> traces = TraceFiles(folder_.path());
  ASSERT_FALSE(traces.empty());
  for (const std::string& trace : traces) {
    const std::vector<TraceRecord> records = ReadTrace(trace);
    EXPECT_TRUE(TraceCalls(records).empty());
    const std::vector<std::string> notes = TraceNotes(records);
    ASSERT_FALSE(notes.empty());
    EXPECT_TRUE(LinesMatch({notes.back()}, {GetParam().note}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingLibrary,
    ::testing::Values(
        MissingCase{"NoneOnTheSearch", "", "no vendor library multicam.dll found besides the tracer: the tracer does not load"},
        MissingCase{"NamedFileMissing", "C:\\no-such-folder\\multicam.dll",
                    "the vendor library C:\\no-such-folder\\multicam.dll is missing: the tracer does not load"},
        MissingCase{"RelativeNameRefused", "multicam-vendor.dll",
                    "no vendor library multicam.dll found besides the tracer: the tracer does not load"},
        MissingCase{"EntryMissing", MissingEntryBoardPath(), "the vendor library * has no _McStopAcq@0: the tracer does not load"}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

// The entries the driver only looks up are forwarded too, and traced as the board journals
// them, arguments and all.
TEST(TracerForwarding, EntriesOnlyLookedUpReachTheLibraryAndAreTraced) {
  TempFolder folder;
  ASSERT_TRUE(InstallTracer(folder.path(), {"Library=" + DefaultBoardPath()}));
  HMODULE tracer = LoadLibraryA((folder / "multicam.dll").c_str());
  ASSERT_NE(tracer, nullptr);
  {
    BoardLibrary board;
    board.Reset();
    auto find = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(tracer, name)); };
    using Open = int32_t(__stdcall*)(const void*);
    using NmInt = int32_t(__stdcall*)(uint32_t, const char*, int32_t);
    using NmFloat = int32_t(__stdcall*)(uint32_t, const char*, double);
    using GetInt = int32_t(__stdcall*)(uint32_t, const char*, int32_t*);
    using Float = int32_t(__stdcall*)(uint32_t, int32_t, double);
    using Wait = int32_t(__stdcall*)(uint32_t, int32_t, uint32_t, McSignalInfo*);
    using Close = int32_t(__stdcall*)();
    ASSERT_EQ(reinterpret_cast<Open>(find("_McOpenDriver@4"))(nullptr), 0);
    int32_t value = 0;
    McSignalInfo info{};
    EXPECT_EQ(reinterpret_cast<NmInt>(find("_McSetParamNmInt@12"))(0x20000000, "Gain", 5), -6);
    EXPECT_EQ(reinterpret_cast<NmFloat>(find("_McSetParamNmFloat@16"))(0x20000000, "Exposure \"ms\"", 1.5), -6);
    EXPECT_EQ(reinterpret_cast<GetInt>(find("_McGetParamNmInt@12"))(0x20000000, "Gain", &value), -6);
    EXPECT_EQ(reinterpret_cast<Float>(find("_McSetParamFloat@16"))(0x20000000, 0x1000, 2.5), -6);
    EXPECT_EQ(reinterpret_cast<Wait>(find("_McWaitSignal@16"))(0x20000000, 2, 1000, &info), -6);
    EXPECT_EQ(reinterpret_cast<Close>(find("_McCloseDriver@0"))(), 0);
    const std::vector<std::string> journal = board.Journal();
    EXPECT_EQ(journal.size(), 7u);
    // The trace is written out by the flush thread, and at once by the close.
    const std::vector<std::string> traces = TraceFiles(folder.path());
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(TraceCalls(ReadTrace(traces[0])), journal);
  }
  FreeLibrary(tracer);
}

}  // namespace
