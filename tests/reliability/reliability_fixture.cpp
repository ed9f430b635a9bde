#include "reliability_fixture.h"

#include "expected_frame.h"

void ReliabilityTest::Load(bool withBoard, const std::string& logging) {
  const SmallCamera& c = kSmallCamera;
  WriteWholeFile(folder_ / c.name, "Width=" + std::to_string(c.width) + "\nHeight=" +
                                       std::to_string(c.height) + "\nBytesPerPixel=" +
                                       std::to_string(c.bytesPerPixel) + "\nFrameRate=" +
                                       std::to_string(c.frameRate) + "\n");
  WriteSettings(c.name, logging);
  if (withBoard) {
    board_ = std::make_unique<BoardLibrary>();
    ASSERT_TRUE(board_->loaded());
    board_->Reset();
    // The board's memory stays bounded however many cycles run.
    ASSERT_EQ(board_->SetOption("JournalLimit", 256), 0);
  }
  driver_ = std::make_unique<DriverLibrary>(folder_);
  ASSERT_TRUE(driver_->loaded());
}

void ReliabilityTest::TearDown() {
  // The driver must not be left open over the board's frame thread when it unloads.
  if (driver_ && driver_->loaded() && (*driver_)->DeviceReady() == 1) (*driver_)->CloseDriver();
  driver_.reset();
  board_.reset();
}

void ReliabilityTest::WriteSettings(const std::string& cameraFile, const std::string& logging) const {
  WriteWholeFile(IniPath(), "[Settings]\r\nCamera File=" + cameraFile + "\r\nLogging=" + logging + "\r\n");
}

::testing::AssertionResult ReliabilityTest::BoardReleased() const {
  return board_ ? ::BoardReleased(*board_) : ::testing::AssertionSuccess();
}

std::string ReliabilityTest::NormalCycle() const {
  const DriverExports& d = *driver_->operator->();
  const SmallCamera& c = kSmallCamera;
  if (const int32_t r = d.OpenDriver(); r != 0) return "OpenDriver returned " + std::to_string(r);
  int32_t w = 0, h = 0, bits = 0, depth = 0;
  d.GetFrameInfo(&w, &h, &bits, &depth);
  std::string fault;
  if (w != c.width || h != c.height || bits != 8 * c.bytesPerPixel) {
    fault = "geometry " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits);
  }
  d.Snapshot();
  if (fault.empty() && d.DeviceError() != 0) fault = "Snapshot: last error " + std::to_string(d.DeviceError());
  std::vector<uint8_t> frame(static_cast<size_t>(c.width) * c.height * c.bytesPerPixel, 0xCD);
  const int32_t read = d.ReadFrame(frame.data());
  // Frame numbers count from each open, so the snapshot's frame is frame 0.
  if (fault.empty() && (read != 3 * c.width * c.height ||
                        frame != ExpectedHostFrame(0, c.width, c.height, c.bytesPerPixel))) {
    fault = "ReadFrame returned " + std::to_string(read) + " or other bytes than frame 0";
  }
  if (d.CloseDriver() != 0 && fault.empty()) fault = "CloseDriver did not return 0";
  if (d.DeviceReady() != 0 && fault.empty()) fault = "still open after CloseDriver";
  return fault;
}
