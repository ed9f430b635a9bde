// Cameras that play pictures: every picture reaches the buffer converted as the board stores
// it, in name order and in a loop; sizes, the frame code and every refused source.
#include <algorithm>
#include <cstring>
#include <functional>

#include "board_fixture.h"
#include "test_pictures.h"

namespace {

using namespace std::chrono_literals;

class PictureCameraTest : public BoardTest {
 protected:
  // The base resets the board, so the option is set after it. The pics folder is made here because
  // Write puts its files there by default.
  void SetUp() override {
    BoardTest::SetUp();
    board_.SetOption("FrameDelayMs", 0);
    CreateDirectoryA((folder_ / "pics").c_str(), nullptr);
  }

  // The subfolder is joined as plain text and must bring its own backslash; an empty one puts the
  // picture beside the camera file.
  void Write(const TestPicture& picture, const std::string& subfolder = "pics\\") {
    ASSERT_TRUE(WriteTestPicture(picture, folder_ / (subfolder + picture.name))) << picture.name;
  }
  // Returns the full path, ready for the camera file parameter. A second call under the same name
  // replaces the file, so tests that need two cameras give two names.
  std::string Camera(const std::string& text, const std::string& name = "pictures.cam") {
    EXPECT_TRUE(WriteWholeFile(folder_ / name, text));
    return folder_ / name;
  }
  // One more frame into buffer 0, returned once its callback came.
  std::vector<uint8_t> NextFrame() {
    // Taken before Grab: with no frame delay the callback may already have run by the next line,
    // and counting afterwards would then wait for a frame too many.
    const size_t before = recorder_.Frames();
    Grab(1);
    EXPECT_TRUE(recorder_.WaitFrames(before + 1, 5s));
    const size_t bytes = static_cast<size_t>(recorder_.width) * recorder_.height * recorder_.bytesPerPixel;
    // Copies the frame without the guard bytes behind it. It relies on OpenChannel having attached
    // a single buffer, so that each frame lands in memory_[0].
    return std::vector<uint8_t>(memory_[0]->begin(), memory_[0]->begin() + static_cast<std::ptrdiff_t>(bytes));
  }
  // Counts whole equal lines, so a message that ought to appear once fails the test when it is
  // repeated as well as when it is absent.
  size_t JournalCount(const std::string& line) {
    const std::vector<std::string> journal = board_.Journal();
    return static_cast<size_t>(std::count(journal.begin(), journal.end(), line));
  }

  TempFolder folder_;
};

// Name order with letters compared without regard to case: "B_..." comes between "a_" and "c_".
std::vector<TestPicture> MixedPictures() {
  // Seven pictures are exactly 24 x 16. The 31 x 9 one is too wide and too low and the 11 x 21 one
  // the reverse, so cropping and padding are each exercised in both directions.
  return {MakeTestPicture("a_grey8.pgm", 24, 16, 1, 8, 1),   MakeTestPicture("B_grey16.png", 24, 16, 1, 16, 2),
          MakeTestPicture("c_rgb8.png", 24, 16, 3, 8, 3),    MakeTestPicture("d_rgba8.png", 24, 16, 4, 8, 4),
          MakeTestPicture("e_rgb16.ppm", 24, 16, 3, 16, 5),  MakeTestPicture("f_rgb8.bmp", 24, 16, 3, 8, 6),
          MakeTestPicture("g_grey16.pgm", 24, 16, 1, 16, 7), MakeTestPicture("h_wide.png", 31, 9, 3, 8, 8),
          MakeTestPicture("i_tall.pgm", 11, 21, 1, 16, 9)};
}

// The parameter is the number of bytes per pixel the camera file asks for; each depth plays the
// same nine pictures.
class PictureLayouts : public PictureCameraTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PictureLayouts, EveryPictureInNameOrderThenAgainFromTheFirst) {
  const int32_t depth = GetParam();
  const std::vector<TestPicture> pictures = MixedPictures();
  for (const TestPicture& p : pictures) ASSERT_NO_FATAL_FAILURE(Write(p));
  OpenChannel(Camera("Width=24\nHeight=16\nBytesPerPixel=" + std::to_string(depth) + "\nPictures=pics\n").c_str());
  ASSERT_EQ(recorder_.width, 24);
  ASSERT_EQ(recorder_.height, 16);
  ASSERT_EQ(recorder_.bytesPerPixel, depth);

