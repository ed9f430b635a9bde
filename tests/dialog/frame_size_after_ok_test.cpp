// The dialog's OK reopens the channel on another camera file while the host holds a buffer
// sized for the old frame: no ReadFrame may write past it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dialog_fixture.h"
#include "expected_frame.h"
#include "log_file.h"

namespace {

constexpr uint8_t kUntouched = 0xC3;

// A host's frame buffer whose last byte is followed by a page that cannot be touched: a write
// past it faults at once instead of corrupting what lies there.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t bytes) : bytes_(bytes) {
    const size_t page = 4096;
    const size_t span = (bytes + page - 1) / page * page;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, span + page, MEM_COMMIT | MEM_RESERVE,
                                               PAGE_READWRITE));
    DWORD old = 0;
    if (base_ == nullptr || !VirtualProtect(base_ + span, page, PAGE_NOACCESS, &old)) return;
    data_ = base_ + span - bytes;
    std::memset(data_, kUntouched, bytes);
  }
  ~GuardedBuffer() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return bytes_; }
  bool Untouched() const {
    return std::all_of(data_, data_ + bytes_, [](uint8_t b) { return b == kUntouched; });
  }

 private:
  size_t bytes_;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};

// A write into the guard page ends the test process at once with a word on why, rather than
// leaving it to wait for a debugger.
LONG WINAPI ReportFault(EXCEPTION_POINTERS* fault) {
  std::fprintf(stderr, "exception 0x%08lx at %p: a write past the host's buffer?\n",
               fault->ExceptionRecord->ExceptionCode, fault->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}

std::string BoardCamera(const char* name) { return BoardFolder() + name; }

size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.rfind(prefix, 0) == 0;
  }));
}

class FrameSizeAfterOkTest : public BoardDialogTest {
 protected:
  void SetUp() override {
    BoardDialogTest::SetUp();
    SetUnhandledExceptionFilter(ReportFault);
  }

  // The user types `camera` into the dialog and presses OK.
  void AcceptCamera(const std::string& camera) {
    const DialogRun run = Run([&](HWND dialog) {
      SetControlText(dialog, kCameraFileText, camera);
      Click(dialog, IDOK);
    });
    ASSERT_TRUE(run.appeared);
    ASSERT_EQ(run.result, 1);
  }

  // Grabs one frame into `buffer` and checks it byte for byte against the board's pattern.
  void ReadWholeFrame(const GuardedBuffer& buffer, int32_t width, int32_t height,
                      int32_t bytesPerPixel) {
    driver_->Snapshot();
    ASSERT_EQ(driver_->DeviceError(), VQ_ERROR_NONE);
    const uint32_t frame = static_cast<uint32_t>(board_.Counter("FrameNumber")) - 1;
    const std::vector<uint8_t> expected = ExpectedHostFrame(frame, width, height, bytesPerPixel);
    ASSERT_EQ(driver_->ReadFrame(buffer.data()), static_cast<int32_t>(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.data()));
  }
};

struct CameraChange {
  const char* name;
  const char* camera;  // chosen in the dialog; empty: a copy of the first camera file
  int32_t width, height, bytesPerPixel;
  bool refused;  // a host that does not ask again gets no frame
};

void PrintTo(const CameraChange& c, std::ostream* os) { *os << c.name; }

class CameraChangeTest : public FrameSizeAfterOkTest,
                         public ::testing::WithParamInterface<CameraChange> {};

