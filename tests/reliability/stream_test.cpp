// A frame stream at the board's full rate while the host grabs, reads and polls: every frame
// read is one the board drew, every log line whole, and CloseDriver stops the callbacks.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <regex>

#include "expected_frame.h"
#include "reliability_fixture.h"
#include "test_pattern.h"

namespace {

struct StreamCase {
  const char* name;
  const char* logging;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kFastCamera = "Fast_2000fps.cam";  // 128 x 96, 3 bytes per pixel
constexpr int32_t kWidth = 128, kHeight = 96, kBytesPerPixel = 3;
constexpr double kStreamSeconds = 3.0;

class ReliabilityStream : public ReliabilityTest, public ::testing::WithParamInterface<StreamCase> {};

// Tallies of one stream run; the test decides which of them are faults.
struct StreamTally {
  int iterations = 0;
  int timeouts = 0;          // Snapshot ended without a frame
  int badGeometry = 0;       // GetFrameInfo answered something else
  int emptyReads = 0;        // ReadFrame returned 0 after a frame had come
  int badCounts = 0;         // ReadFrame returned another byte count
  int exact = 0;             // frames that are byte for byte one of the board's
  int overwritten = 0;       // mismatches while the board delivered two or more frames
  int torn = 0;              // mismatches with fewer: the driver's own doing
  int readsDuringDelivery = 0;  // reads while at least one frame arrived
  int notGrabbing = 0;       // ASyncStatus other than VQ_ASYNC_GRABBING while the stream runs
  std::string firstFault;
};

TEST_P(ReliabilityStream, EveryFrameReadIsOneTheBoardDrewAndCloseStopsTheCallbacks) {
  const StreamCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Load(true, c.logging));
  WriteSettings(kFastCamera, c.logging);
  ASSERT_EQ(board_->SetOption("Continuous", 1), 0);
  const DriverExports& d = *driver_->operator->();
  ASSERT_EQ(d.OpenDriver(), 0);

  StreamTally t;
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * kBytesPerPixel);
  const int deliveredAtStart = board_->Counter("FramesDelivered");
  const auto start = std::chrono::steady_clock::now();
  bool streaming = false;
  auto fault = [&](int& counter, const std::string& what) {
    ++counter;
    if (t.firstFault.empty()) t.firstFault = "iteration " + std::to_string(t.iterations) + ": " + what;
  };
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(kStreamSeconds)) {
    ++t.iterations;
    d.Snapshot();  // the first one starts the stream; later ones leave it running
    if (d.DeviceError() != 0) ++t.timeouts;
    else streaming = true;

    int32_t w = 0, h = 0, bits = 0, depth = 0;
    d.GetFrameInfo(&w, &h, &bits, &depth);
    if (w != kWidth || h != kHeight || bits != 24 || depth != 3) fault(t.badGeometry, "geometry");

    const int before = board_->Counter("FramesDelivered");
    const int32_t read = d.ReadFrame(frame.data());
    const int during = board_->Counter("FramesDelivered") - before;
    if (during > 0) ++t.readsDuringDelivery;
    if (read == 0) {
      if (streaming) fault(t.emptyReads, "ReadFrame returned 0");
    } else if (read != 3 * kWidth * kHeight) {
      fault(t.badCounts, "ReadFrame returned " + std::to_string(read));
    } else {
      uint32_t code = 0;
      PatternReadCode(frame.data(), kWidth, kHeight, 3, &code);
      if (frame == ExpectedHostFrame(code, kWidth, kHeight, kBytesPerPixel)) {
        ++t.exact;
      } else if (during >= 2) {
        // The board came round to the buffer being copied: a host reading this slowly can
        // see that, and only then.
        ++t.overwritten;
      } else {
        fault(t.torn, "frame " + std::to_string(code) + " differs with " + std::to_string(during) +
                          " frames delivered during the read");
      }
    }
    if (d.ASyncStatus() != VQ_ASYNC_GRABBING) ++t.notGrabbing;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int delivered = board_->Counter("FramesDelivered") - deliveredAtStart;

  // Closed in the middle of the stream, from this thread.
  const auto closeStart = std::chrono::steady_clock::now();
  EXPECT_EQ(d.CloseDriver(), 0);
  const double closeMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - closeStart).count();
  EXPECT_EQ(board_->Counter("CallbacksRunning"), 0);
  const int deliveredAtClose = board_->Counter("FramesDelivered");
  const std::string logAtClose = ReadWholeFile(LogPath());
  Sleep(100);  // a quiet window: what is checked is that nothing comes, so no event can end it
  EXPECT_EQ(board_->Counter("FramesDelivered"), deliveredAtClose) << "frames after CloseDriver returned";
  EXPECT_EQ(ReadWholeFile(LogPath()), logAtClose) << "log lines after CloseDriver returned";
  EXPECT_TRUE(BoardReleased());

  // The board journals each signal before its callback runs: none may follow the stop.
  const std::vector<std::string> journal = board_->Journal();
  size_t stop = journal.size();
  for (size_t i = 0; i < journal.size(); ++i) {
    if (journal[i] == "McStopAcq() -> 0") stop = i;
  }
  ASSERT_LT(stop, journal.size()) << "no McStopAcq in the journal's tail";
  for (size_t i = stop + 1; i < journal.size(); ++i) {
    EXPECT_NE(journal[i].rfind("Signal(", 0), 0u) << "callback after McStopAcq: " << journal[i];
  }

  EXPECT_EQ(t.torn, 0) << t.firstFault;
  EXPECT_EQ(t.badGeometry + t.emptyReads + t.badCounts, 0) << t.firstFault;
  EXPECT_TRUE(streaming) << "no snapshot ever got a frame";
  EXPECT_GT(t.exact, t.iterations / 2) << "most frames read whole";
  // Wide bounds: the stream ran far faster than the host's snapshots alone would make it.
  // A host that keeps up sees every frame of a board whose frames come on time.
  EXPECT_GE(delivered, t.iterations) << "the board was not streaming";
  EXPECT_GT(delivered, static_cast<int>(250 * seconds)) << "the board was not streaming";
  EXPECT_EQ(t.notGrabbing, 0);

  if (std::string(c.logging) == "0") {
    EXPECT_FALSE(FileExists(LogPath()));
  } else {
    std::vector<LogLineParts> lines;
    EXPECT_TRUE(LogIsOneWholeRun(LogPath(), &lines));
    const std::regex event("Event -?[0-9]+  2");
    int events = 0;
    for (const LogLineParts& line : lines) {
      if (line.message.rfind("Event", 0) != 0) continue;
      ++events;
      EXPECT_TRUE(std::regex_match(line.message, event)) << line.message;
    }
    EXPECT_EQ(events, deliveredAtClose) << "one Event line per frame delivered";
  }

  std::printf("%s: %.2f s, %d frames delivered (%.0f per second), %d iterations, %d exact, "
              "%d overwritten by the board, %d reads during delivery, %d time-outs, close %.1f ms\n",
              c.name, seconds, delivered, delivered / seconds, t.iterations, t.exact, t.overwritten,
              t.readsDuringDelivery, t.timeouts, closeMs);
  RecordProperty("frames_per_second", std::to_string(delivered / seconds));
}

INSTANTIATE_TEST_SUITE_P(Logging, ReliabilityStream,
                         ::testing::Values(StreamCase{"Logged", "1"}, StreamCase{"Unlogged", "0"}),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