  // Runs two frames past the end: with nine pictures, frames 9 and 10 must be the first and second
  // again.
  for (size_t i = 0; i < pictures.size() + 2; ++i) {
    const TestPicture& p = pictures[i % pictures.size()];
    EXPECT_EQ(NextFrame(), ExpectedBoardFrame(p, 24, 16, depth)) << "frame " << i << ", " << p.name;
  }
  // Index of the first guard byte, at depth 3 24 * 16 * 3 = 1152. It is checked after all 11
  // frames, so an overrun by any of them is caught.
  EXPECT_EQ(memory_[0]->at(static_cast<size_t>(24 * 16 * depth)), 0xEE) << "wrote past the frame";
  // Said once per picture, when the camera file was read, however often it is shown.
  EXPECT_EQ(JournalCount("Pictures: \"h_wide.png\" is 31 x 9, centred in 24 x 16: cropped and padded"), 1u);
  EXPECT_EQ(JournalCount("Pictures: \"i_tall.pgm\" is 11 x 21, centred in 24 x 16: cropped and padded"), 1u);
  // The byte total covers all pictures at the channel's size, not their own: at depth 3 it is 9 *
  // 1152 = 10368.
  EXPECT_EQ(JournalCount("Pictures: 9 pictures from \"pics\" as 24 x 16 x " + std::to_string(depth) + ", " +
                         std::to_string(9 * 24 * 16 * depth) + " bytes"),
            1u);
  EXPECT_EQ(board_.Counter("Violations"), 0);
}

INSTANTIATE_TEST_SUITE_P(BytesPerPixel, PictureLayouts, ::testing::Values(1, 2, 3, 4));

// Describes which sides the camera file gives and the size the channel must then report.
struct SizeCase {
  const char* name;
  const char* size;  // the camera file's size keys
  int32_t width, height;
  bool absolute;     // Pictures names the folder by its full path
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class PictureSizes : public PictureCameraTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PictureSizes, MissingSidesComeFromTheFirstPicture) {
  const SizeCase& c = GetParam();
  const TestPicture first = MakeTestPicture("1.png", 13, 7, 3, 8, 1);
  // Larger than the first picture on both sides, so a size taken from the wrong picture, or anew
  // for each frame, would show.
  const TestPicture second = MakeTestPicture("2.png", 20, 10, 3, 8, 2);
  CreateDirectoryA((folder_ / "sub").c_str(), nullptr);
  for (const TestPicture* p : {&first, &second}) ASSERT_NO_FATAL_FAILURE(Write(*p));
  // The camera file sits in a folder of its own: a relative source is looked up from there.
  const std::string source = c.absolute ? folder_ / "pics" : "..\\pics";
  // With only Width=16 given, the height 7 comes from the 13 x 7 first picture; with no size keys
  // both sides do.
  OpenChannel(Camera(std::string(c.size) + "BytesPerPixel=3\nPictures=" + source + "\n", "sub\\size.cam").c_str());
  EXPECT_EQ(recorder_.width, c.width);
  EXPECT_EQ(recorder_.height, c.height);
  // A side set by the camera file is kept even where the picture is smaller, so the expected frame
  // is built at the channel's size, not the picture's.
  EXPECT_EQ(NextFrame(), ExpectedBoardFrame(first, c.width, c.height, 3));
  EXPECT_EQ(NextFrame(), ExpectedBoardFrame(second, c.width, c.height, 3));
}

