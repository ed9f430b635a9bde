// The simulated board loaded and unloaded the way a driver does it, thousands of times: the
// process holds no more memory, handles, threads or thread-local-storage slots afterwards.
// VQ_STRESS_CYCLES sets the count.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "board_interface.h"
#include "board_library.h"
#include "process_usage.h"
#include "temp_folder.h"

namespace {

// Each case repeats a cycle that loads the board DLL, may run one grab through its exports, and
// unloads it again. Process usage is measured after five warm-up cycles and again after the
// counted ones, and the two readings are compared. The event, the frame buffer and the picture
// files are made once and shared by the cycles, so they weigh equally in both readings. A cycle
// reports a fault as text, and an empty string means success.
enum class BoardUse { LoadOnly, GrabOneFrame, GrabOnePicture };

struct BoardCycleCase {
  const char* name;
  BoardUse use;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const BoardCycleCase& c, std::ostream* os) { *os << c.name; }

// The event handle arrives as the 32-bit context that GrabOneFrame registered; signals other than
// frame-done leave the event alone.
void __stdcall SignalFrame(McSignalInfo* info) {
  if (info->signal == kMcSignalFrameDone) SetEvent(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(info->context)));
}

// Opens the board (with `camera`, when given, as the camera file), grabs one small frame into
// `memory`, waits for its callback and releases everything again, as a driver's open, snapshot
// and close do; empty or what went wrong.
std::string GrabOneFrame(const BoardLibrary& board, HANDLE frameDone, std::vector<uint8_t>& memory,
                         const std::string& camera = "") {
  // These are 32-bit __stdcall export names: the number after @ is the argument size in bytes, so
  // @12 means three 4-byte arguments.
  const auto open = board.Entry<decltype(&McOpenDriver)>("_McOpenDriver@4");
  const auto close = board.Entry<decltype(&McCloseDriver)>("_McCloseDriver@0");
  const auto create = board.Entry<decltype(&McCreate)>("_McCreate@8");
  const auto createNm = board.Entry<decltype(&McCreateNm)>("_McCreateNm@8");
  const auto destroy = board.Entry<decltype(&McDelete)>("_McDelete@4");
  const auto start = board.Entry<decltype(&McStartAcq)>("_McStartAcq@0");
  const auto stop = board.Entry<decltype(&McStopAcq)>("_McStopAcq@0");
  const auto setInt = board.Entry<decltype(&McSetParamInt)>("_McSetParamInt@12");
  const auto setInst = board.Entry<decltype(&McSetParamInst)>("_McSetParamInst@12");
  const auto setStr = board.Entry<decltype(&McSetParamStr)>("_McSetParamStr@12");
  const auto registerCallback = board.Entry<decltype(&McRegisterCallback)>("_McRegisterCallback@12");
  if (!open || !close || !create || !createNm || !destroy || !start || !stop || !setInt || !setInst || !setStr ||
      !registerCallback) {
    return "an entry is missing";
  }
  // 32 x 8 pixels at 1 byte each make 256 bytes, the size of the caller's buffer.
  board.SetOption("Width", 32);
  board.SetOption("Height", 8);
  board.SetOption("BytesPerPixel", 1);
  board.SetOption("FrameDelayMs", 0);
  uint32_t channel = 0, buffer = 0;
  // The results are ORed together, so a later success cannot hide an earlier failure; the calls
  // carry on regardless and are judged once, below.
  int32_t status = open(nullptr);
  status |= createNm(kMcChannelName, &channel);
  if (!camera.empty()) status |= setStr(channel, kMcCameraFile, camera.c_str());
  status |= create(kMcBufferModel, &buffer);
  status |= setInt(buffer, kMcBufferSize, static_cast<int32_t>(memory.size()));
  // The address has to fit in 32 bits, and the vector must not be resized while the board holds
  // it.
  status |= setInst(buffer, kMcBufferAddress, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(memory.data())));
  status |= setInst(channel, kMcAttachBuffer, buffer);
  // Registered before acquisition starts, so the frame's signal cannot come before there is a
  // callback to receive it.
  status |= registerCallback(channel, SignalFrame, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(frameDone)));
  status |= setInt(channel, kMcSignalEnable, kMcSignalEnableValue);
  status |= start();
  status |= setInt(channel, kMcChannelState, kMcStateGrabbing);
  std::string fault;
  if (status != kMcOk) fault = "a call failed";
  // Skipped after a failed call, when waiting could cost 5 s in each cycle for a frame that may
  // never come.
  if (fault.empty() && WaitForSingleObject(frameDone, 5000) != WAIT_OBJECT_0) fault = "no frame within 5 s";
  // Runs after a fault too, so a failed cycle still attempts its releases.
  stop();
  destroy(buffer);
  destroy(channel);
  close();
  // Read after the close, so violations recorded during the teardown count as well; an earlier
  // fault keeps precedence.
  if (fault.empty() && board.Counter("Violations") != 0) fault = "the board recorded a violation";
  return fault;
}

