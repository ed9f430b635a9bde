// The board's misbehaviours on demand: each option off by default, each doing what it says to
// a driver that sets the channel up by the book.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <thread>

#include "board_fixture.h"
#include "time_limit.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits until `counter` reaches at least `value`, at most `limit`.
bool CounterReaches(const BoardLibrary& board, const char* counter, int value, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (board.Counter(counter) < value) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class BoardMisbehaviour : public BoardTest {
 protected:
  // Committed memory of its own for one buffer object in `slot`, so that a test can free it.
  uint32_t AddVirtualBuffer(int slot, void** memory) {
    const int32_t bytes = recorder_.width * recorder_.height * recorder_.bytesPerPixel;
    *memory = VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    EXPECT_NE(*memory, nullptr);
    const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*memory));
    uint32_t buffer = 0;
    EXPECT_EQ(mc_.Create(kMcBufferModel, &buffer), kMcOk);
    EXPECT_EQ(mc_.SetParamInt(buffer, kMcBufferSize, bytes), kMcOk);
    EXPECT_EQ(mc_.SetParamInt(buffer, kMcBufferWidth, recorder_.width), kMcOk);
    EXPECT_EQ(mc_.SetParamInst(buffer, kMcBufferAddress, address), kMcOk);
    EXPECT_EQ(mc_.SetParamInt(buffer, kMcBufferUser, static_cast<int32_t>(address)), kMcOk);
    EXPECT_EQ(mc_.SetParamInst(channel_, kMcAttachBuffer + slot, buffer), kMcOk);
    return buffer;
  }
  bool AnyViolationContains(const std::string& text) {
    const std::vector<std::string> all = board_.Violations();
    return std::any_of(all.begin(), all.end(), [&](const std::string& v) { return v.find(text) != std::string::npos; });
  }
};

TEST_F(BoardMisbehaviour, EveryOptionIsOffByDefault) {
  OpenChannel("Mono8_640x480.cam", 2);
  board_.SetOption("FrameDelayMs", 0);
  Grab(4);
  ASSERT_TRUE(recorder_.WaitFrames(4, 3s));
  ASSERT_EQ(mc_.StopAcq(), kMcOk);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(board_.Counter("StopsFailed"), 0);
  EXPECT_EQ(board_.Counter("LateSignals"), 0);
  EXPECT_EQ(board_.Counter("Answering"), 1);
  std::lock_guard<std::mutex> hold(recorder_.lock);
  EXPECT_EQ(recorder_.signals.size(), 4u) << "only the four frames' signals";
  for (size_t i = 0; i < recorder_.userValues.size(); ++i) {
    EXPECT_EQ(recorder_.userStatus[i], kMcOk);
    EXPECT_EQ(recorder_.signals[i].signalInfo, bufferObjects_[i % 2]);
  }
}

TEST_F(BoardMisbehaviour, FailedStopsStopNothingUntilTheyRunOut) {
  OpenChannel("Mono8_640x480.cam", 2);
  board_.SetOption("FrameDelayMs", 0);
  ASSERT_EQ(board_.SetOption("FailStopAcq", 2), 0);
  EXPECT_EQ(mc_.StopAcq(), kMcInjectedFault);
  EXPECT_EQ(mc_.StopAcq(), kMcInjectedFault);
  EXPECT_EQ(board_.Counter("AcquisitionStarted"), 1);
  EXPECT_EQ(board_.Counter("StopsFailed"), 2);
  Grab(1);
  EXPECT_TRUE(recorder_.WaitFrames(1, 3s)) << "frames still come after a failed stop";
  EXPECT_EQ(mc_.StopAcq(), kMcOk);
  EXPECT_EQ(board_.Counter("AcquisitionStarted"), 0);
  EXPECT_TRUE(Contains("McStopAcq() -> -7"));
}