INSTANTIATE_TEST_SUITE_P(Cameras, PictureSizes,
                         ::testing::Values(SizeCase{"NoSize", "", 13, 7, false},
                                           SizeCase{"WidthOnly", "Width=16\n", 16, 7, true},
                                           SizeCase{"HeightOnly", "Height=12\n", 13, 12, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureCameraTest, FrameCodeNumbersFramesOnTheLastLineOnly) {
  // Forty pixels wide, so 8 pixels to the right of the 32 code pixels must still show the picture
  // on the last line.
  const TestPicture a = MakeTestPicture("a.png", 40, 8, 3, 8, 1);
  const TestPicture b = MakeTestPicture("b.png", 40, 8, 3, 8, 2);
  for (const TestPicture* p : {&a, &b}) ASSERT_NO_FATAL_FAILURE(Write(*p));
  OpenChannel(Camera("BytesPerPixel=4\nPictures=pics\\*.png\nFrameCode=1\n").c_str());
  for (uint32_t n = 0; n < 3; ++n) {
    // Two pictures and three frames: the third shows the first picture again but carries code 2,
    // because the code counts frames and not pictures.
    std::vector<uint8_t> expected = ExpectedBoardFrame(n % 2 == 0 ? a : b, 40, 8, 4);
    // The code: pixels 0..31 of the last line white for a 1 bit of n, black for a 0.
    for (int32_t x = 0; x < 32; ++x) {
      const uint8_t v = ((n >> x) & 1u) ? 255 : 0;
      std::memcpy(&expected[static_cast<size_t>((7 * 40 + x) * 4)], std::vector<uint8_t>{v, v, v, 255}.data(), 4);
    }
    EXPECT_EQ(NextFrame(), expected) << "frame " << n;
  }
  std::lock_guard<std::mutex> hold(recorder_.lock);
  EXPECT_EQ(recorder_.frameCodes, (std::vector<uint32_t>{0, 1, 2}));
}

// Pictures are made into frames when the camera file is set, so a fast camera streams them as
// it streams the test pattern; the frame code shows every frame came, in order.
TEST_F(PictureCameraTest, FastCameraStreamsItsPicturesInOrder) {
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Write(MakeTestPicture(std::to_string(i) + ".png", 128, 96, 3, 8, i)));
  // Takes back the 0 that SetUp chose, so the camera's own FrameRate of 2000 paces the stream at
  // one frame each half millisecond.
  board_.SetOption("FrameDelayMs", -1);
  OpenChannel(Camera("BytesPerPixel=3\nFrameRate=2000\nPictures=pics\nFrameCode=1\n").c_str(), 3);
  const auto start = std::chrono::steady_clock::now();
  Grab(-1);
  ASSERT_TRUE(recorder_.WaitFrames(500, 10s));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Stopped before the lock is taken, since callbacks need that lock to finish.
  ASSERT_EQ(mc_.StopAcq(), kMcOk);
  std::lock_guard<std::mutex> hold(recorder_.lock);
  // The frame code comes from the board's count, so any skipped, repeated or reordered frame
  // breaks the match with the index.
  for (size_t i = 0; i < recorder_.frameCodes.size(); ++i) ASSERT_EQ(recorder_.frameCodes[i], i);
  // Writes the measured rate into the test report as information; no check depends on it.
  RecordProperty("FramesPerSecond", static_cast<int>(static_cast<double>(recorder_.frameCodes.size()) / seconds));
}

TEST_F(PictureCameraTest, WidthHeightAndDepthOptionsSetBeforeTheCameraFileShapeItsFrames) {
  const TestPicture p = MakeTestPicture("p.png", 12, 6, 3, 8, 1);
  ASSERT_NO_FATAL_FAILURE(Write(p));
  // Both options must precede OpenChannel, which sets the camera file. The width 10 then wins over
  // the picture's 12 and the depth 1 over the file's 3, while the height 6 still comes from the
  // picture.
  board_.SetOption("Width", 10);
  board_.SetOption("BytesPerPixel", 1);
  OpenChannel(Camera("BytesPerPixel=3\nPictures=pics\\p.png\n").c_str());
  EXPECT_EQ(recorder_.width, 10);
  EXPECT_EQ(recorder_.height, 6);
  EXPECT_EQ(recorder_.bytesPerPixel, 1);
  EXPECT_EQ(NextFrame(), ExpectedBoardFrame(p, 10, 6, 1));
  // Changed later, they cannot reshape frames already made: the geometry stays theirs.
  board_.SetOption("Width", 30);
  // Asks the board again; recorder_.width would prove nothing, as it was copied when the channel
  // was opened.
  EXPECT_EQ(Param(channel_, kMcFrameWidth), 10);
  EXPECT_EQ(NextFrame(), ExpectedBoardFrame(p, 10, 6, 1));
  EXPECT_EQ(board_.Counter("Violations"), 0);
}

// The frame thread fills buffers without the board lock: a camera file written meanwhile must
// neither free the pictures under it nor mix two cameras' geometry into one frame.
TEST_F(PictureCameraTest, CameraFileRewrittenWhileStreamingDeliversWholePicturesOfEitherCamera) {
  const TestPicture big = MakeTestPicture("big.pgm", 64, 32, 1, 8, 1);
  const TestPicture small = MakeTestPicture("small.pgm", 16, 8, 1, 8, 2);
  for (const TestPicture* p : {&big, &small}) ASSERT_NO_FATAL_FAILURE(Write(*p));
  const std::string bigCamera = Camera("BytesPerPixel=1\nPictures=pics\\big.pgm\n", "big.cam");
  const std::string smallCamera = Camera("BytesPerPixel=1\nPictures=pics\\small.pgm\n", "small.cam");
  // Opening with the larger camera sizes the buffer at 64 * 32 = 2048 bytes, which the small
  // camera's 16 * 8 = 128 also fit.
  OpenChannel(bigCamera.c_str());
  // Frames must go on coming while the camera file is rewritten below, although Grab asks for just
  // one.
  board_.SetOption("Continuous", 1);
  Grab(1);
  ASSERT_TRUE(recorder_.WaitFrames(1, 5s));
  // Even turns write the small camera and odd turns the big one, so the last turn, 199, leaves the
  // big one set. The final comparison depends on the number of turns being even.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(mc_.SetParamStr(channel_, kMcCameraFile, (i % 2 == 0 ? smallCamera : bigCamera).c_str()), kMcOk);
  }
  // Counted after the last switch. Twenty further frames put the buffer well beyond any frame
  // begun under an earlier camera.
  const size_t before = recorder_.Frames();
  ASSERT_TRUE(recorder_.WaitFrames(before + 20, 5s)) << "frames stopped while the camera changed";
  // The stream has to end before the buffer is compared, or the board could be writing it at the
  // same time.
  ASSERT_EQ(mc_.SetParamInt(channel_, kMcChannelState, kMcStateIdle), kMcOk);
  ASSERT_EQ(mc_.StopAcq(), kMcOk);
  EXPECT_EQ(board_.Counter("Violations"), 0);
  // The last camera written was the big one: what the buffer holds now is its picture whole.
  const std::vector<uint8_t> expected = ExpectedBoardFrame(big, 64, 32, 1);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), memory_[0]->begin()));
}

