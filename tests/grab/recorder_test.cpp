// --record's writer: every frame offered becomes a whole numbered picture; frames the writer
// cannot take in time are left out and counted; the first picture that cannot be written stops
// the recording and leaves the earlier ones complete.
#include "recording/recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "decoded_picture.h"
#include "scratch_folder.h"
#include "wait_until.h"
#include "files/whole_file.h"

namespace {

// Five pixels make a colour row of 15 bytes, which BMP pads to 16, so a mistake in row padding
// would show in the decoded picture.
FrameImage Layout(int32_t channels, int32_t bytesPerSample) {
  FrameImage layout;
  layout.width = 5;
  layout.height = 3;
  layout.channels = channels;
  layout.bytesPerSample = bytesPerSample;
  return layout;
}

// Frame n: byte i is n * 7 + i, so frames differ and a file holding the wrong one shows.
std::vector<uint8_t> FrameBytes(const FrameImage& layout, int64_t n) {
  std::vector<uint8_t> bytes(FrameImageBytes(layout));
  // The cast keeps the low byte: frame 39 starts at 39 * 7 = 273, stored as 17. Because 7 is odd,
  // first bytes repeat only after 256 frames, more than a test here offers.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(n * 7 + static_cast<int64_t>(i));
  return bytes;
}

// A file that cannot be opened comes back as an empty vector, with no error raised here.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The picture at `path` holds exactly frame `n` of `layout`.
::testing::AssertionResult HoldsFrame(const std::string& path, const FrameImage& layout, int64_t n) {
  DecodedPicture picture;
  std::string error;
  if (!DecodePicture(ReadFile(path), &picture, &error)) return ::testing::AssertionFailure() << path << ": " << error;
  const std::vector<uint8_t> expected = FrameBytes(layout, n);
  // Whole vectors are compared, so a picture with too few or too many bytes fails as well as one
  // with wrong values.
  if (picture.pixels != expected) return ::testing::AssertionFailure() << path << " does not hold frame " << n;
  return ::testing::AssertionSuccess();
}

NumberedName Pattern(const std::string& pattern) {
  NumberedName name;
  std::string error;
  // EXPECT, since GoogleTest's ASSERT macros work only in functions that return void.
  EXPECT_TRUE(ParseNumberedName(pattern, &name, &error)) << error;
  return name;
}

bool HasPartFiles(const std::filesystem::path& folder) {
  // Recursive, because a pattern may place its pictures in subfolders such as new/shots.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".part") return true;
  }
  return false;
}

// Both ends are included, so 0, 0 offers one frame. The bytes are a temporary that dies at the end
// of the statement, so these tests depend on Offer being done with the pointer when it returns.
void OfferFrames(Recorder* recorder, const FrameImage& layout, int64_t first, int64_t last) {
  for (int64_t n = first; n <= last; ++n) recorder->Offer(FrameBytes(layout, n).data(), n);
}

struct FormatCase {
  const char* name;
  const char* extension;
  int32_t channels, bytesPerSample;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class RecorderFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RecorderFormatTest, WritesEveryFrameAsAWholeNumberedPicture) {
  const FormatCase& c = GetParam();
  ScratchFolder folder;
  const FrameImage layout = Layout(c.channels, c.bytesPerSample);
  // The folders new/shots do not exist yet, so Start has to make them. A queue of 16 has room for
  // all ten frames, so none can be left out however slow the writer is.
  Recorder recorder(Pattern(folder / (std::string("new/shots/f-%03d.") + c.extension)), layout, 16);
  std::string error;
  ASSERT_TRUE(recorder.Start(&error)) << error;
  OfferFrames(&recorder, layout, 0, 9);
  // Finish comes before the checks: the counts are final and the files complete only once the
  // writer is done.
  const RecordingStats stats = recorder.Finish();
  EXPECT_EQ(stats.offered, 10);
  EXPECT_EQ(stats.written, 10);
  EXPECT_EQ(stats.leftOut, 0);
  EXPECT_FALSE(stats.stopped) << stats.stopReason;
  // At 5 by 3 pixels the file headers outweigh what PNG compression can save, so ten colour files
  // must exceed 10 * 45 = 450 bytes.
  EXPECT_GT(stats.bytesWritten, 10 * FrameImageBytes(layout));
  for (int64_t n = 0; n < 10; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "new/shots/f-%03d.%s", static_cast<int>(n), c.extension);
    EXPECT_TRUE(HoldsFrame(folder / name, layout, n));
  }
  EXPECT_FALSE(HasPartFiles(folder.path()));
}

