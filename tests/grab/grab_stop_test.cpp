// A recording stopped from the console, as a user stops it: the console event sent to the
// running program's own console. The grab ends after the frame in hand, every frame grabbed is
// written and in the CSV, the summary says it was stopped, and the exit code is 11; a second
// press ends the program at once with the pictures on disk whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "grab_checks.h"
#include "grab_process.h"

namespace {

std::string ShotName(int64_t n) {
  char name[64];
  std::snprintf(name, sizeof name, "shots\\frame-%06d.png", static_cast<int>(n));
  return name;
}

int CountFiles(const std::string& pattern) {
  int count = 0;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    ++count;
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return count;
}

// The names of the files matching `pattern`, in no particular order.
std::vector<std::string> FileNames(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.emplace_back(entry.cFileName);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return names;
}

// Lines of the CSV after its header.
int CsvRows(const std::string& path) {
  const std::string text = ReadWholeFile(path);
  int rows = 0;
  for (char c : text) rows += c == '\n';
  return rows > 0 ? rows - 1 : 0;
}

// Waits until `count` pictures are on disk, then sends `event` to the program's console
// `presses` times: this process leaves its own console for the program's, sends, and leaves
// again, ignoring the event itself meanwhile.
void PressWhenRecording(const TempFolder& folder, DWORD processId, DWORD event, int presses, int count) {
  const DWORD start = GetTickCount();
  while (CountFiles(folder / "shots\\frame-*.png") < count && GetTickCount() - start < 60000) Sleep(20);
  FreeConsole();
  ASSERT_TRUE(AttachConsole(processId)) << GetLastError();
  SetConsoleCtrlHandler(nullptr, TRUE);
  for (int i = 0; i < presses; ++i) {
    ASSERT_TRUE(GenerateConsoleCtrlEvent(event, 0)) << GetLastError();
    Sleep(5);
  }
  FreeConsole();
}

// Waits until `count` pictures are on disk, presses Ctrl+C, then presses again every 100 ms
// until the program ends: a press that comes while the console is still handing the program
// the one before may not reach it (Wine's console, on a loaded machine), and the test is of
// what the program does with a second press it gets.
void PressAgainUntilItEnds(const TempFolder& folder, DWORD processId, int count) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
  ASSERT_NE(process, nullptr) << GetLastError();
  const DWORD start = GetTickCount();
  while (CountFiles(folder / "shots\\frame-*.png") < count && GetTickCount() - start < 60000) Sleep(20);
  FreeConsole();
  ASSERT_TRUE(AttachConsole(processId)) << GetLastError();
  SetConsoleCtrlHandler(nullptr, TRUE);
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  for (int i = 0; i < 300 && WaitForSingleObject(process, 100) == WAIT_TIMEOUT; ++i) {
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) break;  // the console went with the program
  }
  FreeConsole();
  CloseHandle(process);
}

struct StopCase {
  const char* name;
  DWORD event;
  const char* eventName;  // as the summary names it
  const char* options;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class GrabConsoleStopTest : public ::testing::TestWithParam<StopCase> {
 protected:
  TempFolder folder_;
};

TEST_P(GrabConsoleStopTest, EndsAfterTheFrameInHandWithEverythingWritten) {
  const StopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "A202k_P48SC.cam", true));
  const GrabRun run = RunGrab(
      folder_, std::string("--record shots/frame-%06d.png ") + c.options,
      [&](DWORD id) { PressWhenRecording(folder_, id, c.event, 1, 10); }, 90000, CREATE_NEW_CONSOLE);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitStoppedByUser)) << run.output;
  const int delivered = SummaryNumber(run.output, "frames delivered");
  ASSERT_GE(delivered, 10) << run.output;
  EXPECT_TRUE(Contains(run.output, "stopped           by the user after " + std::to_string(delivered) + " of ")) << run.output;
  EXPECT_TRUE(Contains(run.output, std::string("(") + c.eventName + ")")) << run.output;
  EXPECT_TRUE(Contains(run.output, Contains(c.options, "--frames 0") ? " of unlimited frames" : " of 100000 frames"))
      << run.output;
  // Every frame grabbed was written, named as the board numbered it, and is in the CSV. A
  // pipelined read the grab loop could not name (held up on a loaded machine) is left out and
  // its number stays unused: the pictures span the frames delivered and those reads.
  EXPECT_TRUE(Contains(run.output, "frames written    " + std::to_string(delivered) + " of " + std::to_string(delivered)))
      << run.output;
  const int readsLeftOut =
      Contains(run.output, "\n  reads left out ") ? SummaryNumber(run.output, "reads left out") : 0;
  const int64_t numbers = delivered + readsLeftOut;
  int found = 0;
  for (int64_t n = 0; n < numbers; ++n) {
    if (!FileExists(folder_ / ShotName(n))) continue;
    ++found;
    EXPECT_TRUE(IsPatternFrame(folder_ / ShotName(n), 1004, 1004, 3, static_cast<uint32_t>(n))) << n;
  }
  EXPECT_EQ(found, delivered) << run.output;
  EXPECT_FALSE(FileExists(folder_ / ShotName(numbers)));
  EXPECT_EQ(CountFiles(folder_ / "shots\\*.part"), 0);
  EXPECT_EQ(CsvRows(folder_ / "shots\\frame.csv"), delivered);
}

INSTANTIATE_TEST_SUITE_P(
    Events, GrabConsoleStopTest,
    ::testing::Values(StopCase{"CtrlCUntilStopped", CTRL_C_EVENT, "Ctrl+C", "--frames 0"},
                      // Wine sends only Ctrl+C to a console's processes (GenerateConsoleCtrlEvent
                      // refuses Ctrl+Break there); the program takes both the same way.
                      StopCase{"CtrlCBeforeTheCount", CTRL_C_EVENT, "Ctrl+C", "--frames 100000"},
                      StopCase{"CtrlCOneAtATime", CTRL_C_EVENT, "Ctrl+C", "--frames 0 --snapshot"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(GrabConsoleStop, SecondPressEndsAtOnceWithWholePictures) {
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder, DriverCopy::kReal, true));
  // --no-drop with PNGs of 36 MB frames keeps the writers busy for seconds after the first
  // press, so the second, which a loaded machine may hand the program a good while later,
  // still finds the run ending (with the default camera the ending could be over first).
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder, "Large_Rgb24_4096x3000.cam", true));
  const GrabRun run = RunGrab(
      folder, "--frames 0 --no-drop --record shots/frame-%06d.png",
      [&](DWORD id) { PressAgainUntilItEnds(folder, id, 5); }, 90000, CREATE_NEW_CONSOLE);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitStoppedByUser)) << run.output;
  EXPECT_TRUE(Contains(run.output, "stopped at once (a second Ctrl+C)")) << run.output;
  EXPECT_FALSE(Contains(run.output, "Summary")) << run.output;
  // What is under a picture's name is a whole picture of the frame of that number. The numbers
  // need not run without a gap: a pipelined read the grab thread could not name (held up on a
  // loaded machine) is left out, and its frame number stays unused.
  const std::vector<std::string> pictures = FileNames(folder / "shots\\frame-*.png");
  EXPECT_GE(pictures.size(), 5u);
  for (const std::string& name : pictures) {
    int number = -1;
    ASSERT_EQ(std::sscanf(name.c_str(), "frame-%d.png", &number), 1) << name;
    EXPECT_TRUE(IsPatternFrame(folder / ("shots\\" + name), 4096, 3000, 3, static_cast<uint32_t>(number))) << name;
  }
}

}  // namespace
