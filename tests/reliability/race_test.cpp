// Several host threads calling the exports at once: whatever the interleaving, nothing
// crashes, nothing freed is touched, the board records no violation, and each call gets a
// result it could get alone. A final normal cycle shows the driver still works.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "reliability_fixture.h"

namespace {

enum class Call { Open, Close, Read, Snapshot, Async, Info };

struct RaceCase {
  const char* name;
  std::vector<Call> threads;  // one thread per entry, each making its call a few times
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }

constexpr int kRounds = 100;
// The default camera: a 3 MB frame, so a read copies long enough for a close to land in it.
constexpr const char* kRaceCamera = "A202k_P48SC.cam";
constexpr int32_t kRaceWidth = 1004, kRaceHeight = 1004;
constexpr int kCallsPerThread = 3;

class ReliabilityRaces : public ReliabilityTest, public ::testing::WithParamInterface<RaceCase> {
 protected:
  // One call of `call`; empty, or a result no call could get alone.
  std::string Make(Call call, std::vector<uint8_t>& frame) const {
    const DriverExports& d = *driver_->operator->();
    switch (call) {
      case Call::Open: {
        const int32_t r = d.OpenDriver();
        return r == 0 || r == 1 ? "" : "OpenDriver returned " + std::to_string(r);
      }
      case Call::Close:
        return d.CloseDriver() == 0 ? "" : "CloseDriver did not return 0";
      case Call::Read: {
        const int32_t r = d.ReadFrame(frame.data());
        return r == 0 || r == static_cast<int32_t>(frame.size()) ? "" : "ReadFrame returned " + std::to_string(r);
      }
      case Call::Snapshot:
        d.Snapshot();
        return "";
      case Call::Async: {
        d.ASyncCapture();
        const int32_t status = d.ASyncStatus();
        d.ASyncAbort();
        return status == 0 || status == VQ_ASYNC_GRABBING ? "" : "ASyncStatus returned " + std::to_string(status);
      }
      case Call::Info: {
        int32_t w = -1, h = -1, bits = -1, depth = -1;
        d.GetFrameInfo(&w, &h, &bits, &depth);
        const bool untouched = w == -1 && h == -1 && bits == -1 && depth == -1;
        const bool race = w == kRaceWidth && h == kRaceHeight && bits == 24 && depth == 3;
        return untouched || race ? "" : "GetFrameInfo gave " + std::to_string(w) + "x" + std::to_string(h);
      }
    }
    return "unknown call";
  }