struct RefusedCase {
  const char* name;
  const char* keys;                                  // the camera file without BytesPerPixel
  // May be empty, given as nullptr in the table; the test calls it only when it is set.
  std::function<void(const TempFolder&)> make;       // what the folder holds besides ok.pgm
  const char* reason;                                // after "Pictures: "; {} is the folder
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Puts the temporary folder, known only at run time, in place of the first {}. The rows join it
// directly to a file name, as in "{}missing.png", so the path must already end in its separator.
std::string WithFolder(const std::string& text, const std::string& folder) {
  std::string out = text;
  const size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, folder);
  return out;
}

class PictureRefused : public PictureCameraTest, public ::testing::WithParamInterface<RefusedCase> {};

// A refused source fails the camera file with "bad value" and its reason in the journal; the
// channel goes on playing the pictures it had, never the test pattern in their place.
TEST_P(PictureRefused, FailsTheCameraFileWithItsReasonAndKeepsThePicturesItHad) {
  const RefusedCase& c = GetParam();
  const TestPicture ok = MakeTestPicture("ok.pgm", 8, 6, 1, 8, 1);
  ASSERT_NO_FATAL_FAILURE(Write(ok, ""));
  if (c.make) c.make(folder_);
  // The good camera goes first, which gives the channel pictures to keep and the recorder a
  // geometry of 8 x 6 x 1 for the frame read at the end.
  OpenChannel(Camera("BytesPerPixel=1\nPictures=ok.pgm\n", "ok.cam").c_str());
  const std::string refused = Camera(std::string("BytesPerPixel=1\n") + c.keys);
  // Drops the lines from opening the good camera, so the reason found below can only come from the
  // refused one.
  board_.ClearJournal();

  EXPECT_EQ(mc_.SetParamStr(channel_, kMcCameraFile, refused.c_str()), kMcBadValue);
  const std::vector<std::string> journal = board_.Journal();
  const std::string reason = "Pictures: " + WithFolder(c.reason, folder_.path());
  EXPECT_NE(std::find(journal.begin(), journal.end(), reason), journal.end())
      << reason << "\nnot in:\n" << ::testing::PrintToString(journal);
  // The call's own line closes the journal, after the reason, and shows the result as a number.
  EXPECT_EQ(journal.back(), "McSetParamStr(channel#1, 0x2C000, \"" + refused + "\") -> -4");
  // The geometry must stay that of the good camera, also for rows whose refused file names another
  // size, such as 16384 x 16384.
  EXPECT_EQ(Param(channel_, kMcFrameWidth), 8);
  EXPECT_EQ(Param(channel_, kMcFrameHeight), 6);
  EXPECT_EQ(NextFrame(), ExpectedBoardFrame(ok, 8, 6, 1));
}

