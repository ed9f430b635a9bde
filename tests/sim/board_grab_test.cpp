// Grabbing through the board's real entries: frames, pacing, round robin, abort, stop.
#include <cstring>
#include <thread>

#include "board_fixture.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One camera file and the frame geometry the channel must report for it; the test derives the
// frame size and the expected pattern from these numbers.
struct DepthCase {
  const char* camera;
  int32_t width, height, bytesPerPixel;
};
// GoogleTest finds this by argument-dependent lookup and prints the camera name for a failing case
// instead of the struct's raw bytes.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.camera; }

class BoardGrab : public BoardTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(BoardGrab, OneFrameHoldsExactlyThePatternAndStateReturnsToIdle) {
  const DepthCase& c = GetParam();
  OpenChannel(c.camera);
  EXPECT_EQ(recorder_.width, c.width);
  EXPECT_EQ(recorder_.height, c.height);
  EXPECT_EQ(recorder_.bytesPerPixel, c.bytesPerPixel);
  board_.SetOption("FrameDelayMs", 5);
  Grab(1);
  ASSERT_TRUE(recorder_.WaitFrames(1, 2s));

  const std::vector<uint8_t>& bytes = *memory_[0];
  // The cast comes first so the whole product is computed in size_t. For the 640x480 camera at 3
  // bytes per pixel it is 921,600.
  const size_t frame = static_cast<size_t>(c.width) * c.height * c.bytesPerPixel;
  std::vector<uint8_t> expected(frame);
  FillPattern(expected.data(), 0, c.width, c.height, c.bytesPerPixel);
  EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), frame), 0);
  // This index is one past the last pixel byte, so the fixture's memory must be at least one byte
  // longer than the frame and be prefilled with 0xEE.
  EXPECT_EQ(bytes[frame], 0xEE) << "wrote past the frame";
  {
    std::lock_guard<std::mutex> hold(recorder_.lock);
    // An ASSERT, because the lines below index element 0 and must not run on an empty vector.
    ASSERT_EQ(recorder_.signals.size(), 1u);
    const McSignalInfo& s = recorder_.signals[0];
    EXPECT_EQ(s.instance, channel_);
    EXPECT_EQ(s.signal, kMcSignalFrameDone);
    EXPECT_EQ(s.signalInfo, bufferObjects_[0]);
    EXPECT_EQ(s.spare, 0u);
    EXPECT_EQ(recorder_.userStatus[0], kMcOk);  // a read from inside the callback
    // The parameter is a signed 32-bit value, so an address from 0x80000000 up arrives negative;
    // the cast reads it back as unsigned before the comparison.
    EXPECT_EQ(static_cast<uint32_t>(recorder_.userValues[0]), reinterpret_cast<uintptr_t>(bytes.data()));
    EXPECT_EQ(recorder_.frameCodes[0], 0u);
  }
  // The frame is recorded from inside the callback, when the channel may not be idle yet, so the
  // state is polled. A time-out only ends the loop; the check after it reports the failure.
  const auto deadline = Clock::now() + 2s;
  while (Param(channel_, kMcChannelState) != kMcStateIdle && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(Param(channel_, kMcChannelState), kMcStateIdle);
  EXPECT_EQ(board_.Counter("FramesDelivered"), 1);
  EXPECT_EQ(board_.Counter("Violations"), 0);
  EXPECT_TRUE(Contains("McSetParamInt(channel#1, 0x5C000, 1) -> 0"));
  // The context is printed as an unsigned decimal address, while handles appear as numbered names.
  // The buffer address in the next check is printed from an int32_t, so it may carry a minus sign.
  EXPECT_TRUE(Contains("Signal(" + std::to_string(reinterpret_cast<uintptr_t>(&recorder_)) + ", channel#1, 2, buffer#1)"));
  EXPECT_TRUE(Contains("McGetParamInt(buffer#1, 0x80000, &" + std::to_string(recorder_.userValues[0]) + ") -> 0"));
}