  // All threads start together and make their calls; the first fault any of them saw.
  std::string Race(const std::vector<Call>& calls) const {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::string> faults(calls.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < calls.size(); ++i) {
      threads.emplace_back([&, i] {
        std::vector<uint8_t> frame(static_cast<size_t>(kRaceWidth) * kRaceHeight * 3);
        ++ready;
        while (!go.load()) std::this_thread::yield();
        for (int k = 0; k < kCallsPerThread && faults[i].empty(); ++k) faults[i] = Make(calls[i], frame);
      });
    }
    while (ready.load() < static_cast<int>(calls.size())) std::this_thread::yield();
    go = true;
    for (std::thread& t : threads) t.join();
    for (const std::string& fault : faults) {
      if (!fault.empty()) return fault;
    }
    return "";
  }
};

TEST_P(ReliabilityRaces, NoCrashNoViolationAndTheDriverStillWorks) {
  const RaceCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Load(true, "1"));
  WriteSettings(kRaceCamera, "1");
  // Frames stream all the time, so reads copy while the board fills and closes stop a
  // running acquisition.
  ASSERT_EQ(board_->SetOption("Continuous", 1), 0);
  const DriverExports& d = *driver_->operator->();
  int failed = 0;
  std::string first;
  for (int round = 0; round < kRounds; ++round) {
    const bool startOpen = round % 2 == 0;  // half the rounds start closed, for the opens
    if (startOpen && d.OpenDriver() != 0) {
      ADD_FAILURE() << "round " << round << ": OpenDriver failed";
      break;
    }
    if (startOpen) {
      d.Snapshot();      // a frame to read from the start
      d.ASyncCapture();  // and the stream runs while the race does
    }
    std::string fault = Race(c.threads);
    d.CloseDriver();
    if (fault.empty() && !BoardReleased()) fault = "board: " + std::string(BoardReleased().message());
    if (!fault.empty() && failed++ == 0) first = "round " + std::to_string(round) + ": " + fault;
  }
  EXPECT_EQ(failed, 0) << first;
  EXPECT_EQ(board_->Counter("Violations"), 0);
  board_->SetOption("Continuous", 0);
  WriteCameraAndSettings("1");
  EXPECT_EQ(NormalCycle(), "");
  EXPECT_TRUE(BoardReleased());
  std::string error;
  const std::vector<LogLineParts> lines = ReadLogFile(LogPath(), &error);
  EXPECT_EQ(error, "") << "every log line whole";
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ReliabilityRaces,
    ::testing::Values(RaceCase{"CloseAgainstRead", {Call::Close, Call::Read}},
                      RaceCase{"CloseAgainstSnapshot", {Call::Close, Call::Snapshot}},
                      RaceCase{"CloseAgainstAsync", {Call::Close, Call::Async}},
                      RaceCase{"CloseAgainstOpen", {Call::Close, Call::Open}},
                      RaceCase{"CloseAgainstInfo", {Call::Close, Call::Info}},
                      RaceCase{"OpenAgainstOpen", {Call::Open, Call::Open, Call::Open}},
                      RaceCase{"CloseAgainstClose", {Call::Close, Call::Close, Call::Close}},
                      RaceCase{"Everything", {Call::Open, Call::Close, Call::Read, Call::Snapshot, Call::Async,
                                              Call::Info}}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

using ReliabilityConcurrency = ReliabilityTest;

// Two opens at once from a closed driver: one opens, the other is told it is already open,
// and the board sees a single open sequence.
TEST_F(ReliabilityConcurrency, TwoOpensAtOnceOpenOnce) {
  ASSERT_NO_FATAL_FAILURE(Load(true, "0"));
  const DriverExports& d = *driver_->operator->();
  for (int round = 0; round < 50; ++round) {
    board_->ClearJournal();
    std::atomic<bool> go{false};
    int32_t results[2] = {-1, -1};
    std::thread a([&] {
      while (!go.load()) std::this_thread::yield();
      results[0] = d.OpenDriver();
    });
    std::thread b([&] {
      while (!go.load()) std::this_thread::yield();
      results[1] = d.OpenDriver();
    });
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(results[0] + results[1], 1) << "round " << round << ": " << results[0] << ", " << results[1];
    int opens = 0;
    for (const std::string& line : board_->Journal()) opens += line.rfind("McOpenDriver(", 0) == 0 ? 1 : 0;
    EXPECT_EQ(opens, 1) << "round " << round;
    EXPECT_EQ(d.DeviceReady(), 1);
    d.CloseDriver();
    ASSERT_TRUE(BoardReleased()) << "round " << round;
  }
}

// A close from another thread during a snapshot waits for that snapshot: the snapshot runs
// its whole 300 ms wait and logs its time-out, and the close comes after it.
TEST_F(ReliabilityConcurrency, CloseDuringSnapshotReturnsAfterIt) {
  ASSERT_NO_FATAL_FAILURE(Load(true, "1"));
  ASSERT_EQ(board_->SetOption("SuppressFrames", 1), 0);  // the snapshot waits its full time
  const DriverExports& d = *driver_->operator->();
  ASSERT_EQ(d.OpenDriver(), 0);
  using Clock = std::chrono::steady_clock;
  Clock::time_point snapshotEnd, closeEnd;
  std::thread snapshot([&] {
    d.Snapshot();
    snapshotEnd = Clock::now();
  });
  // The close is made once the snapshot has started its grab.
  const Clock::time_point start = Clock::now();
  bool grabbing = false;
  while (!grabbing && Clock::now() - start < std::chrono::seconds(5)) {
    for (const std::string& line : board_->Journal()) grabbing = grabbing || line == "McSetParamInt(channel#1, 0x3C000, 2) -> 0";
    if (!grabbing) Sleep(1);
  }
  ASSERT_TRUE(grabbing);
  const Clock::time_point closeStart = Clock::now();
  EXPECT_EQ(d.CloseDriver(), 0);
  closeEnd = Clock::now();
  snapshot.join();
  EXPECT_GE(closeEnd, snapshotEnd) << "the close returned before the snapshot";
  // Wide bounds: the snapshot's 300 ms and a loaded machine.
  EXPECT_LT(closeEnd - closeStart, std::chrono::seconds(3));
  const std::vector<std::string> log = LogMessages(LogPath());
  const auto timeOut = std::find(log.begin(), log.end(), "Time Out");
  const auto close = std::find(log.begin(), log.end(), "Close Driver");
  ASSERT_NE(timeOut, log.end());
  ASSERT_NE(close, log.end());
  EXPECT_LT(timeOut, close) << "the snapshot's wait ended before the close began";
  EXPECT_TRUE(BoardReleased());
}

}  // namespace
