// A second thread's call while one thread loops Snapshot and ReadFrame, as a grab loop does:
// the driver lock serves it after at most the grab in progress, not when the loop happens to
// let go. The test counts the loop's calls while the second thread waits (an order, not a
// time) and prints the waits it measured; ./run stress makes 30 tries of each.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "dialog_search.h"
#include "process_usage.h"
#include "reliability_fixture.h"
#include "wait_until.h"

namespace {

enum class SecondCall { Close, FrameInfo, Dialog };

struct FairnessCase {
  const char* name;
  SecondCall call;
  const char* logging;  // the settings file's "Logging"
  bool loop = true;     // false: the driver idle, for a baseline of the call's own time
};

void PrintTo(const FairnessCase& c, std::ostream* os) { *os << c.name; }

// The default camera's 3 MB frames: each read copies for a while.
constexpr const char* kLoopCamera = "A202k_P48SC.cam";
constexpr size_t kLoopFrameBytes = size_t{1004} * 1004 * 3;
// A lock served in arrival order lets the loop finish the call it is in and perhaps the one
// whose ticket it drew first; the rest is room for a second thread descheduled between noting
// the count and drawing its own ticket on a loaded machine. A lock the loop takes straight
// back lets it make dozens to hundreds of calls.
constexpr int kMostLoopCalls = 10;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class ReliabilityFairness : public ReliabilityTest, public ::testing::WithParamInterface<FairnessCase> {
 protected:
  // The loop's calls made while the second call waited, and how long it waited (for the
  // dialog: until it was shown). -1 calls: the call did not complete.
  struct Wait {
    int loopCalls = -1;
    double ms = 0;
  };

  Wait OneTry(SecondCall call, bool withLoop) {
    const DriverExports& d = *driver_->operator->();
    Wait wait;
    if (d.OpenDriver() != 0) return wait;
    std::atomic<bool> stop{false};
    std::atomic<int> loopCalls{0};
    std::thread loop([&, withLoop] {
      if (!withLoop) return;
      std::vector<uint8_t> frame(kLoopFrameBytes);
      // Only calls that found the driver open count: after a close they return at once.
      while (!stop.load()) {
        d.Snapshot();
        if (d.DeviceReady() == 1) loopCalls.fetch_add(1);
        d.ReadFrame(frame.data());
        if (d.DeviceReady() == 1) loopCalls.fetch_add(1);
      }
    });
    if (withLoop) {  // the loop well under way
      EXPECT_TRUE(WaitUntil([&] { return loopCalls.load() >= 4; })) << "the loop found the driver closed";
    }
    const int before = loopCalls.load();
    const Clock::time_point start = Clock::now();
    switch (call) {
      case SecondCall::Close:
        d.CloseDriver();
        wait.loopCalls = loopCalls.load() - before;
        break;
      case SecondCall::FrameInfo: {
        int32_t w = 0, h = 0, bits = 0, depth = 0;
        d.GetFrameInfo(&w, &h, &bits, &depth);
        wait.loopCalls = loopCalls.load() - before;
        if (w != 1004 || h != 1004) wait.loopCalls = -1;
        break;
      }
      case SecondCall::Dialog: {
        // Shown once its set-up has had the lock; the loop's calls are not counted, since the
        // window is made without it.
        std::atomic<int32_t> result{-1};
        std::thread show([&] { result = d.ShowConfigForm(nullptr); });
        const HWND dialog = WaitForProcessDialog(GetCurrentProcessId(), "Frame Grabber Settings");
        if (dialog != nullptr) {
          wait.ms = Milliseconds(Clock::now() - start);
          PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        show.join();
        wait.loopCalls = dialog != nullptr && result.load() == 0 ? 0 : -1;
        break;
      }
    }
    if (call != SecondCall::Dialog) wait.ms = Milliseconds(Clock::now() - start);
    stop = true;
    loop.join();
    d.CloseDriver();
    return wait;
  }
};

TEST_P(ReliabilityFairness, SecondThreadIsServedAfterTheGrabInProgress) {
  const FairnessCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Load(true, c.logging));
  WriteSettings(kLoopCamera, c.logging);
  const int tries = CyclesFromEnvironment(0) > 0 ? 30 : 3;
  std::vector<double> waits;
  int mostLoopCalls = 0;
  for (int i = 0; i < tries; ++i) {
    const Wait wait = OneTry(c.call, c.loop);
    ASSERT_GE(wait.loopCalls, 0) << "try " << i << ": the call did not complete";
    mostLoopCalls = std::max(mostLoopCalls, wait.loopCalls);
    waits.push_back(wait.ms);
  }
  EXPECT_LE(mostLoopCalls, kMostLoopCalls);
  std::sort(waits.begin(), waits.end());
  std::printf("fairness %s: median %.1f ms, worst %.1f ms over %d tries, at most %d loop calls\n", c.name,
              waits[waits.size() / 2], waits.back(), tries, mostLoopCalls);
  EXPECT_TRUE(BoardReleased());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ReliabilityFairness,
    ::testing::Values(FairnessCase{"CloseLoggingOn", SecondCall::Close, "1"},
                      FairnessCase{"CloseLoggingOff", SecondCall::Close, "0"},
                      FairnessCase{"FrameInfoLoggingOn", SecondCall::FrameInfo, "1"},
                      FairnessCase{"FrameInfoLoggingOff", SecondCall::FrameInfo, "0"},
                      FairnessCase{"DialogLoggingOn", SecondCall::Dialog, "1"},
                      FairnessCase{"DialogLoggingOff", SecondCall::Dialog, "0"},
                      FairnessCase{"DialogIdle", SecondCall::Dialog, "1", false}),
    [](const ::testing::TestParamInfo<FairnessCase>& info) { return std::string(info.param.name); });

}  // namespace
