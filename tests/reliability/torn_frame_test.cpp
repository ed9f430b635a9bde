// A frame the board overwrites while ReadFrame copies it. After a snapshot, two grabs aborted
// while the board fills bring its turn of buffers round to the one holding the current frame
// (sim/README.md), so the next grab refills the very buffer the host's reads copy. The board
// fills at the camera's pace, slower than a copy: a copy that overlaps the fill ends before the
// fill does, before the board can report it, and may mix two frames; no driver can tell from
// this interface (the driver's copy-again on a refill reported during the copy is tested on
// its own in FrameCopy). Without the aborts the grab fills another buffer and no read is torn.
#include <windows.h>

#include <cstdio>
#include <map>

#include "expected_frame.h"
#include "reliability_fixture.h"
#include "test_pattern.h"

namespace {

constexpr int32_t kWidth = 1004, kHeight = 1004;  // the default camera, 3 bytes per pixel
constexpr int kRounds = 20;

struct TornCase {
  const char* name;
  int abortsDuringFill;
};

void PrintTo(const TornCase& c, std::ostream* os) { *os << c.name; }

struct TornTally {
  int reads = 0;
  int whole = 0;
  int tornDuringFill = 0;  // a fill of the copied buffer ran during the read
  int tornOtherwise = 0;   // no fill ran: the driver's own fault
  int roundsOnCurrentBuffer = 0;  // the grab was signalled for the snapshot's buffer
};

class ReliabilityTornFrame : public ReliabilityTest, public ::testing::WithParamInterface<TornCase> {
 protected:
  bool WaitCounter(const char* name, int above) const {
    const DWORD start = GetTickCount();
    while (board_->Counter(name) <= above) {
      if (GetTickCount() - start > 3000) return false;
      Sleep(1);
    }
    return true;
  }

  // A grab that the board begins to fill and that is then aborted.
  void AbortDuringFill() const {
    const DriverExports& d = *driver_->operator->();
    const int started = board_->Counter("FillsStarted");
    const int aborted = board_->Counter("FramesAborted");
    d.ASyncCapture();
    ASSERT_TRUE(WaitCounter("FillsStarted", started));
    d.ASyncAbort();
    ASSERT_TRUE(WaitCounter("FramesAborted", aborted));
  }

  // Whether the last two frame signals in the journal name the same buffer object.
  bool LastTwoFramesInOneBuffer() const {
    std::vector<std::string> frameSignals;
    for (const std::string& line : board_->Journal()) {
      if (line.rfind("Signal(", 0) == 0 && line.find(", 2, ") != std::string::npos) frameSignals.push_back(line);
    }
    return frameSignals.size() >= 2 && frameSignals.back() == frameSignals[frameSignals.size() - 2];
  }

  const std::vector<uint8_t>& Expected(uint32_t code) {
    auto it = expected_.find(code);
    if (it == expected_.end()) it = expected_.emplace(code, ExpectedHostFrame(code, kWidth, kHeight, 3)).first;
    return it->second;
  }

  std::map<uint32_t, std::vector<uint8_t>> expected_;
};

TEST_P(ReliabilityTornFrame, ReadsAreTornOnlyWhileTheBoardRefillsTheCopiedBuffer) {
  const TornCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Load(true, "0"));
  WriteSettings("A202k_P48SC.cam", "0");
  const DriverExports& d = *driver_->operator->();
  ASSERT_EQ(d.OpenDriver(), 0);
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 3);
  TornTally t;
  for (int round = 0; round < kRounds; ++round) {
    board_->ClearJournal();
    board_->SetOption("FrameDelayMs", 0);
    d.Snapshot();
    ASSERT_EQ(d.DeviceError(), 0);
    board_->SetOption("FillDelayMs", 30);  // holds each fill open for its abort
    for (int i = 0; i < c.abortsDuringFill; ++i) ASSERT_NO_FATAL_FAILURE(AbortDuringFill());
    board_->SetOption("FillDelayMs", 0);
    // The grab's frame comes a little later, so reads are already copying when the fill begins.
    board_->SetOption("FrameDelayMs", 4);
    const int signalled = board_->Counter("FramesSignalled");
    d.ASyncCapture();
    for (int after = 0; after < 3;) {
      const int startedBefore = board_->Counter("FillsStarted");
      const int runningBefore = board_->Counter("FillsUnsignalled");
      const int32_t read = d.ReadFrame(frame.data());
      const bool fillStarted = board_->Counter("FillsStarted") > startedBefore;
      if (board_->Counter("FramesSignalled") > signalled) ++after;
      ASSERT_EQ(read, static_cast<int32_t>(frame.size()));
      ++t.reads;
      uint32_t code = 0;
      PatternReadCode(frame.data(), kWidth, kHeight, 3, &code);
      if (frame == Expected(code)) ++t.whole;
      else if (runningBefore > 0 || fillStarted) ++t.tornDuringFill;
      else ++t.tornOtherwise;
    }
    if (LastTwoFramesInOneBuffer()) ++t.roundsOnCurrentBuffer;
  }
  EXPECT_EQ(d.CloseDriver(), 0);
  EXPECT_TRUE(BoardReleased());
  EXPECT_EQ(t.tornOtherwise, 0) << "torn reads while the board filled nothing";
  if (c.abortsDuringFill == 2) {
    EXPECT_EQ(t.roundsOnCurrentBuffer, kRounds) << "the turn came round to the current buffer";
  } else {
    EXPECT_EQ(t.roundsOnCurrentBuffer, 0);
    EXPECT_EQ(t.tornDuringFill, 0) << "the grab filled another buffer than the one copied";
  }
  EXPECT_GT(t.whole, 0);
  std::printf("%s: %d reads, %d whole, %d torn while the board refilled the copied buffer\n", c.name, t.reads,
              t.whole, t.tornDuringFill);
  RecordProperty("torn_during_fill", t.tornDuringFill);
}

INSTANTIATE_TEST_SUITE_P(Aborts, ReliabilityTornFrame,
                         ::testing::Values(TornCase{"TwoAbortsBringTheTurnRound", 2}, TornCase{"NoAborts", 0}),
                         [](const ::testing::TestParamInfo<TornCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