TEST_P(CameraChangeTest, AHostThatDoesNotAskAgainGetsNoFrameUntilGetFrameInfo) {
  const CameraChange& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenOn(BoardCamera("Mono8_640x480.cam")));
  const size_t oldBytes = VqReadFrameBytes(driver_.operator->());
  ASSERT_EQ(oldBytes, 640u * 480u);
  {
    const GuardedBuffer first(oldBytes);
    ASSERT_NO_FATAL_FAILURE(ReadWholeFrame(first, 640, 480, 1));
  }

  std::string camera = c.camera;
  if (camera.empty()) {
    camera = folder_ / "SameGeometry.cam";
    ASSERT_TRUE(CopyFileA(BoardCamera("Mono8_640x480.cam").c_str(), camera.c_str(), FALSE));
  } else {
    camera = BoardCamera(c.camera);
  }
  ASSERT_NO_FATAL_FAILURE(AcceptCamera(camera));
  ASSERT_EQ(driver_->DeviceError(), VQ_ERROR_NONE) << "the reopen failed";

  // The host reads on into the buffer it sized before the OK.
  const GuardedBuffer old(oldBytes);
  driver_->Snapshot();
  ASSERT_EQ(driver_->DeviceError(), VQ_ERROR_NONE);
  const int32_t refusedResult = driver_->ReadFrame(old.data());
  const std::vector<std::string> log = LogMessages(LogPath());
  if (c.refused) {
    EXPECT_EQ(refusedResult, 0);
    EXPECT_TRUE(old.Untouched());
    const std::string refusal = "Read Refused  Frame Size Changed  " + std::to_string(c.width) +
                                "  " + std::to_string(c.height) + "  " +
                                std::to_string(8 * c.bytesPerPixel);
    EXPECT_EQ(Count(log, refusal), 1u);
    EXPECT_EQ(log.back(), refusal) << "a refused read writes that line alone";
  } else {
    EXPECT_EQ(refusedResult, static_cast<int32_t>(oldBytes));
    EXPECT_EQ(Count(log, "Read Refused"), 0u);
  }

  // A host that follows the header asks again and sizes its buffer from the answer.
  const size_t newBytes = VqReadFrameBytes(driver_.operator->());
  EXPECT_EQ(newBytes, static_cast<size_t>(c.width) * c.height * c.bytesPerPixel);
  const GuardedBuffer sized(newBytes);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NO_FATAL_FAILURE(ReadWholeFrame(sized, c.width, c.height, c.bytesPerPixel));
  }
  EXPECT_TRUE(board_.Violations().empty()) << board_.Violations().front();
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, CameraChangeTest,
    ::testing::Values(CameraChange{"LargerColour", "Rgb24_640x480.cam", 640, 480, 3, true},
                      CameraChange{"DefaultCamera", kDefaultCameraFile, 1004, 1004, 3, true},
                      CameraChange{"Grey16", "Mono16_640x480.cam", 640, 480, 2, true},
                      CameraChange{"SameGeometry", "", 640, 480, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What a grab thread saw while the dialog changed the camera under it.
struct GrabTally {
  std::atomic<int> frames{0};
  std::atomic<int> refused{0};
  std::atomic<int> overruns{0};  // reads that returned more than the buffer holds
};

// A host grabbing on one thread, sizing its buffer from VqReadFrameBytes before each grab,
// while the user changes the camera twenty times on another: the guard page after each buffer
// catches any write past it.
TEST_F(FrameSizeAfterOkTest, GrabThreadAndDialogRacingThroughCameraChangesNeverOverrun) {
  const char* cameras[] = {"Mono8_640x480.cam", "Rgb24_640x480.cam", "Mono16_640x480.cam",
                           kDefaultCameraFile, "Rgb32_640x480.cam"};
  board_.SetOption("FrameDelayMs", 1);
  ASSERT_NO_FATAL_FAILURE(OpenOn(BoardCamera(cameras[0])));
  std::atomic<bool> stop{false};
  GrabTally tally;
  std::thread grab([&] {
    while (!stop.load()) {
      const size_t bytes = VqReadFrameBytes(driver_.operator->());
      if (bytes == 0) continue;  // between a failed reopen and the next; none is expected
      const GuardedBuffer buffer(bytes);
      Sleep(1);  // other work between the query and the read: an OK may land here
      driver_->Snapshot();
      const int32_t got = driver_->ReadFrame(buffer.data());
      if (got > static_cast<int32_t>(bytes)) ++tally.overruns;
      if (got > 0) ++tally.frames;
      if (got == 0) ++tally.refused;
    }
  });
  for (int change = 1; change <= 20; ++change) {
    const int before = tally.frames.load();
    ASSERT_NO_FATAL_FAILURE(AcceptCamera(BoardCamera(cameras[change % 5])));
    // Let the grab thread read on the new camera before the next change.
    for (int waited = 0; tally.frames.load() < before + 2 && waited < 5000; waited += 5) Sleep(5);
  }
  stop = true;
  grab.join();
  EXPECT_EQ(tally.overruns.load(), 0);
  EXPECT_GE(tally.frames.load(), 40);
  EXPECT_TRUE(board_.Violations().empty()) << board_.Violations().front();
  std::printf("20 camera changes: %d frames read, %d reads refused after a change\n",
              tally.frames.load(), tally.refused.load());
  RecordProperty("refused", tally.refused.load());
}

}  // namespace
