// What the grab loop hands the live window: the rate over the last second, and the newest
// frame only, with every frame counted.
#include "live/frame_slot.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct RateCase {
  const char* name;
  std::vector<double> arrivals;  // ms
  double now;                    // ms
  double perSecond;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class RateWindowTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateWindowTest, CountsTheLastSecond) {
  RateWindow rate;
  for (double t : GetParam().arrivals) rate.Add(t);
  EXPECT_NEAR(rate.PerSecond(GetParam().now), GetParam().perSecond, 1e-9);
}

std::vector<double> Every(double periodMs, int count, double from = 0) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) times.push_back(from + i * periodMs);
  return times;
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, RateWindowTest,
    ::testing::Values(RateCase{"Nothing", {}, 5000, 0}, RateCase{"OneFrame", {100}, 200, 1},
                      // 10 per second for two seconds: only the last second counts, and its
                      // first and last frame are 900 ms apart.
                      RateCase{"SteadyTenPerSecond", Every(100, 20), 1950, 10},
                      RateCase{"FortyEightPerSecond", Every(1000.0 / 48, 200), 199 * 1000.0 / 48, 48},
                      RateCase{"StoppedAMomentAgo", Every(100, 10), 1000, 10},
                      RateCase{"StoppedLongAgo", Every(100, 10), 2000, 0}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

TEST(FrameSlot, HandsOutTheNewestFrameOnceAndCountsEveryOne) {
  FrameSlot slot(4);
  std::vector<uint8_t> shown;
  int64_t number = -1;
  EXPECT_FALSE(slot.TakeNewest(&shown, &number)) << "nothing published yet";

  for (uint8_t n = 0; n < 3; ++n) {
    const uint8_t frame[4] = {n, n, n, n};
    slot.Publish(frame, n, 100.0 * n);
  }
  ASSERT_TRUE(slot.TakeNewest(&shown, &number));
  EXPECT_EQ(number, 2);
  EXPECT_EQ(shown, (std::vector<uint8_t>{2, 2, 2, 2}));
  EXPECT_FALSE(slot.TakeNewest(&shown, &number)) << "the same frame twice";

  // Buffers go round: the next frames land whole, whichever buffer they are in.
  const uint8_t next[4] = {7, 8, 9, 10};
  slot.Publish(next, 3, 300);
  ASSERT_TRUE(slot.TakeNewest(&shown, &number));
  EXPECT_EQ(number, 3);
  EXPECT_EQ(shown, (std::vector<uint8_t>{7, 8, 9, 10}));

  slot.NoteTimeOut();
  const LiveCounts counts = slot.Counts(300);
  EXPECT_EQ(counts.delivered, 4);
  EXPECT_EQ(counts.timeOuts, 1);
  EXPECT_NEAR(counts.perSecond, 10, 1e-9);
}

// The recording's state travels with the counts: off until the grab thread first notes it, then
// the last noted, whatever the frames do meanwhile.
TEST(FrameSlot, CarriesTheRecordingsLastState) {
  FrameSlot slot(1);
  EXPECT_FALSE(slot.Counts(0).recording.on);
  LiveRecording recording;
  slot.NoteRecording(recording);
  EXPECT_TRUE(slot.Counts(0).recording.on) << "noted with nothing written yet: still recording";
  const uint8_t frame[1] = {1};
  slot.Publish(frame, 0, 10);
  recording.written = 12;
  recording.leftOut = 3;
  recording.stopped = true;
  slot.NoteRecording(recording);
  slot.Publish(frame, 1, 20);
  const LiveRecording seen = slot.Counts(20).recording;
  EXPECT_TRUE(seen.on);
  EXPECT_TRUE(seen.stopped);
  EXPECT_EQ(seen.written, 12);
  EXPECT_EQ(seen.leftOut, 3);
}

}  // namespace