// The two-byte cases matter because PNG and PGM store the high byte first, and the decoded samples
// must still match the bytes offered.
INSTANTIATE_TEST_SUITE_P(Formats, RecorderFormatTest,
                         ::testing::Values(FormatCase{"ColourPng", "png", 3, 1}, FormatCase{"ColourBmp", "bmp", 3, 1},
                                           FormatCase{"ColourPpm", "ppm", 3, 1}, FormatCase{"Grey8Pgm", "pgm", 1, 1},
                                           FormatCase{"Grey16Png", "png", 1, 2}, FormatCase{"Grey16Pgm", "pgm", 1, 2}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// A writer that holds its first picture until told to go on.
class HeldSink {
 public:
  // The returned function keeps a pointer to this object, so a HeldSink must outlive its Recorder;
  // the tests declare it first for that reason.
  PictureSink sink() {
    return [this](const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
      std::unique_lock<std::mutex> hold(lock_);
      entered_ = true;
      changed_.notify_all();
      // Waiting gives up the lock, which lets WaitEntered and Release take it. The condition is
      // checked before sleeping, so a release that came earlier is not missed and later pictures
      // pass straight through.
      changed_.wait(hold, [this] { return released_; });
      // The lock is held again here, so pictures going through this sink are written one at a
      // time.
      return WritePartFile(path, bytes, error);
    };
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> hold(lock_);
    // The limit turns a writer that never reaches the sink into a failed check instead of a test
    // that hangs.
    return changed_.wait_for(hold, std::chrono::seconds(30), [this] { return entered_; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    // Never set back to false: one release opens the sink for the rest of the test.
    released_ = true;
    changed_.notify_all();
  }

 private:
  // Guards both flags, which the writer's thread and the test's thread share.
  std::mutex lock_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

TEST(Recorder, LeavesOutAndListsTheFramesAFullQueueCannotTake) {
  ScratchFolder folder;
  const FrameImage layout = Layout(3, 1);
  HeldSink held;
  Recorder recorder(Pattern(folder / "f-%d.ppm"), layout, 4, held.sink());
  std::string error;
  ASSERT_TRUE(recorder.Start(&error)) << error;
  OfferFrames(&recorder, layout, 0, 0);
  // Without this wait frame 0 might still be in the queue, taking one of its four places; frame 4
  // would then be left out too and the counts below would vary from run to run.
  ASSERT_TRUE(held.WaitEntered());
  // Frame 0 is in the writer's hands: 1 to 4 fill the queue, 5 to 9 find it full.
  OfferFrames(&recorder, layout, 1, 9);
  // Must come before Finish, which waits for the queued pictures and so for the held writer.
  held.Release();
  const RecordingStats stats = recorder.Finish();
  EXPECT_EQ(stats.offered, 10);
  EXPECT_EQ(stats.written, 5);
  EXPECT_EQ(stats.leftOut, 5);
  EXPECT_EQ(FormatRanges(stats), "5-9");
  EXPECT_FALSE(stats.stopped);
  for (int64_t n = 0; n < 10; ++n) {
    const std::string path = folder / ("f-" + std::to_string(n) + ".ppm");
    if (n < 5) {
      EXPECT_TRUE(HoldsFrame(path, layout, n));
    } else {
      EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
  }
}

bool WaitStopped(const Recorder& recorder) {
  // Up to 3000 sleeps of 10 ms, about 30 seconds, and then one last look for the answer.
  for (int i = 0; i < 3000 && !recorder.Stopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return recorder.Stopped();
}

TEST(Recorder, StopsAtThePictureThatCannotBeWrittenAndKeepsTheEarlierOnes) {
  ScratchFolder folder;
  const FrameImage layout = Layout(1, 1);
  const std::string failing = folder / "f-3.pgm";
  // Stands in for a disk that fills up at frame 3; other paths are really written, so the earlier
  // files can be decoded below.
  const PictureSink sink = [&](const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    if (path == failing) {
      *error = "cannot write " + path + ": No space left on device";
      return false;
    }
    return WritePartFile(path, bytes, error);
  };
  Recorder recorder(Pattern(folder / "f-%d.pgm"), layout, 16, sink);
  std::string error;
  ASSERT_TRUE(recorder.Start(&error)) << error;
  OfferFrames(&recorder, layout, 0, 5);
  // The stop happens on the writer's side, so the test waits for it; only then are frames 6 and 7
  // certain to meet a stopped recorder.
  ASSERT_TRUE(WaitStopped(recorder));
  OfferFrames(&recorder, layout, 6, 7);  // after the stop: not queued, counted as not written
  const RecordingStats stats = recorder.Finish();
  EXPECT_TRUE(stats.stopped);
  EXPECT_EQ(stats.stopReason, "cannot write " + failing + ": No space left on device");
  EXPECT_EQ(stats.offered, 8);
  EXPECT_EQ(stats.written, 3);
  // Frame 3 failed, 4 and 5 were offered behind it and 6 and 7 came after the stop: 3 written + 5
  // unwritten = 8 offered. Frames lost to a stop do not count as left out, which is kept for a
  // full queue.
  EXPECT_EQ(stats.unwritten, 5);
  EXPECT_EQ(stats.leftOut, 0);
  for (int64_t n = 0; n < 3; ++n) EXPECT_TRUE(HoldsFrame(folder / ("f-" + std::to_string(n) + ".pgm"), layout, n));
  for (int64_t n = 3; n < 8; ++n) EXPECT_FALSE(std::filesystem::exists(folder / ("f-" + std::to_string(n) + ".pgm")));
}

RecordPlan PoolPlan(const NumberedName& name, size_t queueFrames, int writers, bool noDrop) {
  RecordPlan plan;
  plan.name = name;
  plan.queueFrames = queueFrames;
  plan.writers = writers;
  plan.noDrop = noDrop;
  return plan;
}

// Several writers encode and write at once, but pictures get their names in frame order: a
// stop at one frame leaves every earlier picture, no later one and no temporary file.
TEST(RecorderPool, NamesInFrameOrderAndStopsAtTheFailingFrame) {
  ScratchFolder folder;
  const FrameImage layout = Layout(3, 1);
  // The four writers call the sink at the same time, so `order` needs a lock. It covers only the
  // push_back, leaving the file writes free to overlap.
  std::mutex lock;
  std::vector<std::string> order;
  const std::string failing = folder / "f-13.png";
  const PictureSink sink = [&](const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    {
      std::lock_guard<std::mutex> hold(lock);
      order.push_back(path);
    }
    if (path == failing) {
      *error = "cannot write " + path + ": full";
      return false;
    }
    return WritePartFile(path, bytes, error);
  };
  // The queue of 64 is larger than the 40 frames offered, so no-drop never has to wait here and
  // the outcome depends on the failure alone.
  Recorder recorder(PoolPlan(Pattern(folder / "f-%d.png"), 64, 4, true), layout, sink);
  std::string error;
  ASSERT_TRUE(recorder.Start(&error)) << error;
  OfferFrames(&recorder, layout, 0, 39);
  const RecordingStats stats = recorder.Finish();
  EXPECT_TRUE(stats.stopped);
  EXPECT_EQ(stats.written, 13);
  // 13 written, frames 0 to 12, leaves 27 unwritten: the failing frame and all after it, whether
  // or not a writer had begun them.
  EXPECT_EQ(stats.written + stats.unwritten, 40);
  EXPECT_EQ(stats.writers, 4);
  // Frames 0 to 13 must have reached the sink. Other writers may have taken later frames before
  // the stop, so only the lower bound is certain.
  EXPECT_GE(order.size(), 14u);
  EXPECT_FALSE(HasPartFiles(folder.path())) << "pictures written past the stop are removed";
  for (int64_t n = 0; n < 13; ++n) EXPECT_TRUE(HoldsFrame(folder / ("f-" + std::to_string(n) + ".png"), layout, n));
  for (int64_t n = 13; n < 40; ++n) EXPECT_FALSE(std::filesystem::exists(folder / ("f-" + std::to_string(n) + ".png")));
}

// With no-drop a full queue makes the grab wait: every frame is written, none left out.
TEST(RecorderPool, NoDropWaitsInsteadOfLeavingFramesOut) {
  ScratchFolder folder;
  const FrameImage layout = Layout(1, 2);
  HeldSink held;
  Recorder recorder(PoolPlan(Pattern(folder / "f-%d.pgm"), 2, 1, true), layout, held.sink());
  std::string error;
  ASSERT_TRUE(recorder.Start(&error)) << error;
  std::atomic<int> offered{0};
  std::thread grab([&] {
    for (int64_t n = 0; n < 10; ++n, ++offered) recorder.Offer(FrameBytes(layout, n).data(), n);
  });
  ASSERT_TRUE(held.WaitEntered());
  // Frame 0 is held in the writer, 1 and 2 fill the queue: the grab waits at frame 3, and
  // stays there through a quiet window (no event can say that it does not go on).
  EXPECT_TRUE(WaitUntil([&] { return offered.load() >= 3; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(offered.load(), 3);
  held.Release();
  grab.join();
  const RecordingStats stats = recorder.Finish();
  EXPECT_EQ(stats.offered, 10);
  EXPECT_EQ(stats.written, 10);
  EXPECT_EQ(stats.leftOut, 0);
  for (int64_t n = 0; n < 10; ++n) EXPECT_TRUE(HoldsFrame(folder / ("f-" + std::to_string(n) + ".pgm"), layout, n));
}

#ifndef _WIN32
// A real full disk: the picture's temporary name leads to /dev/full, which takes nothing.
TEST(Recorder, FullDiskStopsTheRecordingWithTheSystemsReason) {
  ScratchFolder folder;
  const FrameImage layout = Layout(3, 1);
  std::filesystem::create_symlink("/dev/full", folder.path() / "f-2.png.part");
  Recorder recorder(Pattern(folder / "f-%d.png"), layout, 16);
  std::string error;
  ASSERT_TRUE(recorder.Start(&error)) << error;
  OfferFrames(&recorder, layout, 0, 4);
  const RecordingStats stats = recorder.Finish();
  EXPECT_TRUE(stats.stopped);
  EXPECT_NE(stats.stopReason.find("cannot write " + (folder / "f-2.png")), std::string::npos) << stats.stopReason;
  EXPECT_NE(stats.stopReason.find("No space left on device"), std::string::npos) << stats.stopReason;
  EXPECT_EQ(stats.written, 2);
  EXPECT_TRUE(HoldsFrame(folder / "f-0.png", layout, 0));
  EXPECT_TRUE(HoldsFrame(folder / "f-1.png", layout, 1));
  EXPECT_FALSE(std::filesystem::exists(folder / "f-2.png"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder.path() / "f-2.png.part")));
}
#endif

struct RefusalCase {
  const char* name;
  const char* pattern;  // inside the folder, which holds a file named "taken"
  int32_t channels;
  const char* error;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RecorderRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RecorderRefusalTest, RefusesToStart) {
  const RefusalCase& c = GetParam();
  ScratchFolder folder;
  // The temporary stream closes at the end of the statement, so the file is on disk before Start
  // looks at the folder.
  std::ofstream(folder / "taken") << "a file, not a folder";
  Recorder recorder(Pattern(folder / c.pattern), Layout(c.channels, 1), 4);
  std::string error;
  EXPECT_FALSE(recorder.Start(&error));
  EXPECT_NE(error.find(c.error), std::string::npos) << error;
  // Finish may also be called after a refused Start, and then reports nothing written.
  EXPECT_EQ(recorder.Finish().written, 0);
}

// A stack name that is a folder is refused before the first frame, not after every frame was
// grabbed.
TEST(RecorderRefusal, StackNamedLikeAFolder) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder.path() / "run.tif");
  RecordPlan plan;
  plan.stack = folder / "run.tif";
  plan.name = NumberedBeside(plan.stack, 3);
  Recorder recorder(plan, Layout(3, 1));
  std::string error;
  EXPECT_FALSE(recorder.Start(&error));
  EXPECT_NE(error.find("run.tif is a folder"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "run.tif"));
}

// The folder cases use one-channel PNG, a format accepted elsewhere, so only the folder can be at
// fault. In the second the parent exists but is a file, so the write fails; in the third a folder
// would have to be made below that file, so creating it fails first.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RecorderRefusalTest,
    ::testing::Values(RefusalCase{"ColourAsPgm", "f-%d.pgm", 3, "a colour frame cannot be saved as .pgm"},
                      RefusalCase{"FolderIsAFile", "taken/f-%d.png", 1, "cannot write in the folder"},
                      RefusalCase{"FolderBelowAFile", "taken/more/f-%d.png", 1, "cannot create the folder"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace

// What a recording holds in memory stays within what a 32-bit process can give it, whatever
// the frame size: the queue, each writer's frame and each writer's encoded picture (a stack's
// writers write the frame itself).
struct MemoryCase {
  const char* name;
  size_t frameBytes;
  int processors;
  bool encode;        // pictures encoded (not a TIFF stack)
  int writers;        // expected
  size_t queueFrames;  // expected
  size_t budget = kRecordMemoryBytes;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class RecordMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(RecordMemory, FramesAndWritersFitTheBudget) {
  const MemoryCase& c = GetParam();
  const RecordMemoryPlan plan = PlanRecordMemory(c.frameBytes, c.processors, c.encode, c.budget);
  EXPECT_EQ(plan.writers, c.writers);
  EXPECT_EQ(plan.queueFrames, c.queueFrames);
  const uint64_t held = (plan.queueFrames + (c.encode ? 2u : 1u) * static_cast<uint64_t>(plan.writers)) * c.frameBytes;
  // A frame too large for the budget still gets one writer and one place in the queue.
  if (3 * c.frameBytes <= c.budget) {
    EXPECT_LE(held, c.budget);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, RecordMemory,
    ::testing::Values(
        // 1004 x 1004 colour: a writer per processor but one, the queue the rest of the memory.
        MemoryCase{"DefaultCamera", 1004u * 1004 * 3, 15, true, 14, 149},
        MemoryCase{"DefaultCameraFourProcessors", 1004u * 1004 * 3, 4, true, 3, 171},
        // 4096 x 3000 colour (36.9 MB): 4 writers; 6 frames queued beside their pictures, 10
        // beside a stack's writers, which hold no picture.
        MemoryCase{"Large36MB", 4096u * 3000 * 3, 15, true, 4, 6},
        MemoryCase{"Large36MBStack", 4096u * 3000 * 3, 15, false, 4, 10},
        MemoryCase{"Large36MBStackFourProcessors", 4096u * 3000 * 3, 4, false, 3, 11},
        // With 4 GB of address space the budget is twice as large: the queue takes it.
        MemoryCase{"Large36MBStackLargeAddressSpace", 4096u * 3000 * 3, 4, false, 3, 26,
                   kRecordMemoryBytesLargeAddressSpace},
        MemoryCase{"Large36MBLargeAddressSpace", 4096u * 3000 * 3, 4, true, 3, 23, kRecordMemoryBytesLargeAddressSpace},
        MemoryCase{"Huge113MBLargeAddressSpace", 8192u * 4608 * 3, 15, true, 3, 3, kRecordMemoryBytesLargeAddressSpace},
        // 8192 x 4608 colour (113 MB): one writer, two frames queued.
        MemoryCase{"Huge113MB", 8192u * 4608 * 3, 15, true, 1, 2},
        // Larger than the budget can hold three of: still one of each.
        MemoryCase{"LargerThanTheBudget", 400u << 20, 15, true, 1, 1},
        // Small frames: the queue stops at its most frames.
        MemoryCase{"OneProcessor", 640u * 480, 1, true, 1, kMostQueuedFrames}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });
