// The dialog's OK reopens the channel on another camera file while the host holds a buffer
// sized for the old frame: no ReadFrame may write past it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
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

// One host thread that runs the steps it is given, one at a time, each to its end before Do
// returns: the thread a host reads frames on, which keeps what it was told between steps.
class HostThread {
 public:
  HostThread() : thread_([this] { Serve(); }) {}
  ~HostThread() {
    Do(nullptr);
    thread_.join();
  }
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;

  // Runs `step` on the thread and waits for it; a null step ends the thread.
  void Do(std::function<void()> step) {
    std::unique_lock lock(mutex_);
    step_ = std::move(step);
    pending_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !pending_; });
  }

 private:
  void Serve() {
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return pending_; });
      std::function<void()> step = std::move(step_);
      lock.unlock();
      if (step) step();
      lock.lock();
      pending_ = false;
      changed_.notify_all();
      if (!step) return;
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> step_;
  bool pending_ = false;
  std::thread thread_;
};

// How the geometry changes between the reading thread's question and its read.
enum class Route {
  OkOnAnotherThread,  // another thread's OK, and that thread asks afterwards
  CloseEditOpen,      // a close, the settings file edited, an open, another thread asks
  OkWhileClosed,      // OK while the driver is closed, then an open, another thread asks
  NullPointers,       // the reading thread asks again, but with null pointers
  NeverAskedReader,   // the reading thread never asked: bound at its first read to what the
                      // process was told, and another thread's OK changes the camera
};

