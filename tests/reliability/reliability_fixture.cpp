/*
 * Prepares a test folder with a camera file and a settings file, loads the driver, and at the end
 * checks that the board let go of everything. The board gets there in one of two ways: Load has
 * the test hold it through board_, while LoadWithBoardBeside leaves a copy for the driver to load
 * and unload, recorded in boardBeside_. That flag decides where BoardReleased looks, at the live
 * board or at the report file parsed by ReadBoardReports, and what TearDown must undo. NormalCycle
 * needs driver_ loaded by one of the two loaders first.
 */
#include "reliability_fixture.h"

#include "expected_frame.h"
#include "settings_file.h"

void ReliabilityTest::WriteCameraAndSettings(const std::string& logging) const {
  const SmallCamera& c = kSmallCamera;
  WriteWholeFile(folder_ / c.name, "Width=" + std::to_string(c.width) + "\nHeight=" +
                                       std::to_string(c.height) + "\nBytesPerPixel=" +
                                       std::to_string(c.bytesPerPixel) + "\nFrameRate=" +
                                       std::to_string(c.frameRate) + "\n");
  WriteSettings(c.name, logging);
}

// The assertions return from this function alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop the test when loading fails.
void ReliabilityTest::Load(bool withBoard, const std::string& logging) {
  WriteCameraAndSettings(logging);
  if (withBoard) {
    board_ = std::make_unique<BoardLibrary>();
    ASSERT_TRUE(board_->loaded());
    // Reset comes before the limit because it sets the journal option itself and would undo a
    // value given earlier.
    board_->Reset();
    // The board's memory stays bounded however many cycles run.
    ASSERT_EQ(board_->SetOption("JournalLimit", 256), 0);
  }
  driver_ = std::make_unique<DriverLibrary>(folder_);
  ASSERT_TRUE(driver_->loaded());
}

void ReliabilityTest::LoadWithBoardBeside(const std::string& logging, const std::string& boardOptions) {
  WriteCameraAndSettings(logging);
  ASSERT_TRUE(CopyFileA(DefaultBoardPath().c_str(), (folder_ / "multicam.dll").c_str(), FALSE));
  // Windows resolves a bare module name to a module already loaded under it, so a leftover board
  // would be used in place of the fresh copy.
  ASSERT_EQ(GetModuleHandleA("multicam.dll"), nullptr) << "the board is already loaded";
  SetEnvironmentVariableA("VQ_SIM_REPORT", BoardReportPath().c_str());
  SetEnvironmentVariableA("VQ_SIM_OPTIONS", boardOptions.c_str());
  // Set before the driver loads, so TearDown clears the environment variables even if the next
  // assertion fails.
  boardBeside_ = true;
  driver_ = std::make_unique<DriverLibrary>(folder_);
  ASSERT_TRUE(driver_->loaded());
}

int32_t LoadedBoardCounter(const char* name) {
  // GetModuleHandleA adds no reference, so there is nothing to free here.
  const HMODULE board = GetModuleHandleA("multicam.dll");
  if (board == nullptr) return -1;
  using GetCounter = int32_t(__stdcall*)(const char*);
  const auto get = reinterpret_cast<GetCounter>(reinterpret_cast<void*>(GetProcAddress(board, "SimGetCounter")));
  return get == nullptr ? -1 : get(name);
}

// Turns each "unload" line into a report with its Name=number items, and adds the "violation"
// lines that follow to that report.
std::vector<BoardUnloadReport> ReadBoardReports(const std::string& path) {
  std::vector<BoardUnloadReport> reports;
  const std::string text = ReadWholeFile(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends at the end of the text; start then passes text.size() and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.rfind("unload", 0) == 0) {
      reports.emplace_back();
      // at stays on the space before the next item. In "unload Violations=0 ObjectsAlive=0" it is
      // 6, next is 19, and the item is the 12 characters from 7, "Violations=0".
      size_t at = 6;
      while (at < line.size()) {
        const size_t next = line.find(' ', at + 1);
        const std::string item = line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        const size_t equals = item.find('=');
        // Items without '=' are skipped; after '=' a number must follow, since std::stoi throws
        // otherwise.
        if (equals != std::string::npos) reports.back().counters[item.substr(0, equals)] = std::stoi(item.substr(equals + 1));
        at = next == std::string::npos ? line.size() : next;
      }
    } else if (line.rfind("violation ", 0) == 0 && !reports.empty()) {
      reports.back().violations.push_back(line.substr(10));
    }
  }
  return reports;
}

