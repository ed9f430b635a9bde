// The board's objects, errors, options, violations and journal.
#include <cstring>
#include <thread>

#include "board_fixture.h"
#include "wait_until.h"
#include "sim_control.h"

namespace {

using namespace std::chrono_literals;

TEST_F(BoardTest, EveryCallBeforeOpenIsNotOpen) {
  // 77 is a marker: a refused creation must leave the caller's handle as it was, which is checked
  // at the end.
  uint32_t handle = 77;
  int32_t value = 0;
  char text[8];
  EXPECT_EQ(mc_.CloseDriver(), kMcNotOpen);
  EXPECT_EQ(mc_.CreateNm("VALUE_M", &handle), kMcNotOpen);
  EXPECT_EQ(mc_.Create(kMcBufferModel, &handle), kMcNotOpen);
  EXPECT_EQ(mc_.StartAcq(), kMcNotOpen);
  EXPECT_EQ(mc_.StopAcq(), kMcNotOpen);
  EXPECT_EQ(mc_.GetParamStr(kMcBoardObject, kMcBoardName, text, 8), kMcNotOpen);
  EXPECT_EQ(mc_.GetParamInt(kMcBoardObject, kMcBoardName, &value), kMcNotOpen);
  EXPECT_EQ(mc_.SetParamInt(kMcBoardObject, 0, 0), kMcNotOpen);
  EXPECT_EQ(handle, 77u);
  EXPECT_EQ(board_.Counter("DriverOpen"), 0);
}

// Follows one channel and one buffer through creation, deletion and a second creation, comparing
// the raw handles and then the numbered labels the journal gives them.
TEST_F(BoardTest, ChannelExistsOnlyByItsNameAndHandlesAreNeverReused) {
  ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
  uint32_t handle = 77;
  EXPECT_NE(mc_.CreateNm("VALUE_X", &handle), kMcOk);
  // The channel name is matched with its case, so the lower-case spelling is refused too.
  EXPECT_NE(mc_.CreateNm("value_m", &handle), kMcOk);
  EXPECT_EQ(handle, 77u);
  uint32_t first = 0, buffer = 0, second = 0;
  ASSERT_EQ(mc_.CreateNm("VALUE_M", &first), kMcOk);
  ASSERT_EQ(mc_.Create(kMcBufferModel, &buffer), kMcOk);
  // An unknown model creates nothing; only the buffer model is accepted in this test.
  EXPECT_NE(mc_.Create(0x12345, &handle), kMcOk);
  ASSERT_EQ(mc_.Delete(first), kMcOk);
  ASSERT_EQ(mc_.CreateNm("VALUE_M", &second), kMcOk);
  EXPECT_NE(first, 0u);
  EXPECT_NE(buffer, 0u);
  EXPECT_NE(second, first);
  EXPECT_NE(second, buffer);
  EXPECT_NE(second, kMcBoardObject);
  // The buffer and the second channel are left; the first channel was deleted and the refused
  // creations count for nothing.
  EXPECT_EQ(board_.Counter("ObjectsAlive"), 2);
  EXPECT_EQ(mc_.Delete(first), kMcNoSuchObject);
  // The journal shows an output that was not filled in as "&?".
  EXPECT_TRUE(Contains("McCreateNm(\"VALUE_X\", &?) -> " + std::to_string(kMcNoSuchObject)));
  // Labels count per kind and only for successful creations: the channel made after the deletion
  // is channel#2, although two refused attempts came before the first, and the buffer is buffer#1.
  EXPECT_TRUE(Contains("McCreateNm(\"VALUE_M\", &channel#2) -> 0"));
  EXPECT_TRUE(Contains("McCreate(0x4FFFFFFF, &buffer#1) -> 0"));
}

TEST_F(BoardTest, BoardNameIsReadWithinCapacity) {
  ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
  char name[32];
  // The array is larger than the capacity passed below and filled with 'x', so a write beyond 16
  // bytes would show.
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(mc_.GetParamStr(kMcBoardObject, kMcBoardName, name, 16), kMcOk);
  EXPECT_STREQ(name, "SIMGRAB-01");
  ASSERT_EQ(board_.SetText("BoardName", "A-VERY-LONG-BOARD-NAME"), 0);
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(mc_.GetParamStr(kMcBoardObject, kMcBoardName, name, 16), kMcOk);
  // A capacity of 16 leaves room for 15 characters and the terminator, so the 22-character name is
  // cut after "BOA" and the call still succeeds.
  EXPECT_EQ(std::string(name), "A-VERY-LONG-BOA");
  EXPECT_EQ(name[16], 'x') << "wrote past the capacity";
  // With capacity 0 not even the terminator fits, so the call is refused instead of cutting the
  // name.
  EXPECT_EQ(mc_.GetParamStr(kMcBoardObject, kMcBoardName, name, 0), kMcBadValue);
  EXPECT_TRUE(Contains("McGetParamStr(board, 0xC000, &\"A-VERY-LONG-BOA\", 16) -> 0"));
  EXPECT_EQ(board_.SetText("Colour", "red"), -1);
}

// A camera file is taken whole or not at all: after each refusal the channel still answers the
// default geometry of 640 x 480 with 1 byte per pixel.
TEST_F(BoardTest, UnreadableCameraFileIsRefusedAndDefaultsStay) {
  ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
  ASSERT_EQ(mc_.CreateNm("VALUE_M", &channel_), kMcOk);
  TempFolder folder;
  CurrentDirectory cwd(folder.path());
  // Width=12 is valid and comes before the empty Height, so a board that applied lines as it read
  // them would answer a width of 12 below.
  ASSERT_TRUE(WriteWholeFile(folder / "broken.cam", "Width=12\nHeight=\n"));
  for (const char* name : {"no-such.cam", "broken.cam", ""}) {
    EXPECT_EQ(mc_.SetParamStr(channel_, kMcCameraFile, name), kMcBadValue) << name;
    EXPECT_EQ(Param(channel_, kMcFrameWidth), 640);
    EXPECT_EQ(Param(channel_, kMcFrameHeight), 480);
    EXPECT_EQ(Param(channel_, kMcBytesPerPixel), 1);
  }
  EXPECT_EQ(mc_.SetParamStr(channel_, kMcCameraFile, nullptr), kMcBadValue);
}

// The same file name is set twice, before and after a file of that name exists in the current
// folder, and the geometry tells which file was read: width 1004 for the one beside the board, 20
// for the local one.
TEST_F(BoardTest, CameraFileIsLookedUpInCurrentFolderThenBesideTheBoard) {
  ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
  ASSERT_EQ(mc_.CreateNm("VALUE_M", &channel_), kMcOk);
  TempFolder folder;
  CurrentDirectory cwd(folder.path());
  ASSERT_EQ(mc_.SetParamStr(channel_, kMcCameraFile, "A202k_P48SC.cam"), kMcOk);  // beside the board
  EXPECT_EQ(Param(channel_, kMcFrameWidth), 1004);
  EXPECT_EQ(Param(channel_, kMcBytesPerPixel), 3);
  ASSERT_TRUE(WriteWholeFile(folder / "A202k_P48SC.cam", "Width=20\nHeight=10\nBytesPerPixel=3\n"));
  ASSERT_EQ(mc_.SetParamStr(channel_, kMcCameraFile, "A202k_P48SC.cam"), kMcOk);  // the current folder first
  EXPECT_EQ(Param(channel_, kMcFrameWidth), 20);
  ASSERT_TRUE(WriteWholeFile(folder / "my camera.cam", "Width=30\nHeight=10\nBytesPerPixel=2\n"));
  // A full path is accepted as well, here with a space in the file name, and it reads back exactly
  // as it was given.
  const std::string full = folder / "my camera.cam";
  ASSERT_EQ(mc_.SetParamStr(channel_, kMcCameraFile, full.c_str()), kMcOk);
  EXPECT_EQ(Param(channel_, kMcFrameWidth), 30);
  char name[300];
  ASSERT_EQ(mc_.GetParamStr(channel_, kMcCameraFile, name, sizeof name), kMcOk);
  EXPECT_EQ(full, name);
  EXPECT_TRUE(Contains("McSetParamStr(channel#1, 0x2C000, \"" + full + "\") -> 0"));
}

// Values written to a buffer and a channel must read back unchanged; then each kind of refusal is
// checked for its own status: unknown parameter, value not allowed, unknown object and null
// output.
TEST_F(BoardTest, ParametersReadBackAndUnknownOnesAreRefused) {
  ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
  ASSERT_EQ(mc_.CreateNm("VALUE_M", &channel_), kMcOk);
  uint32_t buffer = 0;
  ASSERT_EQ(mc_.Create(kMcBufferModel, &buffer), kMcOk);
  ASSERT_EQ(mc_.SetParamInt(buffer, kMcBufferSize, 600), kMcOk);
  ASSERT_EQ(mc_.SetParamInt(buffer, kMcBufferWidth, 20), kMcOk);
  ASSERT_EQ(mc_.SetParamInt(buffer, kMcBufferUser, -42), kMcOk);
  // Attach slots are consecutive parameter numbers, so + 2 addresses the third slot, 0x30002 in
  // the journal. The slot reads back as the buffer's handle.
  ASSERT_EQ(mc_.SetParamInst(channel_, kMcAttachBuffer + 2, buffer), kMcOk);
  EXPECT_EQ(Param(buffer, kMcBufferSize), 600);
  EXPECT_EQ(Param(buffer, kMcBufferWidth), 20);
  EXPECT_EQ(Param(buffer, kMcBufferUser), -42);
  EXPECT_EQ(static_cast<uint32_t>(Param(channel_, kMcAttachBuffer + 2)), buffer);
  EXPECT_EQ(Param(channel_, kMcChannelState), kMcStateIdle);
  // Marker for the failed reads: value must still be 5 after them.
  int32_t value = 5;
  EXPECT_EQ(mc_.GetParamInt(channel_, 0x123000, &value), kMcNoSuchParameter);
  EXPECT_EQ(mc_.SetParamInt(channel_, 0x123000, 1), kMcNoSuchParameter);
  // The frame width can be read from the channel but not set there; it comes from the camera file
  // or from the board's options.
  EXPECT_EQ(mc_.SetParamInt(channel_, kMcFrameWidth, 1), kMcBadValue);
  EXPECT_EQ(mc_.SetParamInt(channel_, kMcChannelState, 3), kMcBadValue);
  EXPECT_EQ(mc_.SetParamInt(channel_, kMcGrabCount, 0), kMcBadValue);
  EXPECT_EQ(mc_.SetParamInt(buffer, kMcBufferSize, 0), kMcBadValue);
  // A handle that names no object gives a different status from a bad value, so a caller can tell
  // the two apart.
  EXPECT_EQ(mc_.SetParamInst(channel_, kMcAttachBuffer, 0x50FFFFFF), kMcNoSuchObject);
  EXPECT_EQ(mc_.GetParamInt(channel_, kMcChannelState, nullptr), kMcBadValue);
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(Contains("McSetParamInst(channel#1, 0x30002, buffer#1) -> 0"));
  EXPECT_TRUE(Contains("McGetParamInt(channel#1, 0x123000, &?) -> " + std::to_string(kMcNoSuchParameter)));
  EXPECT_TRUE(Contains("McGetParamInt(channel#1, 0x3C000, NULL) -> " + std::to_string(kMcBadValue)));
}

// Entries that exist so that a lookup by name succeeds, but do no work: each must answer
// kMcNotSupported, even for the valid board object.
TEST_F(BoardTest, LookedUpOnlyEntriesAnswerNotSupported) {
  ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
  int32_t i = 0;
  uint32_t h = 0;
  double d = 0;
  char text[4] = {};
  McSignalInfo info{};
  const uint32_t b = kMcBoardObject;
  // The number after @ in a decorated __stdcall name is the size of the arguments in bytes, and
  // the callee removes that many from the stack. Three 4-byte arguments give @12; a double takes
  // 8, so McSetParamNmFloat has 4 + 4 + 8 = 16. Each name must therefore match the type it is
  // called through.
  const int32_t statuses[] = {
      board_.Entry<decltype(&McSetParamNmInt)>("_McSetParamNmInt@12")(b, "A", 1),
      board_.Entry<decltype(&McSetParamNmStr)>("_McSetParamNmStr@12")(b, "A", "x"),
      board_.Entry<decltype(&McSetParamNmFloat)>("_McSetParamNmFloat@16")(b, "A", 1.5),
      board_.Entry<decltype(&McSetParamNmInst)>("_McSetParamNmInst@12")(b, "A", 1),
      board_.Entry<decltype(&McGetParamNmInt)>("_McGetParamNmInt@12")(b, "A", &i),
      board_.Entry<decltype(&McGetParamNmStr)>("_McGetParamNmStr@16")(b, "A", text, 4),
      board_.Entry<decltype(&McGetParamNmFloat)>("_McGetParamNmFloat@12")(b, "A", &d),
      board_.Entry<decltype(&McGetParamNmInst)>("_McGetParamNmInst@12")(b, "A", &h),
      board_.Entry<decltype(&McSetParamFloat)>("_McSetParamFloat@16")(b, 1, 2.5),
      board_.Entry<decltype(&McGetParamFloat)>("_McGetParamFloat@12")(b, 1, &d),
      board_.Entry<decltype(&McGetParamInst)>("_McGetParamInst@12")(b, 1, &h),
      board_.Entry<decltype(&McWaitSignal)>("_McWaitSignal@16")(b, 2, 10, &info),
      board_.Entry<decltype(&McGetSignalInfo)>("_McGetSignalInfo@12")(b, 2, &info),
  };
  for (int32_t status : statuses) EXPECT_EQ(status, kMcNotSupported);
  EXPECT_TRUE(Contains("McSetParamNmFloat(board, \"A\", 1.5) -> " + std::to_string(kMcNotSupported)));
  EXPECT_TRUE(Contains("McWaitSignal(board, 2, 10, &?) -> " + std::to_string(kMcNotSupported)));
  // A mismatched argument list would have unbalanced the stack by now.
  EXPECT_EQ(mc_.CloseDriver(), kMcOk);
}

// One option that makes calls fail, with the number of failures to arm.
struct FaultCase {
  const char* option;
  int attempts;  // calls that fail before one succeeds
};
// GoogleTest finds this by argument-dependent lookup and prints the case readably instead of as
// raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.option << " " << c.attempts; }

class BoardFault : public BoardTest, public ::testing::WithParamInterface<FaultCase> {};

// The next N calls of the kind fail with the injected status, then they work again.
TEST_P(BoardFault, NextCallsFailThenWork) {
  const std::string option = GetParam().option;
  ASSERT_EQ(board_.SetOption(option, GetParam().attempts), 0);
  uint32_t channel = 77;
  // Makes the one call that the option under test affects; any option other than the two named
  // here means starting a grab.
  auto attempt = [&]() -> int32_t {
    if (option == "FailOpenDriver") return mc_.OpenDriver(nullptr);
    if (option == "FailCreateNm") return mc_.CreateNm("VALUE_M", &channel);
    return mc_.SetParamInt(channel_, kMcChannelState, kMcStateGrabbing);
  };
  // The other two options need an open driver and channel first. The option is cleared while
  // OpenChannel runs, so that the setup does not use up the armed failures, and is then armed
  // again in full. FailOpenDriver skips this, because opening is the very call it tests.
  if (option != "FailOpenDriver") {
    board_.SetOption(option, 0);
    OpenChannel("Rgb24_640x480.cam");
    board_.SetOption("FrameDelayMs", 0);
    ASSERT_EQ(board_.SetOption(option, GetParam().attempts), 0);
  }
  // With 2 attempts, calls 1 and 2 fail here and the third, below, succeeds.
  for (int i = 0; i < GetParam().attempts; ++i) EXPECT_EQ(attempt(), kMcInjectedFault) << i;
  EXPECT_EQ(channel, 77u) << "a failed creation wrote the handle";
  if (option == "FailGrabState") {
    // This wait is meant to run out: no frame may arrive within 100 ms of the refused grab.
    EXPECT_FALSE(recorder_.WaitFrames(1, 100ms)) << "a failed grab started a sequence";
    EXPECT_EQ(Param(channel_, kMcChannelState), kMcStateIdle);
  }
  EXPECT_EQ(attempt(), kMcOk);
  if (option == "FailGrabState") {
    EXPECT_TRUE(recorder_.WaitFrames(1, 2s));
  }
  // The failed opens must not have counted, so exactly one open is left.
  if (option == "FailOpenDriver") {
    EXPECT_EQ(board_.Counter("DriverOpen"), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Options, BoardFault,
                         ::testing::Values(FaultCase{"FailOpenDriver", 1}, FaultCase{"FailOpenDriver", 2},
                                           FaultCase{"FailCreateNm", 1}, FaultCase{"FailCreateNm", 2},
                                           FaultCase{"FailGrabState", 1}));

// The camera file alone would give a width of 1004 and 3 bytes per pixel. The options are set
// before OpenChannel, so the recorder sees the overriding geometry from the start.
TEST_F(BoardTest, GeometryOptionsOverrideTheCameraFile) {
  ASSERT_EQ(board_.SetOption("Width", 20), 0);
  ASSERT_EQ(board_.SetOption("Height", 10), 0);
  ASSERT_EQ(board_.SetOption("BytesPerPixel", 4), 0);
  OpenChannel("A202k_P48SC.cam");
  EXPECT_EQ(recorder_.width, 20);
  EXPECT_EQ(recorder_.height, 10);
  EXPECT_EQ(recorder_.bytesPerPixel, 4);
  board_.SetOption("FrameDelayMs", 0);
  Grab(1);
  ASSERT_TRUE(recorder_.WaitFrames(1, 2s));
  // 20 * 10 * 4 = 800 bytes make one frame. The pattern is built for frame 0, the first one
  // grabbed, and byte 800 must keep its 0xEE filling because it lies just past the frame.
  std::vector<uint8_t> expected(800);
  FillPattern(expected.data(), 0, 20, 10, 4);
  EXPECT_EQ(std::memcmp(memory_[0]->data(), expected.data(), 800), 0);
  EXPECT_EQ(memory_[0]->at(800), 0xEE);
}

// The two refusals differ: -1 stands for an unknown option name, -2 for a known option with a
// value out of range. A counter with an unknown name also answers -1.
TEST_F(BoardTest, OptionNamesAndRangesAreChecked) {
  EXPECT_EQ(board_.SetOption("NoSuchOption", 1), -1);
  EXPECT_EQ(board_.SetOption("BytesPerPixel", 5), -2);
  EXPECT_EQ(board_.SetOption("SuppressFrames", 2), -2);
  EXPECT_EQ(board_.SetOption("FrameDelayMs", -2), -2);
  EXPECT_EQ(board_.Counter("NoSuchCounter"), -1);
}

// The name selects a branch of the test body, so a new case needs both an entry in the list below
// and a branch of its own.
struct ViolationCase {
  const char* name;
  const char* expected;  // the start of the one violation recorded
};
void PrintTo(const ViolationCase& c, std::ostream* os) { *os << c.name; }

class BoardViolation : public BoardTest, public ::testing::WithParamInterface<ViolationCase> {};

// Each branch provokes one violation and checks what the offending call itself returns; the common
// end then checks that exactly one was recorded, with the expected text.
TEST_P(BoardViolation, IsRecordedOnce) {
  const std::string name = GetParam().name;
  board_.SetOption("FrameDelayMs", 0);
  if (name == "SmallBuffer") {
    // One byte short of a frame: 640 * 480 * 3 = 921600 is needed and 921599 is given, the two
    // numbers in the expected text.
    OpenChannel("Rgb24_640x480.cam", 1, 640 * 480 * 3 - 1);
    Grab(1);
    // The board is done with the frame once the channel is idle again: it refused it, or
    // signalled it before.
    ASSERT_TRUE(WaitUntil([&] { return Param(channel_, kMcChannelState) == kMcStateIdle; }));
    EXPECT_EQ(recorder_.Frames(), 0u) << "a refused buffer was signalled";
    EXPECT_EQ(memory_[0]->at(0), 0xEE) << "a refused buffer was written";
  } else if (name == "NoAddress") {
    // Opened with no buffers, so the one created next is buffer#1, as the expected text says.
    OpenChannel("Rgb24_640x480.cam", 0);
    uint32_t buffer = 0;
    ASSERT_EQ(mc_.Create(kMcBufferModel, &buffer), kMcOk);
    EXPECT_EQ(mc_.SetParamInst(buffer, kMcBufferAddress, 0), kMcBadValue);
  } else if (name == "FrameWithoutAddress") {
    OpenChannel("Rgb24_640x480.cam", 0);
    uint32_t buffer = 0;
    ASSERT_EQ(mc_.Create(kMcBufferModel, &buffer), kMcOk);
    // The size is enough for a frame and the address is left unset, so the address is all the
    // board can object to.
    ASSERT_EQ(mc_.SetParamInt(buffer, kMcBufferSize, 640 * 480 * 3), kMcOk);
    ASSERT_EQ(mc_.SetParamInst(channel_, kMcAttachBuffer, buffer), kMcOk);
    Grab(1);
    // The board is done with the frame once the channel is idle again: it refused it, or
    // signalled it before.
    ASSERT_TRUE(WaitUntil([&] { return Param(channel_, kMcChannelState) == kMcStateIdle; }));
    EXPECT_EQ(recorder_.Frames(), 0u);
  } else if (name == "OpenWhileOpen") {
    ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
    EXPECT_NE(mc_.OpenDriver(nullptr), kMcOk);
  } else if (name == "CloseWithObjects") {
    ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
    ASSERT_EQ(mc_.CreateNm("VALUE_M", &channel_), kMcOk);
    // Closing succeeds in spite of the violation, and the board disposes of the remaining channel
    // itself, so the count falls to 0.
    EXPECT_EQ(mc_.CloseDriver(), kMcOk);
    EXPECT_EQ(board_.Counter("ObjectsAlive"), 0);
  } else if (name == "CloseWhileAcquiring") {
    ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
    ASSERT_EQ(mc_.StartAcq(), kMcOk);
    EXPECT_EQ(mc_.CloseDriver(), kMcOk);
    EXPECT_EQ(board_.Counter("AcquisitionStarted"), 0);
  } else if (name == "DeleteAttachedWhileAcquiring") {
    OpenChannel("Rgb24_640x480.cam");
    // The deletion goes through as well: it is recorded because acquisition runs, and the slot
    // then reads 0 instead of keeping a stale handle.
    EXPECT_EQ(mc_.Delete(bufferObjects_[0]), kMcOk);
    EXPECT_EQ(Param(channel_, kMcAttachBuffer), 0) << "a deleted buffer stays attached";
  } else if (name == "CallOnDeletedHandle") {
    ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
    ASSERT_EQ(mc_.CreateNm("VALUE_M", &channel_), kMcOk);
    ASSERT_EQ(mc_.Delete(channel_), kMcOk);
    int32_t state = 0;
    EXPECT_EQ(mc_.GetParamInt(channel_, kMcChannelState, &state), kMcNoSuchObject);  // a status query: allowed
    // Reading the state of a deleted channel is refused without being recorded; the setter below
    // is refused with the same status but does count as a violation.
    EXPECT_EQ(board_.Counter("Violations"), 0);
    EXPECT_EQ(mc_.SetParamInt(channel_, kMcGrabCount, 1), kMcNoSuchObject);
  }
  const std::vector<std::string> violations = board_.Violations();
  // ASSERT rather than EXPECT, since violations[0] is read next and needs an entry.
  ASSERT_EQ(violations.size(), 1u) << (violations.empty() ? "" : violations[0]);
  // rfind with position 0 tests for a prefix, so the recorded text may go on after the expected
  // part.
  EXPECT_EQ(violations[0].rfind(GetParam().expected, 0), 0u) << violations[0];
  EXPECT_EQ(board_.Counter("Violations"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BoardViolation,
    ::testing::Values(ViolationCase{"NoAddress", "address 0 given to buffer#1"},
                      ViolationCase{"FrameWithoutAddress", "frame for buffer#1, which has no address"},
                      ViolationCase{"SmallBuffer", "frame of 921600 bytes for buffer#1 of 921599 bytes"},
                      ViolationCase{"OpenWhileOpen", "McOpenDriver while the driver is open"},
                      ViolationCase{"CloseWithObjects", "McCloseDriver with objects alive: channel#1"},
                      ViolationCase{"CloseWhileAcquiring", "McCloseDriver while acquisition runs"},
                      ViolationCase{"DeleteAttachedWhileAcquiring", "McDelete of buffer#1, attached while acquisition runs"},
                      ViolationCase{"CallOnDeletedHandle", "McSetParamInt on deleted channel#1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The order of the shutdown matters: acquisition stops before the attached buffers are deleted,
// and the objects are gone before the driver closes. The violation cases above show that deleting
// an attached buffer during acquisition, or closing with objects alive, is recorded.
TEST_F(BoardTest, CleanDriverLikeSessionHasNoViolations) {
  OpenChannel("Rgb24_640x480.cam", 3);
  board_.SetOption("FrameDelayMs", 0);
  Grab(1);
  ASSERT_TRUE(recorder_.WaitFrames(1, 2s));
  ASSERT_EQ(mc_.StopAcq(), kMcOk);
  for (uint32_t buffer : bufferObjects_) ASSERT_EQ(mc_.Delete(buffer), kMcOk);
  ASSERT_EQ(mc_.Delete(channel_), kMcOk);
  ASSERT_EQ(mc_.CloseDriver(), kMcOk);
  // The message is evaluated only when the check fails, and then there is at least one violation
  // to index.
  EXPECT_EQ(board_.Counter("Violations"), 0) << board_.Violations()[0];
  EXPECT_EQ(board_.Counter("ObjectsAlive"), 0);
  EXPECT_EQ(board_.Counter("DriverOpen"), 0);
}

TEST_F(BoardTest, JournalIsBoundedClearedAndCopiedWithinCapacity) {
  ASSERT_EQ(board_.SetOption("JournalLimit", 3), 0);
  // Ten refused starts, one open and one close make 12 entries; with a limit of 3 the oldest are
  // dropped and the last start, the open and the close remain.
  for (int i = 0; i < 10; ++i) mc_.StartAcq();
  mc_.OpenDriver(nullptr);
  mc_.CloseDriver();
  const std::vector<std::string> journal = board_.Journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0], "McStartAcq() -> " + std::to_string(kMcNotOpen));
  EXPECT_EQ(journal[1], "McOpenDriver(NULL) -> 0");
  EXPECT_EQ(journal[2], "McCloseDriver() -> 0");

  auto get = board_.Entry<SimGetTextFn>("SimGetJournal");
  // A null buffer with capacity 0 asks for the length alone.
  const int32_t length = get(nullptr, 0);
  // The entries are joined by one separator character between neighbours, hence + 2 for three
  // entries, and the terminator is not counted.
  EXPECT_EQ(length, static_cast<int32_t>(journal[0].size() + journal[1].size() + journal[2].size() + 2));
  char text[8];
  std::memset(text, 'x', sizeof text);
  // The full length is returned even when the copy is cut. Capacity 5 gives 4 characters and the
  // terminator, and text[5] stays untouched.
  EXPECT_EQ(get(text, 5), length);
  EXPECT_STREQ(text, "McSt");
  EXPECT_EQ(text[5], 'x');

  board_.ClearJournal();
  EXPECT_TRUE(board_.Journal().empty());
  ASSERT_EQ(board_.SetOption("JournalLimit", 0), 0);
  mc_.OpenDriver(nullptr);
  EXPECT_TRUE(board_.Journal().empty()) << "a limit of 0 records nothing";
}

TEST_F(BoardTest, JournalIsOffUntilAskedFor) {
  // The board's own reset, not the test library's, which turns the journal on again.
  board_.Entry<void(__stdcall*)()>("SimReset")();
  // The limit itself can be read back as a counter; 0 means that nothing is recorded.
  EXPECT_EQ(board_.Counter("JournalLimit"), 0);
  ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
  ASSERT_EQ(mc_.CloseDriver(), kMcOk);
  EXPECT_TRUE(board_.Journal().empty());
  ASSERT_EQ(board_.SetOption("JournalLimit", 10), 0);
  ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
  ASSERT_EQ(mc_.CloseDriver(), kMcOk);
  // Just the second open and close are there: calls made while the limit was 0 are not added
  // later.
  EXPECT_EQ(board_.Journal().size(), 2u);
}

// Leaves an open channel, an armed fault and a changed board name behind, then checks that Reset
// clears each of them without any deletion or close by the caller.
TEST_F(BoardTest, ResetForgetsEverythingAndNumbersAfresh) {
  OpenChannel("Rgb24_640x480.cam");
  board_.SetOption("FailCreateNm", 5);
  board_.SetText("BoardName", "OTHER");
  board_.Reset();
  EXPECT_EQ(board_.Counter("DriverOpen"), 0);
  EXPECT_EQ(board_.Counter("AcquisitionStarted"), 0);
  EXPECT_EQ(board_.Counter("ObjectsAlive"), 0);
  EXPECT_TRUE(board_.Journal().empty());
  ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
  uint32_t channel = 0;
  // Five failures were armed, so this first creation succeeds only if Reset dropped them.
  EXPECT_EQ(mc_.CreateNm("VALUE_M", &channel), kMcOk) << "an option survived";
  // Handles and labels behave differently: the journal's numbering starts again at channel#1,
  // while the handle value is new, so one kept from before the reset does not match the new
  // channel.
  EXPECT_NE(channel, channel_) << "a handle was reused";
  char name[16];
  ASSERT_EQ(mc_.GetParamStr(kMcBoardObject, kMcBoardName, name, 16), kMcOk);
  EXPECT_STREQ(name, "SIMGRAB-01");
  EXPECT_TRUE(Contains("McCreateNm(\"VALUE_M\", &channel#1) -> 0"));
}

}  // namespace