// The name may include a subfolder; pics already exists from SetUp. ASSERT needs a function that
// returns void, so a failed write is reported but does not stop the caller.
void Bytes(const TempFolder& folder, const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(WriteWholeFile(folder / name, bytes));
}

// A PNG cut after its header: the header reads, the pixels do not.
std::string CutPng() {
  // A PNG's signature and header chunk take 8 + 25 = 33 bytes, so a cut at 60 keeps the header
  // whole and leaves 27 bytes of what follows.
  const TestPicture p = MakeTestPicture("cut.png", 64, 64, 3, 8, 1);
  // A folder of its own keeps the uncut file away from the test's pictures. It is read back before
  // the folder object goes out of scope.
  TempFolder scratch;
  WriteTestPicture(p, scratch / p.name);
  return ReadWholeFile(scratch / p.name).substr(0, 60);
}

// The limits are hit one at a time. CutPgm has 47 of its 8 * 6 = 48 bytes. SideTooLong holds all
// 20000 * 2 bytes, so only its side is at fault. DecodesTooLarge keeps its sides under 16384 but
// needs 16000 * 16000 * 2 = 512000000 bytes; it supplies just 64, so its size must be judged
// before its missing pixels. FramesTooLarge has a small picture and fails on the frame size the
// camera file asks for.
INSTANTIATE_TEST_SUITE_P(
    Sources, PictureRefused,
    ::testing::Values(
        RefusedCase{"MissingFile", "Pictures=missing.png\n", nullptr, "cannot find \"{}missing.png\""},
        RefusedCase{"MissingFolder", "Pictures=nowhere\n", nullptr, "cannot find \"{}nowhere\""},
        RefusedCase{"PatternInMissingFolder", "Pictures=nowhere\\*.png\n", nullptr,
                    "cannot find \"{}nowhere\\*.png\""},
        RefusedCase{"EmptyFolder", "Pictures=pics\n",
                    [](const TempFolder& f) { Bytes(f, "pics\\readme.txt", "not a picture"); },
                    "no pictures in \"{}pics\""},
        RefusedCase{"PatternMatchingNothing", "Pictures=pics\\*.bmp\n",
                    [](const TempFolder& f) { Bytes(f, "pics\\x.png", ""); }, "no pictures in \"{}pics\\*.bmp\""},
        RefusedCase{"NotAPictureType", "Width=8\nHeight=6\nPictures=notes.txt\n",
                    [](const TempFolder& f) { Bytes(f, "notes.txt", "text"); },
                    "\"{}notes.txt\" is not a picture the board reads (.png, .bmp, .pgm, .ppm, .pnm)"},
        RefusedCase{"EmptyFile", "Width=8\nHeight=6\nPictures=pics\n",
                    [](const TempFolder& f) { Bytes(f, "pics\\empty.png", ""); },
                    "cannot decode \"{}pics\\empty.png\": the file is empty"},
        RefusedCase{"NotAPng", "Pictures=pics\\*.png\n",
                    [](const TempFolder& f) { Bytes(f, "pics\\text.png", "this is not a picture at all"); },
                    "cannot decode \"{}pics\\text.png\": not a PNG, BMP, PGM or PPM file"},
        RefusedCase{"CutPng", "Width=8\nHeight=6\nPictures=pics\\cut.png\n",
                    [](const TempFolder& f) { Bytes(f, "pics\\cut.png", CutPng()); },
                    "cannot decode \"{}pics\\cut.png\": the file ends before its last pixel"},
        RefusedCase{"CutPgm", "Width=8\nHeight=6\nPictures=cut.pgm\n",
                    [](const TempFolder& f) { Bytes(f, "cut.pgm", "P5\n8 6\n255\n" + std::string(47, 'x')); },
                    "cannot decode \"{}cut.pgm\": the file ends before its last pixel"},
        RefusedCase{"OneBadAmongGood", "Width=8\nHeight=6\nPictures=pics\n",
                    [](const TempFolder& f) {
                      // The good picture sorts first, so the board has accepted one before it
                      // meets the bad one; the whole camera file must still be refused.
                      WriteTestPicture(MakeTestPicture("a.pgm", 8, 6, 1, 8, 2), f / "pics\\a.pgm");
                      // Starts with the BM mark of a bitmap, so the reason is a file that ends too
                      // soon and not an unknown format.
                      Bytes(f, "pics\\b.bmp", "BM not really");
                    },
                    "cannot decode \"{}pics\\b.bmp\": the file ends before its last pixel"},
        RefusedCase{"SideTooLong", "Width=8\nHeight=6\nPictures=long.pgm\n",
                    [](const TempFolder& f) { Bytes(f, "long.pgm", "P5\n20000 2\n255\n" + std::string(40000, 'x')); },
                    "cannot decode \"{}long.pgm\": 20000 x 2 is larger than 16384 on a side"},
        RefusedCase{"DecodesTooLarge", "Width=8\nHeight=6\nPictures=huge.pgm\n",
                    [](const TempFolder& f) { Bytes(f, "huge.pgm", "P5\n16000 16000\n65535\n" + std::string(64, 'x')); },
                    "cannot decode \"{}huge.pgm\": it decodes to 512000000 bytes, more than the 268435456 the board "
                    "keeps"},
        RefusedCase{"FramesTooLarge", "Width=16384\nHeight=16384\nBytesPerPixel=4\nPictures=ok.pgm\n", nullptr,
                    "1 picture of 16384 x 16384 x 4: 1073741824 bytes, more than the 268435456 the board keeps"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