TEST_F(BoardMisbehaviour, AfterAFailedStopTheBuffersAreWrittenAndSignalledForAWhile) {
  OpenChannel("Mono8_640x480.cam", 0);
  void* memory = nullptr;
  const uint32_t buffer = AddVirtualBuffer(0, &memory);
  ASSERT_NE(memory, nullptr);
  board_.SetOption("FailStopAcq", 1);
  board_.SetOption("TransferAfterFailedStopMs", 300);
  std::memset(memory, 0, 16);
  ASSERT_EQ(mc_.StopAcq(), kMcInjectedFault);
  ASSERT_TRUE(CounterReaches(board_, "TransfersAfterFailedStop", 3, 3s));
  EXPECT_EQ(static_cast<const uint8_t*>(memory)[0], 0xA5) << "no grab, yet the buffer was written";
  EXPECT_TRUE(recorder_.WaitFrames(1, 3s)) << "and signalled";
  {
    std::lock_guard<std::mutex> hold(recorder_.lock);
    EXPECT_EQ(recorder_.signals.front().signalInfo, buffer);
  }
  const auto deadline = Clock::now() + 5s;
  while (board_.Counter("TransfersRunning") != 0 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(board_.Counter("TransfersRunning"), 0) << "the transfers end by themselves";
  const int transfers = board_.Counter("TransfersAfterFailedStop");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(board_.Counter("TransfersAfterFailedStop"), transfers);
  EXPECT_EQ(board_.Counter("Violations"), 0);
  EXPECT_EQ(mc_.StopAcq(), kMcOk);
  VirtualFree(memory, 0, MEM_RELEASE);
}

// A driver that frees what the board may still write fails the board's check, not the process:
// after a failed stop, and for a frame of an ordinary grab.
struct FreedCase {
  const char* name;
  bool failedStop;
  DWORD freeType;  // MEM_RELEASE or MEM_DECOMMIT
  const char* violation;
};
void PrintTo(const FreedCase& c, std::ostream* os) { *os << c.name; }

class BoardFreedMemory : public BoardMisbehaviour, public ::testing::WithParamInterface<FreedCase> {};

TEST_P(BoardFreedMemory, IsAViolationAndNeverWritten) {
  const FreedCase& c = GetParam();
  OpenChannel("Mono8_640x480.cam", 0);
  board_.SetOption("FrameDelayMs", 0);
  void* memory = nullptr;
  AddVirtualBuffer(0, &memory);
  ASSERT_NE(memory, nullptr);
  ASSERT_TRUE(VirtualFree(memory, c.freeType == MEM_DECOMMIT ? 4096 : 0, c.freeType));
  if (c.failedStop) {
    board_.SetOption("FailStopAcq", 1);
    board_.SetOption("TransferAfterFailedStopMs", 2000);
    ASSERT_EQ(mc_.StopAcq(), kMcInjectedFault);
  } else {
    Grab(1);
  }
  const auto deadline = Clock::now() + 3s;
  while (board_.Counter("Violations") == 0 && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(AnyViolationContains(c.violation)) << ::testing::PrintToString(board_.Violations());
  EXPECT_EQ(recorder_.Frames(), 0u) << "a frame that was not written is not signalled";
  ASSERT_EQ(mc_.StopAcq(), kMcOk);
  if (c.freeType == MEM_DECOMMIT) VirtualFree(memory, 0, MEM_RELEASE);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, BoardFreedMemory,
    ::testing::Values(FreedCase{"ReleasedAfterFailedStop", true, MEM_RELEASE, "transfer after a failed stop for buffer#1"},
                      FreedCase{"DecommittedAfterFailedStop", true, MEM_DECOMMIT, "no longer committed"},
                      FreedCase{"ReleasedBeforeAGrab", false, MEM_RELEASE, "frame for buffer#1 into memory"}),
    [](const ::testing::TestParamInfo<FreedCase>& info) { return std::string(info.param.name); });

TEST_F(BoardMisbehaviour, DeletingABufferStillWrittenAfterAFailedStopIsAViolation) {
  OpenChannel("Mono8_640x480.cam", 1);
  board_.SetOption("FailStopAcq", 1);
  board_.SetOption("TransferAfterFailedStopMs", 2000);
  ASSERT_EQ(mc_.StopAcq(), kMcInjectedFault);
  EXPECT_EQ(mc_.Delete(bufferObjects_[0]), kMcOk);
  EXPECT_TRUE(AnyViolationContains("McDelete of buffer#1, written after a failed stop"));
  ASSERT_EQ(mc_.StopAcq(), kMcOk);
}

// The frame signal's record or its address read, wrong as each option asks, once each.
struct SignalCase {
  const char* option;
  bool foreignObject;   // the record names a buffer object never handed out
  int32_t addressSkew;  // the 0x80000 read answers this much past the buffer's address
  int32_t readStatus;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.option; }

class BoardBadSignal : public BoardMisbehaviour, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(BoardBadSignal, OnlyTheNextFramesAreWrong) {
  const SignalCase& c = GetParam();
  OpenChannel("Mono8_640x480.cam", 1);
  board_.SetOption("FrameDelayMs", 0);
  ASSERT_EQ(board_.SetOption(c.option, 1), 0);
  Grab(2);
  ASSERT_TRUE(recorder_.WaitFrames(2, 3s));
  const auto address = static_cast<int32_t>(reinterpret_cast<uintptr_t>(memory_[0]->data()));
  std::lock_guard<std::mutex> hold(recorder_.lock);
  EXPECT_EQ(recorder_.signals[0].signalInfo == bufferObjects_[0], !c.foreignObject);
  EXPECT_EQ(recorder_.userStatus[0], c.readStatus);
  if (c.readStatus == kMcOk) {
    EXPECT_EQ(recorder_.userValues[0], address + c.addressSkew);
  }
  EXPECT_EQ(recorder_.signals[1].signalInfo, bufferObjects_[0]) << "the second frame is right again";
  EXPECT_EQ(recorder_.userStatus[1], kMcOk);
  EXPECT_EQ(recorder_.userValues[1], address);
  EXPECT_EQ(board_.Counter("Violations"), 0);
}

INSTANTIATE_TEST_SUITE_P(Options, BoardBadSignal,
                         ::testing::Values(SignalCase{"ForeignBufferSignals", true, 0, kMcNoSuchObject},
                                           SignalCase{"WrongAddressSignals", false, 16, kMcOk},
                                           SignalCase{"FailAddressReads", false, 0, kMcInjectedFault}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.option); });

TEST_F(BoardMisbehaviour, StrangeSignalsComeWithCodesOfNoMeaningBeforeEachFrame) {
  OpenChannel("Mono8_640x480.cam", 1);
  board_.SetOption("FrameDelayMs", 0);
  ASSERT_EQ(board_.SetOption("StrangeSignals", 1), 0);
  Grab(1);
  ASSERT_TRUE(recorder_.WaitFrames(1, 3s));
  std::lock_guard<std::mutex> hold(recorder_.lock);
  std::vector<int32_t> codes;
  for (const McSignalInfo& s : recorder_.signals) codes.push_back(s.signal);
  EXPECT_EQ(codes, (std::vector<int32_t>{0, 4, -1, 0x7FFFFFFF, kMcSignalFrameDone}));
}

TEST_F(BoardMisbehaviour, ADelayedSignalComesAfterTheGrabHasEnded) {
  OpenChannel("Mono8_640x480.cam", 1);
  board_.SetOption("FrameDelayMs", 0);
  ASSERT_EQ(board_.SetOption("SignalDelayMs", 400), 0);
  Grab(1);
  const auto deadline = Clock::now() + 2s;
  while (board_.Counter("FillsStarted") == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Param(channel_, kMcChannelState), kMcStateIdle) << "the grab is over";
  EXPECT_EQ(recorder_.Frames(), 0u) << "and its frame not signalled yet";
  EXPECT_TRUE(recorder_.WaitFrames(1, 3s));
}

TEST_F(BoardMisbehaviour, ASignalAfterTheStopComesOnceTheStopHasReturned) {
  OpenChannel("Mono8_640x480.cam", 1);
  board_.SetOption("FrameDelayMs", 0);
  ASSERT_EQ(board_.SetOption("SignalAfterStopMs", 50), 0);
  Grab(1);
  ASSERT_TRUE(recorder_.WaitFrames(1, 3s));
  ASSERT_EQ(mc_.StopAcq(), kMcOk);
  EXPECT_EQ(recorder_.calls.load(), 1) << "not yet when the stop returns";
  ASSERT_TRUE(recorder_.WaitFrames(2, 3s)) << "the late signal never came";
  EXPECT_TRUE(CounterReaches(board_, "LateSignals", 1, 1s));
  std::lock_guard<std::mutex> hold(recorder_.lock);
  EXPECT_EQ(recorder_.signals[1].signalInfo, bufferObjects_[0]) << "the last frame's buffer once more";
}

TEST_F(BoardMisbehaviour, ASlowStopLetsFramesComeWhileItTakesItsTime) {
  OpenChannel("Fast_2000fps.cam", 2);
  board_.SetOption("FrameDelayMs", 2);
  ASSERT_EQ(board_.SetOption("StopDelayMs", 200), 0);
  Grab(-1);
  ASSERT_TRUE(recorder_.WaitFrames(1, 3s));
  const size_t before = recorder_.Frames();
  const auto start = Clock::now();
  bool stopped = false;
  ASSERT_TRUE(ReturnsWithin(10s, [&] { stopped = mc_.StopAcq() == kMcOk; }));
  EXPECT_TRUE(stopped);
  EXPECT_GE(Clock::now() - start, 100ms) << "the stop took no time";
  EXPECT_GT(recorder_.Frames(), before) << "no frame came during the slow stop";
  EXPECT_EQ(board_.Counter("CallbacksRunning"), 0);
}

// The threads of this process now.
int ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// No misbehaviour but a library of another kind: its stop returns once the frame thread has
// left its loop, and the thread ends on its own. No frame may come after the stop.
TEST_F(BoardMisbehaviour, AStopWithoutJoinEndsTheFramesAndLeavesTheThreadToEnd) {
  OpenChannel("Fast_2000fps.cam", 2);
  board_.SetOption("FrameDelayMs", 2);
  ASSERT_EQ(board_.SetOption("StopWithoutJoin", 1), 0);
  Grab(-1);
  ASSERT_TRUE(recorder_.WaitFrames(2, 3s));
  const int running = ThreadCount();  // the frame thread among them, since the channel opened
  bool stopped = false;
  ASSERT_TRUE(ReturnsWithin(10s, [&] { stopped = mc_.StopAcq() == kMcOk; }));
  EXPECT_TRUE(stopped);
  EXPECT_EQ(board_.Counter("CallbacksRunning"), 0);
  const size_t frames = recorder_.Frames();
  const auto deadline = Clock::now() + 2s;
  while (ThreadCount() != running - 1 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(ThreadCount(), running - 1) << "the frame thread did not end";
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(recorder_.Frames(), frames) << "a frame came after the stop";
}

TEST_F(BoardMisbehaviour, APulledCableAnswersNothingUntilItIsBack) {
  OpenChannel("Mono8_640x480.cam", 1);
  board_.SetOption("FrameDelayMs", 0);
  ASSERT_EQ(board_.SetOption("StopAnsweringAfter", 2), 0);
  Grab(5);
  ASSERT_TRUE(recorder_.WaitFrames(2, 3s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(recorder_.Frames(), 2u) << "frames after the pull";
  EXPECT_EQ(board_.Counter("Answering"), 0);
  int32_t value = 0;
  EXPECT_EQ(mc_.GetParamInt(channel_, kMcChannelState, &value), kMcNoAnswer);
  EXPECT_EQ(mc_.SetParamInt(channel_, kMcChannelState, kMcStateGrabbing), kMcNoAnswer);
  EXPECT_EQ(mc_.StopAcq(), kMcNoAnswer);
  EXPECT_EQ(mc_.CloseDriver(), kMcNoAnswer);
  EXPECT_EQ(board_.Counter("AcquisitionStarted"), 1) << "a call that is not answered changes nothing";
  EXPECT_TRUE(Contains("McStopAcq(...) -> -9"));

  ASSERT_EQ(board_.SetOption("StopAnsweringAfter", -1), 0);
  EXPECT_EQ(board_.Counter("Answering"), 1);
  Grab(1);
  EXPECT_TRUE(recorder_.WaitFrames(3, 3s)) << "frames come again";
  EXPECT_EQ(mc_.StopAcq(), kMcOk);
}

}  // namespace