// Four cases keep the size and vary the depth, from 307,200 to 1,228,800 bytes; the last changes
// the size as well, to 1004 * 1004 * 3 = 3,024,048. With no name generator, GoogleTest numbers the
// cases.
INSTANTIATE_TEST_SUITE_P(Cameras, BoardGrab,
                         ::testing::Values(DepthCase{"Mono8_640x480.cam", 640, 480, 1},
                                           DepthCase{"Mono16_640x480.cam", 640, 480, 2},
                                           DepthCase{"Rgb24_640x480.cam", 640, 480, 3},
                                           DepthCase{"Rgb32_640x480.cam", 640, 480, 4},
                                           DepthCase{"A202k_P48SC.cam", 1004, 1004, 3}));

TEST_F(BoardTest, SequenceFillsAttachedBuffersInTurnAndCountsFrames) {
  OpenChannel("Fast_2000fps.cam", 3);
  board_.SetOption("FrameDelayMs", 0);
  Grab(5);
  ASSERT_TRUE(recorder_.WaitFrames(5, 3s));
  // Idle once the last frame's callback has returned: a sixth frame would come before.
  ASSERT_TRUE(WaitUntil([&] { return Param(channel_, kMcChannelState) == kMcStateIdle; }))
      << "the sequence did not end";
  std::lock_guard<std::mutex> hold(recorder_.lock);
  ASSERT_EQ(recorder_.userValues.size(), 5u) << "a sequence of 5 gives 5 frames";
  for (size_t i = 0; i < 5; ++i) {
    // Five frames over three buffers land in slots 0, 1, 2, 0, 1.
    EXPECT_EQ(recorder_.signals[i].signalInfo, bufferObjects_[i % 3]) << i;
    // The code was read inside the callback, so frame 3 refilling slot 0 later does not change
    // what was recorded for frame 0.
    EXPECT_EQ(recorder_.frameCodes[i], i);
    EXPECT_EQ(recorder_.userStatus[i], kMcOk) << "callbacks overlapped";
  }
}

// A grab and the time its first frame should take. With -1 the camera sets the pace, so 2 frames
// per second gives 500 ms; a delay of 0 or more is expected to replace that period.
struct PeriodCase {
  const char* name;
  const char* camera;
  int32_t delayMs;  // -1: the camera's rate
  int expectedMs;
};
void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }

class BoardPeriod : public BoardTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(BoardPeriod, FrameComesOnePeriodAfterTheGrab) {
  const PeriodCase& c = GetParam();
  OpenChannel(c.camera);
  board_.SetOption("FrameDelayMs", c.delayMs);
  // Taken before the grab so the whole period is measured. The end time comes from the recorder,
  // so a late wake-up of this thread adds nothing.
  const auto start = Clock::now();
  Grab(1);
  ASSERT_TRUE(recorder_.WaitFrames(1, 3s));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(recorder_.times[0] - start).count();
  // The cast to milliseconds truncates, hence the one millisecond of slack below. The slack above
  // is for a busy machine: the 500 ms case passes from 499 to 1199.
  EXPECT_GE(elapsed, c.expectedMs - 1);
  EXPECT_LT(elapsed, c.expectedMs + 700);
}