class ReliabilityBoardLoadCycles : public ::testing::TestWithParam<BoardCycleCase> {};

TEST_P(ReliabilityBoardLoadCycles, LeaveNoMemoryHandleThreadOrTlsSlotBehind) {
  const BoardCycleCase& c = GetParam();
  // Auto-reset: a successful wait clears the event, so the next cycle waits for its own frame.
  HANDLE frameDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(frameDone, nullptr);
  std::vector<uint8_t> memory(32 * 8);
  // A camera that plays one 32 x 8 grey picture: each cycle finds, decodes and frees it.
  TempFolder folder;
  ASSERT_TRUE(WriteWholeFile(folder / "frame.pgm", "P5\n32 8\n255\n" + std::string(32 * 8, '\x5A')));
  ASSERT_TRUE(WriteWholeFile(folder / "picture.cam", "BytesPerPixel=1\nPictures=frame.pgm\nFrameCode=1\n"));
  const std::string camera = c.use == BoardUse::GrabOnePicture ? folder / "picture.cam" : "";
  auto cycle = [&]() -> std::string {
    BoardLibrary board;  // LoadLibrary here, FreeLibrary at the end of the scope
    if (!board.loaded()) return "the board did not load";
    if (GetModuleHandleA("multicam.dll") == nullptr) return "not loaded by name";
    return c.use == BoardUse::LoadOnly ? std::string() : GrabOneFrame(board, frameDone, memory, camera);
  };
  // One-time allocations of the first loads and grabs fall before the baseline and do not pass for
  // leaks.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(cycle(), "") << "warm-up cycle " << i;
  const ProcessUsage before = MeasureProcessUsage();
  ASSERT_GE(before.firstFreeTlsSlot, 0);
  const int cycles = CyclesFromEnvironment(2000);
  int failed = 0;
  std::string first;
  for (int i = 0; i < cycles; ++i) {
    const std::string fault = cycle();
    // Later faults are only counted: with faults in cycles 3 and 10, failed ends at 2 and first
    // names cycle 3.
    if (!fault.empty() && failed++ == 0) first = "cycle " + std::to_string(i) + ": " + fault;
  }
  // Measured while the event is still open, as in the first reading; closing it earlier would
  // lower the handle count by one and could hide one leaked handle.
  const ProcessUsage after = MeasureProcessUsage();
  CloseHandle(frameDone);
  EXPECT_EQ(failed, 0) << first;
  EXPECT_EQ(GetModuleHandleA("multicam.dll"), nullptr) << "the board stayed loaded";
  const std::string change = ExpectNothingLeftBehind(before, after);
  std::printf("%s: %d cycles; %s\n", c.name, cycles, change.c_str());
}

INSTANTIATE_TEST_SUITE_P(Uses, ReliabilityBoardLoadCycles,
                         ::testing::Values(BoardCycleCase{"LoadOnly", BoardUse::LoadOnly},
                                           BoardCycleCase{"GrabOneFrame", BoardUse::GrabOneFrame},
                                           BoardCycleCase{"GrabOnePicture", BoardUse::GrabOnePicture}),
                         [](const ::testing::TestParamInfo<BoardCycleCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