struct RouteCase {
  const char* name;
  Route route;
  bool large;  // the new frames large enough for the copy threads to take part
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class FrameSizeRouteTest : public FrameSizeAfterOkTest,
                           public ::testing::WithParamInterface<RouteCase> {
 protected:
  std::string WriteCamera(const char* name, int32_t width, int32_t height, int32_t bytesPerPixel) {
    const std::string path = folder_ / name;
    EXPECT_TRUE(WriteWholeFile(path, "Width=" + std::to_string(width) + "\r\nHeight=" +
                                         std::to_string(height) + "\r\nBytesPerPixel=" +
                                         std::to_string(bytesPerPixel) + "\r\nFrameRate=200\r\n"));
    return path;
  }
};

// Every route that changes the frame geometry leaves a thread that sized its buffer for the old
// one refused, whatever other threads asked meanwhile, with a guard page right after its
// buffer; once that thread asks again it reads the new frames whole.
TEST_P(FrameSizeRouteTest, AReadingThreadIsRefusedUntilItAsksItself) {
  const RouteCase& c = GetParam();
  // 640 x 480 grey, then 640 x 480 colour or 2560 x 2048 colour (15.7 MB, split when the
  // driver runs copy threads).
  const int32_t newWidth = c.large ? 2560 : 640, newHeight = c.large ? 2048 : 480;
  const std::string oldCamera = WriteCamera("old.cam", 640, 480, 1);
  const std::string newCamera = WriteCamera("new.cam", newWidth, newHeight, 3);
  ASSERT_NO_FATAL_FAILURE(OpenOn(oldCamera));
  const size_t oldBytes = 640u * 480u;
  HostThread reader;

  if (c.route == Route::NeverAskedReader) {
    EXPECT_EQ(VqReadFrameBytes(driver_.operator->()), oldBytes);  // the main thread asks
  } else {
    reader.Do([&] { EXPECT_EQ(VqReadFrameBytes(driver_.operator->()), oldBytes); });
  }
  const GuardedBuffer old(oldBytes);
  reader.Do([&] { ReadWholeFrame(old, 640, 480, 1); });

  switch (c.route) {
    case Route::OkOnAnotherThread:
    case Route::NullPointers:
    case Route::NeverAskedReader:
      ASSERT_NO_FATAL_FAILURE(AcceptCamera(newCamera));
      break;
    case Route::CloseEditOpen:
      EXPECT_EQ(driver_->CloseDriver(), 0);
      ASSERT_TRUE(WriteSettingsFile(IniPath(), newCamera, "1"));
      ASSERT_EQ(driver_->OpenDriver(), 0);
      break;
    case Route::OkWhileClosed:
      EXPECT_EQ(driver_->CloseDriver(), 0);
      ASSERT_NO_FATAL_FAILURE(AcceptCamera(newCamera));
      ASSERT_EQ(driver_->OpenDriver(), 0);
      break;
  }
  ASSERT_EQ(driver_->DeviceError(), VQ_ERROR_NONE) << "the reopen failed";
  if (c.route == Route::NullPointers) {
    reader.Do([&] {
      int32_t width = 0, depth = 0;
      driver_->GetFrameInfo(nullptr, nullptr, nullptr, nullptr);
      driver_->GetFrameInfo(&width, nullptr, nullptr, &depth);
      EXPECT_EQ(width, newWidth);
      EXPECT_EQ(depth, 3);
    });
  } else {
    // Another thread asks, as the header's example does after the dialog.
    EXPECT_EQ(VqReadFrameBytes(driver_.operator->()), size_t(newWidth) * newHeight * 3);
  }

  // The thread reads on into a buffer of the size it was told.
  const GuardedBuffer stale(oldBytes);
  reader.Do([&] {
    driver_->Snapshot();
    ASSERT_EQ(driver_->DeviceError(), VQ_ERROR_NONE);
    EXPECT_EQ(driver_->ReadFrame(stale.data()), 0);
    EXPECT_EQ(driver_->ReadFrame(stale.data()), 0) << "refused until the thread asks";
  });
  EXPECT_TRUE(stale.Untouched());
  const std::string refusal = "Read Refused  Frame Size Changed  " + std::to_string(newWidth) +
                              "  " + std::to_string(newHeight) + "  24";
  EXPECT_EQ(Count(LogMessages(LogPath()), refusal), 2u);

  // The thread asks, sizes its buffer from the answer, and reads whole frames again.
  reader.Do([&] {
    const size_t newBytes = VqReadFrameBytes(driver_.operator->());
    ASSERT_EQ(newBytes, size_t(newWidth) * newHeight * 3);
    const GuardedBuffer sized(newBytes);
    for (int i = 0; i < 2; ++i) ReadWholeFrame(sized, newWidth, newHeight, 3);
  });
  EXPECT_TRUE(board_.Violations().empty()) << board_.Violations().front();
}

INSTANTIATE_TEST_SUITE_P(
    Routes, FrameSizeRouteTest,
    ::testing::Values(RouteCase{"OkOnAnotherThread", Route::OkOnAnotherThread, false},
                      RouteCase{"OkOnAnotherThreadLarge", Route::OkOnAnotherThread, true},
                      RouteCase{"CloseEditOpen", Route::CloseEditOpen, false},
                      RouteCase{"CloseEditOpenLarge", Route::CloseEditOpen, true},
                      RouteCase{"OkWhileClosed", Route::OkWhileClosed, false},
                      RouteCase{"OkWhileClosedLarge", Route::OkWhileClosed, true},
                      RouteCase{"NullPointers", Route::NullPointers, false},
                      RouteCase{"NullPointersLarge", Route::NullPointers, true},
                      RouteCase{"NeverAskedReader", Route::NeverAskedReader, false},
                      RouteCase{"NeverAskedReaderLarge", Route::NeverAskedReader, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that never calls GetFrameInfo at all reads whatever the camera gives: it sizes its
// buffer by other means, and nothing is held against it.
TEST_F(FrameSizeAfterOkTest, AProcessThatNeverAsksIsNeverRefused) {
  const std::string path = folder_ / "colour.cam";
  ASSERT_TRUE(WriteWholeFile(path, "Width=320\r\nHeight=240\r\nBytesPerPixel=3\r\n"));
  ASSERT_NO_FATAL_FAILURE(OpenOn(BoardCamera("Mono8_640x480.cam")));
  HostThread reader;
  const GuardedBuffer grey(640 * 480);
  reader.Do([&] { ReadWholeFrame(grey, 640, 480, 1); });
  ASSERT_NO_FATAL_FAILURE(AcceptCamera(path));
  const GuardedBuffer colour(320 * 240 * 3);
  reader.Do([&] { ReadWholeFrame(colour, 320, 240, 3); });
  ReadWholeFrame(colour, 320, 240, 3);
  EXPECT_EQ(Count(LogMessages(LogPath()), "Read Refused"), 0u);
}

}  // namespace