// Runs after a failed assertion too, so driver_ may be null or not loaded.
void ReliabilityTest::TearDown() {
  // The driver must not be left open over the board's frame thread when it unloads.
  if (driver_ && driver_->loaded() && (*driver_)->DeviceReady() == 1) (*driver_)->CloseDriver();
  driver_.reset();
  board_.reset();
  if (boardBeside_) {
    SetEnvironmentVariableA("VQ_SIM_REPORT", nullptr);
    SetEnvironmentVariableA("VQ_SIM_OPTIONS", nullptr);
  }
}

void ReliabilityTest::WriteSettings(const std::string& cameraFile, const std::string& logging) const {
  WriteSettingsFile(IniPath(), cameraFile, logging);
}

::testing::AssertionResult ReliabilityTest::BoardReleased() const {
  if (boardBeside_) {
    // The reports are written at unload, so a board still loaded has yet to write its last one.
    if (GetModuleHandleA("multicam.dll") != nullptr) return ::testing::AssertionFailure() << "the board is still loaded";
    const std::vector<BoardUnloadReport> reports = ReadBoardReports(BoardReportPath());
    for (size_t i = 0; i < reports.size(); ++i) {
      const BoardUnloadReport& r = reports[i];
      if (!r.violations.empty()) return ::testing::AssertionFailure() << "unload " << i << ": " << r.violations.front();
      for (const char* counter : {"Violations", "ObjectsAlive", "DriverOpen", "AcquisitionStarted", "CallbacksRunning"}) {
        const auto it = r.counters.find(counter);
        // A counter missing from the report fails just like one that is not zero.
        if (it == r.counters.end() || it->second != 0) {
          return ::testing::AssertionFailure() << "unload " << i << ": " << counter << " is "
                                               << (it == r.counters.end() ? "missing" : std::to_string(it->second));
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  return board_ ? ::BoardReleased(*board_) : ::testing::AssertionSuccess();
}

std::string ReliabilityTest::NormalCycle() const {
  const DriverExports& d = *driver_->operator->();
  const SmallCamera& c = kSmallCamera;
  // A failed open is the one early return; later faults are kept in fault so that the cycle still
  // reaches CloseDriver.
  if (const int32_t r = d.OpenDriver(); r != 0) return "OpenDriver returned " + std::to_string(r);
  int32_t w = 0, h = 0, bits = 0, depth = 0;
  d.GetFrameInfo(&w, &h, &bits, &depth);
  std::string fault;
  if (w != c.width || h != c.height || bits != 8 * c.bytesPerPixel) {
    fault = "geometry " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits);
  }
  d.Snapshot();
  if (fault.empty() && d.DeviceError() != 0) fault = "Snapshot: last error " + std::to_string(d.DeviceError());
  // 64 * 48 * 3 = 9216 bytes, the count ReadFrame must also return.
  std::vector<uint8_t> frame(static_cast<size_t>(c.width) * c.height * c.bytesPerPixel, 0xCD);
  const int32_t read = d.ReadFrame(frame.data());
  // Frame numbers count from each open, so the snapshot's frame is frame 0.
  if (fault.empty() && (read != 3 * c.width * c.height ||
                        frame != ExpectedHostFrame(0, c.width, c.height, c.bytesPerPixel))) {
    fault = "ReadFrame returned " + std::to_string(read) + " or other bytes than frame 0";
  }
  // CloseDriver stands left of && so that it runs even when an earlier fault is already noted.
  if (d.CloseDriver() != 0 && fault.empty()) fault = "CloseDriver did not return 0";
  if (d.DeviceReady() != 0 && fault.empty()) fault = "still open after CloseDriver";
  return fault;
}
