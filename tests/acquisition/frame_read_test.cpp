// GetFrameInfo and ReadFrame against the simulated board: every byte of the delivered frame.
#include <vector>

#include "board_fixture.h"
#include "expected_frame.h"

namespace {

struct FrameCase {
  const char* camera;  // sample camera file, or empty for the override below
  int32_t width, height, bytesPerPixel;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << "x" << c.bytesPerPixel;
}

class FrameRead : public BoardDriverTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameRead, DeliversTheBoardsFrame) {
  const FrameCase& c = GetParam();
  if (*c.camera != '\0') {
    WriteSettings(c.camera);
  } else {
    board_.SetOption("Width", c.width);
    board_.SetOption("Height", c.height);
    board_.SetOption("BytesPerPixel", c.bytesPerPixel);
  }
  ASSERT_EQ(driver_->OpenDriver(), 0);
  int32_t w = 0, h = 0, bits = 0, depth = 0;
  driver_->GetFrameInfo(&w, &h, &bits, &depth);
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, c.height);
  EXPECT_EQ(bits, 8 * c.bytesPerPixel);
  EXPECT_EQ(depth, c.bytesPerPixel <= 2 ? 1 : 3);

  // The host sizes its buffer as the header says; guard bytes catch a write past it.
  const size_t size = VQ_FRAME_BUFFER_BYTES(w, h, bits);
  std::vector<uint8_t> host(size + 64, 0xA5);
  EXPECT_EQ(driver_->ReadFrame(host.data()), 0);  // nothing grabbed yet

  for (uint32_t n = 0; n < 3; ++n) {
    driver_->Snapshot();
    ASSERT_EQ(driver_->DeviceError(), 0) << "frame " << n;
    const std::vector<uint8_t> expected = ExpectedHostFrame(n, c.width, c.height, c.bytesPerPixel);
    ASSERT_EQ(driver_->ReadFrame(host.data()), static_cast<int32_t>(expected.size()));
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), host.begin())) << "frame " << n;
    for (size_t i = expected.size(); i < host.size(); ++i) ASSERT_EQ(host[i], 0xA5) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, FrameRead,
    ::testing::Values(FrameCase{"Mono8_640x480.cam", 640, 480, 1},
                      FrameCase{"Mono16_640x480.cam", 640, 480, 2},
                      FrameCase{"Rgb24_640x480.cam", 640, 480, 3},
                      FrameCase{"Rgb32_640x480.cam", 640, 480, 4},
                      FrameCase{"A202k_P48SC.cam", 1004, 1004, 3},
                      // Odd pixel counts leave a tail after every vector width.
                      FrameCase{"", 33, 7, 3}, FrameCase{"", 31, 3, 4}, FrameCase{"", 1, 1, 3},
                      FrameCase{"", 1, 1, 4}, FrameCase{"", 17, 5, 2}, FrameCase{"", 3, 1, 1}));

using FrameReadLog = BoardDriverTest;

TEST_F(FrameReadLog, ReadWithAFrameWritesTheGettersInOrder) {
  board_.SetOption("Width", 20);
  board_.SetOption("Height", 10);
  board_.SetOption("BytesPerPixel", 3);
  ASSERT_EQ(driver_->OpenDriver(), 0);
  driver_->Snapshot();
  std::vector<uint8_t> host(600);
  EXPECT_EQ(driver_->ReadFrame(host.data()), 600);
  EXPECT_TRUE(LinesMatch(From(Log(), "Frame Size"), {"Frame Size  20  10", "Bit Depth 24",
                                                     "Frame Depth 3", "Frame Pointer  *",
                                                     "Frame Depth 3"}));
  const auto log = Log();
  const std::string event = *std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("Event ", 0) == 0;
  });
  // The frame read is the one the callback reported.
  EXPECT_EQ("Frame Pointer  " + event.substr(6, event.size() - 9), From(log, "Frame Pointer")[0]);
}

TEST_F(FrameReadLog, ReadBeforeAnyFrameCopiesNothing) {
  board_.SetOption("Width", 20);
  board_.SetOption("Height", 10);
  board_.SetOption("BytesPerPixel", 3);
  ASSERT_EQ(driver_->OpenDriver(), 0);
  std::vector<uint8_t> host(600, 0x5A);
  EXPECT_EQ(driver_->ReadFrame(host.data()), 0);
  EXPECT_EQ(host, std::vector<uint8_t>(600, 0x5A));
  EXPECT_TRUE(LinesMatch(From(Log(), "Frame Size"),
                         {"Frame Size  20  10", "Bit Depth 24", "Frame Depth 3", "Frame Pointer  0",
                          "Copy Data 20  10  3 600  0"}));
}

TEST_F(FrameReadLog, NullDestinationWritesNothingAndClearsTheLastError) {
  ASSERT_EQ(driver_->OpenDriver(), 0);
  driver_->Snapshot();  // a frame is there to be read
  ASSERT_EQ(driver_->DeviceError(), VQ_ERROR_NONE);
  // A snapshot that times out leaves a last error for ReadFrame to clear, and no thread
  // starts in between to clear it instead.
  board_.SetOption("SuppressFrames", 1);
  driver_->Snapshot();
  ASSERT_EQ(driver_->DeviceError(), VQ_ERROR_SNAPSHOT_TIMEOUT);
  EXPECT_EQ(driver_->ReadFrame(nullptr), 0);
  EXPECT_EQ(driver_->DeviceError(), VQ_ERROR_NONE);
}

TEST_F(FrameReadLog, ClosedDriverReadsNothingAndClearsTheLastError) {
  board_.SetOption("FailCreateNm", 2);
  ASSERT_EQ(driver_->OpenDriver(), 1);
  const auto log = Log();
  int32_t info[4] = {-7, -7, -7, -7};
  driver_->GetFrameInfo(&info[0], &info[1], &info[2], &info[3]);
  EXPECT_EQ(driver_->DeviceError(), 1);  // untouched by GetFrameInfo
  for (int32_t v : info) EXPECT_EQ(v, -7);
  uint8_t host[16] = {};
  EXPECT_EQ(driver_->ReadFrame(host), 0);
  EXPECT_EQ(driver_->DeviceError(), 0);  // cleared by ReadFrame
  EXPECT_EQ(Log(), log);
}

TEST_F(FrameReadLog, FrameInfoSkipsNullOutputs) {
  ASSERT_EQ(driver_->OpenDriver(), 0);
  int32_t bits = 0;
  driver_->GetFrameInfo(nullptr, nullptr, &bits, nullptr);
  EXPECT_EQ(bits, 24);
  int32_t width = 0;
  driver_->GetFrameInfo(&width, nullptr, nullptr, nullptr);
  EXPECT_EQ(width, 1004);
}

}  // namespace
