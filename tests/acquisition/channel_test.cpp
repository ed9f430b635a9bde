// OpenDriver and CloseDriver against the simulated board: the call sequence, the log, the
// settings, the retry, and every failure released cleanly.
#include <thread>

#include "board_fixture.h"
#include "vorquill.h"

namespace {

using Channel = BoardDriverTest;

// The open sequence for a camera file and its geometry, channel and buffer numbers from 1.
std::vector<std::string> OpenJournal(const std::string& cameraFile, int width, int height,
                                     int bytesPerPixel, int channel = 1, int firstBuffer = 1) {
  // The board's handles appear in the journal as a kind and a number, so the same text serves both
  // where the channel is created and where it is used.
  const std::string ch = "channel#" + std::to_string(channel);
  // One size serves all three buffers: 1004 x 1004 pixels of 3 bytes give 3024048.
  const std::string size = std::to_string(width * height * bytesPerPixel);
  // An asterisk stands where a value changes from run to run, such as an address; all other text
  // is fixed. The geometry is read before any buffer is made, because the buffer size depends on
  // it.
  std::vector<std::string> lines = {
      "McOpenDriver(NULL) -> 0",
      "McGetParamStr(board, 0xC000, &\"SIMGRAB-01\", 16) -> 0",
      "McCreateNm(\"VALUE_M\", &" + ch + ") -> 0",
      "McSetParamStr(" + ch + ", 0x2C000, \"" + cameraFile + "\") -> 0",
      "McSetParamInt(" + ch + ", 0x0, 0) -> 0",
      "McGetParamInt(" + ch + ", 0x82C000, &" + std::to_string(width) + ") -> 0",
      "McGetParamInt(" + ch + ", 0x830000, &" + std::to_string(height) + ") -> 0",
      "McGetParamInt(" + ch + ", 0x81C000, &" + std::to_string(bytesPerPixel) + ") -> 0",
      "McRegisterCallback(" + ch + ", 0x*, 0) -> 0",
      "McSetParamInt(" + ch + ", 0x60000, 3) -> 0",
  };
  // Each buffer is created and fully described before it is attached to the channel. With
  // firstBuffer 4, i = 1 gives buffer#5 in slot 0x30001: buffer numbers can go on counting while
  // the slots start again at 0x30000.
  for (int i = 0; i < 3; ++i) {
    const std::string buffer = "buffer#" + std::to_string(firstBuffer + i);
    lines.push_back("McCreate(0x4FFFFFFF, &" + buffer + ") -> 0");
    lines.push_back("McSetParamInt(" + buffer + ", 0x6C000, " + size + ") -> 0");
    lines.push_back("McSetParamInt(" + buffer + ", 0x74000, " + std::to_string(width) + ") -> 0");
    lines.push_back("McSetParamInst(" + buffer + ", 0x70000, 0x*) -> 0");
    lines.push_back("McSetParamInt(" + buffer + ", 0x80000, *) -> 0");
    lines.push_back("McSetParamInst(" + ch + ", 0x3000" + std::to_string(i) + ", " + buffer +
                    ") -> 0");
  }
  // These come after the last buffer is attached, and acquisition starts last of all.
  lines.push_back("McSetParamInt(" + ch + ", 0x34000, 1) -> 0");
  lines.push_back("McSetParamInt(" + ch + ", 0x3C000, 1) -> 0");
  lines.push_back("McStartAcq() -> 0");
  return lines;
}

// Teardown runs against the order of the open: acquisition stops first, then the buffers go, then
// the channel they were attached to, then the driver. The numbers must be the ones given to
// OpenJournal.
std::vector<std::string> CloseJournal(int channel = 1, int firstBuffer = 1) {
  return {"McStopAcq() -> 0",
          "McDelete(buffer#" + std::to_string(firstBuffer) + ") -> 0",
          "McDelete(buffer#" + std::to_string(firstBuffer + 1) + ") -> 0",
          "McDelete(buffer#" + std::to_string(firstBuffer + 2) + ") -> 0",
          "McDelete(channel#" + std::to_string(channel) + ") -> 0",
          "McCloseDriver() -> 0"};
}

// The log is coarser than the journal: a successful open writes no line for the geometry reads,
// the buffers or McStartAcq. "Log Open" is left to the callers, because a retried open repeats
// these lines within one log.
std::vector<std::string> OpenLog(const std::string& cameraFile) {
  return {"MCOpen 0",          "McGetParamStr 0",         "McCreateNm 0",
          "McSetParamStr 0  " + cameraFile, "McSetParamInt_Ext 0", "McRegisterCallback_Ext 0",
          "McSetParamInt_Ext 0", "Open Driver"};
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// No settings file is written first, so the camera file, the geometry and the enabled logging are
// all defaults.
TEST_F(Channel, FreshInstallOpensOnTheDefaultCameraFile) {
  ASSERT_EQ(driver_->OpenDriver(), 0);
  EXPECT_EQ(driver_->DeviceReady(), 1);
  EXPECT_EQ(driver_->DeviceError(), 0);
  EXPECT_TRUE(LinesMatch(board_.Journal(), OpenJournal("A202k_P48SC.cam", 1004, 1004, 3)));
  EXPECT_EQ(board_.Counter("AcquisitionStarted"), 1);

  EXPECT_EQ(driver_->CloseDriver(), 0);
  EXPECT_EQ(driver_->DeviceReady(), 0);
  // The journal was not cleared after the open, so the open lines must still precede the close
  // lines.
  EXPECT_TRUE(LinesMatch(board_.Journal(),
                         Concat({OpenJournal("A202k_P48SC.cam", 1004, 1004, 3), CloseJournal()})));
  EXPECT_TRUE(LinesMatch(Log(), Concat({{"Log Open"}, OpenLog("A202k_P48SC.cam"),
                                        {"Close Driver", "Log Close"}})));
  // The whole file is compared byte for byte, so the CRLF line ends and the six decimals of the
  // logging value are part of the expectation.
  EXPECT_EQ(ReadWholeFile(IniPath()),
            "[Settings]\r\nCamera File=A202k_P48SC.cam\r\nLogging=1.000000\r\n");
  EXPECT_TRUE(BoardReleased(board_));
}

TEST_F(Channel, CameraFileWithFullPathAndSpaces) {
  const std::string folder = folder_ / "my cameras\\";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string camera = folder + "grey camera 8.cam";
  // This geometry differs from the default one, so the journal can show 64, 48 and 1, and a buffer
  // size of 3072, only if this very file was read.
  ASSERT_TRUE(WriteWholeFile(camera, "; a small grey camera\r\nWidth=64\r\nHeight=48\r\n"
                                     "BytesPerPixel=1\r\nFrameRate=50\r\n"));
  WriteSettings(camera);

  ASSERT_EQ(driver_->OpenDriver(), 0);
  EXPECT_TRUE(LinesMatch(board_.Journal(), OpenJournal(camera, 64, 48, 1)));
  driver_->CloseDriver();
  // The comparison starts at the camera file line. OpenLog is cut at its first McSetParamInt_Ext,
  // which is the line right after it, so the two pieces join without a gap or a repeat.
  EXPECT_TRUE(LinesMatch(From(Log(), "McSetParamStr"), Concat({{"McSetParamStr 0  " + camera},
                                                               From(OpenLog(camera), "McSetParamInt_Ext"),
                                                               {"Close Driver", "Log Close"}})));
  EXPECT_NE(ReadWholeFile(IniPath()).find("Camera File=" + camera + "\r\n"), std::string::npos);
}

// The return value 1 alone does not mean a failed open: here the last error stays 0, the device
// stays ready, and neither journal nor log grows.
TEST_F(Channel, SecondOpenWhileOpenDoesNothing) {
  ASSERT_EQ(driver_->OpenDriver(), 0);
  const auto journal = board_.Journal();
  const auto log = Log();
  EXPECT_EQ(driver_->OpenDriver(), 1);
  EXPECT_EQ(driver_->DeviceError(), 0);
  EXPECT_EQ(driver_->DeviceReady(), 1);
  EXPECT_EQ(board_.Journal(), journal);
  EXPECT_EQ(Log(), log);
}

TEST_F(Channel, CloseWhileClosedMakesNoCall) {
  EXPECT_EQ(driver_->CloseDriver(), 0);
  EXPECT_TRUE(board_.Journal().empty());
  // Logging is on by default, so a missing file shows that this close did not even open the log.
  EXPECT_FALSE(FileExists(LogPath()));

  // After a failed open the last error survives a close of the closed driver.
  board_.SetOption("FailCreateNm", 2);
  ASSERT_EQ(driver_->OpenDriver(), 1);
  // The failed open left its own calls in the journal; they are dropped so that the last check
  // sees the close alone.
  board_.ClearJournal();
  EXPECT_EQ(driver_->CloseDriver(), 0);
  EXPECT_EQ(driver_->DeviceError(), 1);
  EXPECT_TRUE(board_.Journal().empty());
}

// An open makes at most two attempts. The single injected failure is used up by the first, so the
// caller sees a plain success.
TEST_F(Channel, FailedChannelCreationIsRetriedOnce) {
  board_.SetOption("FailCreateNm", 1);
  ASSERT_EQ(driver_->OpenDriver(), 0);
  EXPECT_EQ(driver_->DeviceReady(), 1);
  EXPECT_EQ(driver_->DeviceError(), 0);

  const auto log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "Log Open");
  EXPECT_EQ(log[1], "MCOpen 0");
  // Only the beginning is compared: the code must be negative, but its value is left open. Entry 3
  // follows "Log Open", "MCOpen 0" and the board name line.
  EXPECT_EQ(log[3].rfind("McCreateNm -", 0), 0u) << log[3];
  // The search starts at entry 2 to step over the first attempt's "MCOpen 0"; otherwise it would
  // find that one and return both attempts.
  const auto second = From(std::vector<std::string>(log.begin() + 2, log.end()), "MCOpen");
  EXPECT_TRUE(LinesMatch(second, OpenLog("A202k_P48SC.cam")));
  // The two lines just before the second attempt show that the failed one also logs "Open Driver"
  // and is then closed before the retry begins.
  EXPECT_EQ(log[log.size() - second.size() - 1], "Close Driver");
  EXPECT_EQ(log[log.size() - second.size() - 2], "Open Driver");
  EXPECT_TRUE(board_.Violations().empty());

  driver_->CloseDriver();
  EXPECT_TRUE(BoardReleased(board_));
}

TEST_F(Channel, TwoFailedOpensReleaseEverythingAndTheNextOpenIsClean) {
  board_.SetOption("FailCreateNm", 2);
  EXPECT_EQ(driver_->OpenDriver(), 1);
  EXPECT_EQ(driver_->DeviceError(), 1);
  EXPECT_EQ(driver_->DeviceReady(), 0);
  EXPECT_TRUE(BoardReleased(board_));
  // The last line is not "Log Close": a failed open releases the board but leaves the log open
  // until CloseDriver is called.
  EXPECT_EQ(Log().back(), "Close Driver");

  board_.ClearJournal();
  EXPECT_EQ(driver_->OpenDriver(), 0);
  EXPECT_EQ(driver_->DeviceError(), 0);
  EXPECT_EQ(board_.Journal().front(), "McOpenDriver(NULL) -> 0");
  driver_->CloseDriver();
  EXPECT_TRUE(BoardReleased(board_));
}

TEST_F(Channel, ThreadStartClearsTheLastError) {
  board_.SetOption("FailCreateNm", 2);
  ASSERT_EQ(driver_->OpenDriver(), 1);
  ASSERT_EQ(driver_->DeviceError(), 1);
  // Windows announces a new thread to the loaded DLLs on that thread, before its function runs, so
  // after the join the driver has been told. No exported driver function is called between the two
  // error checks.
  std::thread([] {}).join();
  EXPECT_EQ(driver_->DeviceError(), 0);
}

TEST_F(Channel, ReportsTheBoardName) {
  char name[20];
  // The filler makes an untouched byte visible: the next check demands zeros in all 20 places, not
  // just in the first.
  memset(name, 'X', sizeof name);
  driver_->GetDeviceName(name, sizeof name);
  EXPECT_EQ(std::string(name, sizeof name), std::string(20, '\0'));  // empty before any open

  board_.SetText("BoardName", "GRABBER-7");
  ASSERT_EQ(driver_->OpenDriver(), 0);
  // Nine bytes hold the name exactly, with no room for a terminating zero, so the comparison gives
  // the length explicitly.
  driver_->GetDeviceName(name, 9);
  EXPECT_EQ(std::string(name, 9), "GRABBER-7");
  EXPECT_EQ(driver_->GetDeviceName(nullptr, 9), nullptr);
  memset(name, 'X', sizeof name);
  driver_->GetDeviceName(name, -1);
  EXPECT_EQ(name[0], 'X');
  EXPECT_EQ(Log().back(), "GRABBER-7");
  driver_->CloseDriver();

  // After the close the name stays; with logging on, the query starts a new log.
  memset(name, 0, sizeof name);
  driver_->GetDeviceName(name, sizeof name);
  EXPECT_STREQ(name, "GRABBER-7");
  // The new log holds just these two lines; those of the session before the close are gone.
  EXPECT_EQ(Log(), (std::vector<std::string>{"Log Open", "GRABBER-7"}));
}

// The board's name is read with a capacity of 16 bytes, its terminating zero included: a name of
// 16 characters arrives as its first 15, so a 16-byte buffer always receives it terminated.
TEST_F(Channel, BoardNameIsAtMostFifteenCharacters) {
  board_.SetText("BoardName", "ABCDEFGHIJKLMNOP");
  ASSERT_EQ(driver_->OpenDriver(), 0);
  char name[16];
  memset(name, 'X', sizeof name);
  driver_->GetDeviceName(name, sizeof name);
  EXPECT_EQ(std::string(name, sizeof name), std::string("ABCDEFGHIJKLMNO") + '\0');
  driver_->CloseDriver();
}

TEST_F(Channel, GeometryGivesOneSizeToEveryBuffer) {
  board_.SetOption("Width", 20);
  board_.SetOption("Height", 10);
  board_.SetOption("BytesPerPixel", 3);
  ASSERT_EQ(driver_->OpenDriver(), 0);
  EXPECT_TRUE(LinesMatch(board_.Journal(), OpenJournal("A202k_P48SC.cam", 20, 10, 3)));
  int32_t w = 0, h = 0, bits = 0, depth = 0;
  driver_->GetFrameInfo(&w, &h, &bits, &depth);
  // With a frame of 20 by 10 the bit count must be 24 to give 600 bytes, the same size the journal
  // shows for each buffer.
  EXPECT_EQ(w * h * bits / 8, 600);
}

TEST_F(Channel, FrameSignalRecordsTheFilledBuffer) {
  board_.SetOption("Width", 8);
  board_.SetOption("Height", 4);
  board_.SetOption("BytesPerPixel", 1);
  board_.SetOption("ExtraSignals", 1);
  ASSERT_EQ(driver_->OpenDriver(), 0);
  std::vector<std::string> addresses;
  for (const std::string& line : board_.Journal()) {
    if (line.rfind("McSetParamInt(buffer#", 0) == 0 && line.find(", 0x80000, ") != std::string::npos) {
      // The searched text is 11 characters long, so start is the first character of the address,
      // which runs up to the closing bracket.
      const size_t start = line.find(", 0x80000, ") + 11;
      addresses.push_back(line.substr(start, line.find(')') - start));
    }
  }
  ASSERT_EQ(addresses.size(), 3u);

  driver_->Snapshot();
  ASSERT_EQ(driver_->DeviceError(), 0);
  const auto events = From(Log(), "Event");
  // Guards front() below, which is undefined on an empty vector.
  ASSERT_FALSE(events.empty());
  // Only the frame signal (code 2) is recorded, with the first buffer's address.
  EXPECT_EQ(events.front(), "Event " + addresses[0] + "  2");
  for (const std::string& line : Log()) {
    if (line.rfind("Event", 0) == 0) {
      EXPECT_EQ(line, "Event " + addresses[0] + "  2");
    }
  }
  uint8_t frame[32];
  // The frame is 8 x 4 pixels of one byte, so 32 bytes fill the array exactly.
  EXPECT_EQ(driver_->ReadFrame(frame), 32);
}

struct RefusedGeometry {
  const char* name;
  int32_t width, height, bytesPerPixel;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const RefusedGeometry& c, std::ostream* os) { *os << c.name; }

class RefusedOpen : public BoardDriverTest,
                    public ::testing::WithParamInterface<RefusedGeometry> {};

TEST_P(RefusedOpen, FailsWithoutHandingTheBoardABadBuffer) {
  const RefusedGeometry& c = GetParam();
  board_.SetOption("ReportedWidth", c.width);
  board_.SetOption("ReportedHeight", c.height);
  board_.SetOption("ReportedBytesPerPixel", c.bytesPerPixel);
  EXPECT_EQ(driver_->OpenDriver(), 1);
  EXPECT_EQ(driver_->DeviceError(), 1);
  EXPECT_EQ(driver_->DeviceReady(), 0);
  for (const std::string& line : board_.Journal()) {
    // This is the call that creates a buffer. Since it must never appear, even a failed allocation
    // has to be noticed before the first buffer is created.
    EXPECT_EQ(line.find("McCreate(0x4FFFFFFF"), std::string::npos) << line;
  }
  const std::string refused = "Frame Buffers Refused  " + std::to_string(c.width) + "  " +
                              std::to_string(c.height) + "  " + std::to_string(c.bytesPerPixel);
  // The tail begins after the first attempt's refusal, so the refused line is expected once, from
  // the retry. An attempt still registers its callback after the refusal and is closed only at the
  // end.
  EXPECT_TRUE(LinesMatch(From(Log(), "McRegisterCallback"),
                         {"McRegisterCallback_Ext 0", "McSetParamInt_Ext 0", "Open Driver",
                          "Close Driver", "MCOpen 0", "McGetParamStr 0", "McCreateNm 0",
                          "McSetParamStr 0  A202k_P48SC.cam", "McSetParamInt_Ext 0", refused,
                          "McRegisterCallback_Ext 0", "McSetParamInt_Ext 0", "Open Driver",
                          "Close Driver"}));
  EXPECT_TRUE(BoardReleased(board_));

  // The driver works again once the board describes a frame it can hold.
  board_.Reset();
  EXPECT_EQ(driver_->OpenDriver(), 0);
}

// 40000 x 40000 x 4 is 6.4 billion bytes, beyond the 4294967296 that 32 bits can count. 20000 x
// 20000 x 3 is 1.2 billion, but three of those need 3.6 billion.
INSTANTIATE_TEST_SUITE_P(
    Geometries, RefusedOpen,
    ::testing::Values(RefusedGeometry{"ZeroWidth", 0, 480, 1},
                      RefusedGeometry{"NegativeHeight", 640, -480, 1},
                      RefusedGeometry{"ZeroBytesPerPixel", 640, 480, 0},
                      RefusedGeometry{"SizeOverflows32Bits", 40000, 40000, 4},
                      // Each buffer fits in 32 bits, three do not fit in the process.
                      RefusedGeometry{"AllocationFails", 20000, 20000, 3}));

// No board library is loaded here. The settings file is written before the driver is loaded, and
// the driver, declared last, is unloaded before the working directory and the folder are given up.
TEST(ChannelLibrary, MissingLibraryFailsTheOpen) {
  TempFolder folder;
  CurrentDirectory cwd(folder.path());
  WriteWholeFile(folder / "VORQUILL.ini", "[Settings]\r\nLogging=1\r\n");
  DriverLibrary driver(folder);
  EXPECT_EQ(driver->OpenDriver(), 1);
  EXPECT_EQ(driver->DeviceError(), 1);
  EXPECT_EQ(driver->DeviceReady(), 0);
  EXPECT_EQ(driver->CloseDriver(), 0);
  // The missing library is reported twice because this failure is retried too. "Log Close" comes
  // from the explicit CloseDriver, which closes the log although the driver never opened.
  EXPECT_EQ(LogMessages(folder / VQ_LOG_FILE_NAME),
            (std::vector<std::string>{"Log Open", "Missing multicam.dll", "Close Driver",
                                      "Missing multicam.dll", "Close Driver", "Log Close"}));
}

TEST(ChannelLibrary, MissingEntryFailsTheOpenWithoutACall) {
  TempFolder folder;
  CurrentDirectory cwd(folder.path());
  // Declared before the driver and therefore destroyed after it, as in the fixture.
  BoardLibrary board(MissingEntryBoardPath());
  ASSERT_TRUE(board.loaded());
  board.Reset();
  DriverLibrary driver(folder);
  EXPECT_EQ(driver->OpenDriver(), 1);
  EXPECT_EQ(driver->DeviceError(), 1);
  EXPECT_EQ(driver->CloseDriver(), 0);
  // One missing entry stops the open before its first call, so not even McOpenDriver is journaled.
  // The logged name is the 32-bit stdcall form: a leading underscore, and after the @ the bytes of
  // arguments, here 0.
  EXPECT_TRUE(board.Journal().empty());
  EXPECT_EQ(LogMessages(folder / VQ_LOG_FILE_NAME),
            (std::vector<std::string>{"Log Open", "Missing _McStopAcq@0", "Close Driver",
                                      "Missing _McStopAcq@0", "Close Driver", "Log Close"}));
  EXPECT_EQ(board.Counter("DriverOpen"), 0);
}

}  // namespace