// Both cases use the same camera, so only the option differs. Test names allow no dots, so the
// name field serves here and not the camera file.
INSTANTIATE_TEST_SUITE_P(Pacing, BoardPeriod,
                         ::testing::Values(PeriodCase{"SlowCamera", "Slow_2fps.cam", -1, 500},
                                           PeriodCase{"DelayOption", "Slow_2fps.cam", 120, 120}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, FastCameraStreamsAboveOneKilohertzWithoutOverlap) {
  OpenChannel("Fast_2000fps.cam", 3);
  const auto start = Clock::now();
  // A count of -1 grabs without an end, so the sequence runs until StopAcq below.
  Grab(-1);
  ASSERT_TRUE(recorder_.WaitFrames(500, 5s));
  // Read before StopAcq, so the time spent stopping is not counted. At the camera's rate 500
  // frames take 0.25 s, an eighth of the limit.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_EQ(mc_.StopAcq(), kMcOk);
  EXPECT_LT(seconds, 2.0) << "500 frames at 2000 per second";
  std::lock_guard<std::mutex> hold(recorder_.lock);
  // Covers every frame recorded, which can be more than 500 because frames go on until the stop.
  // The ASSERTs end the test at the first gap, since one lost frame would shift all later codes.
  for (size_t i = 0; i < recorder_.frameCodes.size(); ++i) {
    ASSERT_EQ(recorder_.frameCodes[i], i);
    ASSERT_EQ(recorder_.userStatus[i], kMcOk) << "callbacks overlapped";
  }
}

// One way to abort: the channel parameter to write and the value to write to it.
struct AbortCase {
  const char* name;
  int32_t param, value;
};
void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }

class BoardAbort : public BoardTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(BoardAbort, DropsTheFrameInProgressAndTheNextGrabWorks) {
  OpenChannel("Rgb24_640x480.cam");
  board_.SetOption("FrameDelayMs", 150);
  Grab(1);
  ASSERT_EQ(mc_.SetParamInt(channel_, GetParam().param, GetParam().value), kMcOk);
  // Read once without polling: the channel must already be idle when the aborting call returns.
  EXPECT_EQ(Param(channel_, kMcChannelState), kMcStateIdle);
  // The wait outlasts the 150 ms frame delay, so a frame that survived the abort would show up
  // here. As none came, the later wait for one frame can only be met by the second grab.
  EXPECT_FALSE(recorder_.WaitFrames(1, 400ms));
  board_.SetOption("FrameDelayMs", 5);
  Grab(1);
  EXPECT_TRUE(recorder_.WaitFrames(1, 2s));
  EXPECT_EQ(board_.Counter("FramesDelivered"), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, BoardAbort,
                         ::testing::Values(AbortCase{"StateIdle", kMcChannelState, kMcStateIdle},
                                           AbortCase{"AbortMode", kMcAcquisitionMode, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, AbortWhileTheFrameIsFilledDropsIt) {
  OpenChannel("Rgb24_640x480.cam");
  board_.SetOption("FrameDelayMs", 0);
  ASSERT_EQ(board_.SetOption("FillDelayMs", 300), 0);
  Grab(1);
  const auto deadline = Clock::now() + 2s;
  // Volatile makes the loop read memory on each pass while the board fills it. The first byte
  // leaving 0xEE marks the start of the fill, which relies on the pattern of frame 0 not beginning
  // with 0xEE.
  volatile const uint8_t* first = memory_[0]->data();
  while (*first == 0xEE && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_NE(*first, 0xEE) << "the fill never began";
  ASSERT_EQ(mc_.SetParamInt(channel_, kMcChannelState, kMcStateIdle), kMcOk);
  // Twice the 300 ms fill delay, so a fill that ran on to its end would have been signalled within
  // this window.
  EXPECT_FALSE(recorder_.WaitFrames(1, 600ms)) << "an aborted frame was signalled";
  EXPECT_EQ(board_.Counter("FramesAborted"), 1);
  EXPECT_EQ(board_.Counter("FramesDelivered"), 0);
}

TEST_F(BoardTest, SuppressedFramesNeverCome) {
  OpenChannel("Rgb24_640x480.cam");
  board_.SetOption("FrameDelayMs", 5);
  ASSERT_EQ(board_.SetOption("SuppressFrames", 1), 0);
  Grab(3);
  EXPECT_FALSE(recorder_.WaitFrames(1, 300ms));
  EXPECT_EQ(board_.Counter("FramesDelivered"), 0);
  EXPECT_EQ(memory_[0]->at(0), 0xEE) << "the buffer was written";
}

// Grabs once and then lifts one obstacle at a time. Acquisition is stopped before signals are
// enabled, so each wait has just one condition missing, and the last frame comes without a second
// grab.
TEST_F(BoardTest, FramesNeedSignalsAcquisitionAndGrabbingState) {
  OpenChannel("Rgb24_640x480.cam");
  board_.SetOption("FrameDelayMs", 0);
  ASSERT_EQ(mc_.SetParamInt(channel_, kMcSignalEnable, 0), kMcOk);
  Grab(1);
  EXPECT_FALSE(recorder_.WaitFrames(1, 150ms)) << "signals disabled";
  ASSERT_EQ(mc_.StopAcq(), kMcOk);
  ASSERT_EQ(mc_.SetParamInt(channel_, kMcSignalEnable, kMcSignalEnableValue), kMcOk);
  EXPECT_FALSE(recorder_.WaitFrames(1, 150ms)) << "acquisition stopped";
  ASSERT_EQ(mc_.StartAcq(), kMcOk);
  EXPECT_TRUE(recorder_.WaitFrames(1, 2s)) << "the pending sequence runs once all three hold";
}

TEST_F(BoardTest, StopAcqWithFramesInFlightLeavesNoCallbackRunning) {
  OpenChannel("Fast_2000fps.cam", 3);
  // Sleeping in the callback makes it likely that one is running when StopAcq is called, so the
  // stop has to wait for it.
  recorder_.callbackSleepMs = 2;
  board_.SetOption("FrameDelayMs", 0);
  Grab(-1);
  ASSERT_TRUE(recorder_.WaitFrames(10, 3s));
  ASSERT_EQ(mc_.StopAcq(), kMcOk);
  EXPECT_EQ(recorder_.inside.load(), 0);
  EXPECT_EQ(board_.Counter("CallbacksRunning"), 0);
  EXPECT_EQ(board_.Counter("AcquisitionStarted"), 0);
  const int calls = recorder_.calls.load();
  std::this_thread::sleep_for(100ms);  // a quiet window: no event can say that nothing came
  EXPECT_EQ(recorder_.calls.load(), calls) << "a callback came after McStopAcq returned";
}

TEST_F(BoardTest, ExtraSignalsSurroundEachFrameWithOtherCodes) {
  OpenChannel("Rgb24_640x480.cam");
  board_.SetOption("FrameDelayMs", 0);
  ASSERT_EQ(board_.SetOption("ExtraSignals", 1), 0);
  Grab(1);
  ASSERT_TRUE(recorder_.WaitFrames(1, 2s));
  // Idle once the frame's last signal has returned.
  ASSERT_TRUE(WaitUntil([&] { return Param(channel_, kMcChannelState) == kMcStateIdle; }))
      << "the sequence did not end";
  std::lock_guard<std::mutex> hold(recorder_.lock);
  ASSERT_EQ(recorder_.signals.size(), 3u);
  EXPECT_EQ(recorder_.signals[0].signal, kMcSignalFrameStart);
  EXPECT_EQ(recorder_.signals[1].signal, kMcSignalFrameDone);
  EXPECT_EQ(recorder_.signals[2].signal, kMcSignalFrameEnd);
  // All three signals of a frame must name the same buffer; WaitFrames counted just the middle
  // one.
  for (const McSignalInfo& s : recorder_.signals) EXPECT_EQ(s.signalInfo, bufferObjects_[0]);
}

}  // namespace

// The turn of the buffers: each fill the board begins takes the next attached buffer, and a
// fill dropped by an abort has used its turn; an abort before the fill began has not. Two
// dropped fills after a frame bring the turn round to the buffer holding that frame.
struct RotationCase {
  const char* name;
  int abortsDuringFill;
  int abortsBeforeFill;
  // Equals (1 + abortsDuringFill) % 3 with the three buffers attached; abortsBeforeFill plays no
  // part.
  size_t expectedSlot;  // of the frame grabbed after the aborts; the first frame is in slot 0
};
void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.name; }

class BoardRotation : public BoardTest, public ::testing::WithParamInterface<RotationCase> {
 protected:
  // Grabs and aborts once the fill has begun (FillDelayMs holds the fill open), or at once
  // while the sequence still waits for its frame.
  void GrabAndAbort(bool duringFill) {
    // The counters run on through the whole test, so each call compares against the values it
    // found on entry.
    const int started = board_.Counter("FillsStarted");
    const int aborted = board_.Counter("FramesAborted");
    // The 500 ms delay keeps the fill from starting before the abort below; with 0 it starts at
    // once and the loop waits for it.
    board_.SetOption("FrameDelayMs", duringFill ? 0 : 500);
    Grab(1);
    const auto deadline = Clock::now() + 2s;
    while (duringFill && board_.Counter("FillsStarted") == started && Clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    // A failed ASSERT returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to end the test too.
    ASSERT_EQ(mc_.SetParamInt(channel_, kMcAcquisitionMode, kMcAcquisitionAbort), kMcOk);
    // Waits for the drop to be counted before the next grab, sharing the 2 s deadline with the
    // loop above.
    while (duringFill && board_.Counter("FramesAborted") == aborted && Clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(board_.Counter("FillsStarted"), started + (duringFill ? 1 : 0));
    EXPECT_EQ(board_.Counter("FramesAborted"), aborted + (duringFill ? 1 : 0));
  }
};

TEST_P(BoardRotation, EveryFillBegunTakesTheNextBufferAbortedOrNot) {
  const RotationCase& c = GetParam();
  OpenChannel("Rgb24_640x480.cam", 3);
  board_.SetOption("FrameDelayMs", 0);
  Grab(1);
  ASSERT_TRUE(recorder_.WaitFrames(1, 3s));
  // Set after the first frame, so that one fills at full speed; from here each fill stays open
  // long enough to be aborted.
  board_.SetOption("FillDelayMs", 200);
  for (int i = 0; i < c.abortsDuringFill; ++i) ASSERT_NO_FATAL_FAILURE(GrabAndAbort(true));
  for (int i = 0; i < c.abortsBeforeFill; ++i) ASSERT_NO_FATAL_FAILURE(GrabAndAbort(false));
  // Both delays are cleared, since GrabAndAbort can leave a frame delay of 500 ms behind.
  board_.SetOption("FillDelayMs", 0);
  board_.SetOption("FrameDelayMs", 0);
  Grab(1);
  // The count includes the first frame, so 2 means the frame grabbed after the aborts has come.
  ASSERT_TRUE(recorder_.WaitFrames(2, 3s));
  // The board counts a signalled frame once the callback has returned, a moment after the
  // recorder saw it.
  const auto deadline = Clock::now() + 2s;
  while (board_.Counter("FramesSignalled") < 2 && Clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  std::lock_guard<std::mutex> hold(recorder_.lock);
  ASSERT_EQ(recorder_.userValues.size(), 2u) << "aborted fills are not signalled";
  EXPECT_EQ(recorder_.signals[0].signalInfo, bufferObjects_[0]);
  EXPECT_EQ(recorder_.signals.back().signalInfo, bufferObjects_[c.expectedSlot]);
  // The two signalled frames plus each fill dropped midway: 4 for two aborts during the fill, 2
  // for two aborts before it.
  EXPECT_EQ(board_.Counter("FillsStarted"), 2 + c.abortsDuringFill);
  EXPECT_EQ(board_.Counter("FramesSignalled"), 2);
  EXPECT_EQ(board_.Counter("FillsUnsignalled"), 0);
}

// With two dropped fills the turn goes 0, then 1 and 2 dropped, then 0 again, the slot holding the
// first frame. Two aborts before the fill leave the turn at 1, as with none.
INSTANTIATE_TEST_SUITE_P(
    Aborts, BoardRotation,
    ::testing::Values(RotationCase{"None", 0, 0, 1}, RotationCase{"OneDuringFill", 1, 0, 2},
                      RotationCase{"TwoDuringFillComeRoundToTheCurrentFrame", 2, 0, 0},
                      RotationCase{"BeforeFillKeepTheTurn", 0, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });
