// The board replaying traces: the repository's traces of the suite's sessions give the logs
// kept beside them; and small traces written here show that answers, signals and their times
// come from the trace, and that the first call the trace does not have is named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_library.h"
#include "driver_library.h"
#include "line_match.h"
#include "log_file.h"
#include "settings_file.h"
#include "temp_folder.h"
#include "trace_support.h"
#include "vorquill.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

class ReplayFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(ReplayFixture, GivesTheLogOfTheTracedRun) {
  const Session* session = FindSession(GetParam());
  ASSERT_NE(session, nullptr);
  const std::string base = std::string(VQ_TRACE_FIXTURES) + "\\" + GetParam();
  const std::vector<std::string> expected = Lines(ReadWholeFile(base + ".log"));
  ASSERT_FALSE(expected.empty()) << base << ".log";
  const SessionResult replayed = RunSession(*session, Peer::kReplay, base + ".txt");
  EXPECT_EQ(replayed.log, expected);
  EXPECT_TRUE(replayed.violations.empty()) << replayed.violations.front();
}

INSTANTIATE_TEST_SUITE_P(Traces, ReplayFixture,
                         ::testing::Values("open-close", "snapshots", "async", "restart", "failed-create", "extra-signals",
                                           "grab-state-fails", "no-frames", "failed-twice"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// A trace of one open on a board of another make, one snapshot whose frame comes `signalMs`
// after the grab, and the close.
std::string FieldTrace(const std::string& camera, int signalMs) {
  std::string text = "0.000100 7 # Vorquill trace, written by hand\r\n";
  uint64_t micros = 1000;
  auto line = [&](uint32_t thread, const std::string& call) {
    char head[40];
    snprintf(head, sizeof head, "%llu.%06llu %lu ", static_cast<unsigned long long>(micros / 1000000),
             static_cast<unsigned long long>(micros % 1000000), static_cast<unsigned long>(thread));
    text += head + call + "\r\n";
    micros += 100;
  };
  line(7, "McOpenDriver(NULL) -> 0");
  line(7, "McGetParamStr(board, 0xC000, &\"FIELD-7\", 16) -> 0");
  line(7, "McCreateNm(\"VALUE_M\", &channel#1) -> 0");
  line(7, "McSetParamStr(channel#1, 0x2C000, \"" + camera + "\") -> 0");
  line(7, "McSetParamInt(channel#1, 0x0, 0) -> 0");
  line(7, "McGetParamInt(channel#1, 0x82C000, &20) -> 0");
  line(7, "McGetParamInt(channel#1, 0x830000, &10) -> 0");
  line(7, "McGetParamInt(channel#1, 0x81C000, &3) -> 0");
  line(7, "McRegisterCallback(channel#1, 0x6A0412F0, 0) -> 0");
  line(7, "McSetParamInt(channel#1, 0x60000, 3) -> 0");
  for (int i = 1; i <= 3; ++i) {
    const std::string buffer = "buffer#" + std::to_string(i);
    const uint32_t address = 0x00A30000u + 0x10000u * static_cast<uint32_t>(i);
    char hex[16];
    snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(address));
    line(7, "McCreate(0x4FFFFFFF, &" + buffer + ") -> 0");
    line(7, "McSetParamInt(" + buffer + ", 0x6C000, 600) -> 0");
    line(7, "McSetParamInt(" + buffer + ", 0x74000, 20) -> 0");
    line(7, "McSetParamInst(" + buffer + ", 0x70000, " + hex + ") -> 0");
    line(7, "McSetParamInt(" + buffer + ", 0x80000, " + std::to_string(address) + ") -> 0");
    line(7, "McSetParamInst(channel#1, 0x3000" + std::to_string(i - 1) + ", " + buffer + ") -> 0");
  }
  line(7, "McSetParamInt(channel#1, 0x34000, 1) -> 0");
  line(7, "McSetParamInt(channel#1, 0x3C000, 1) -> 0");
  line(7, "McStartAcq() -> 0");
  line(7, "McSetParamInt(channel#1, 0x5C000, 1) -> 0");
  line(7, "McSetParamInt(channel#1, 0x3C000, 2) -> 0");
  micros += static_cast<uint64_t>(signalMs) * 1000 - 100;
  line(9, "Signal(0, channel#1, 2, buffer#2)");
  line(9, "McGetParamInt(buffer#2, 0x80000, &" + std::to_string(0x00A50000) + ") -> 0");
  line(7, "McStopAcq() -> 0");
  for (const char* object : {"buffer#1", "buffer#2", "buffer#3", "channel#1"}) line(7, std::string("McDelete(") + object + ") -> 0");
  line(7, "McCloseDriver() -> 0");
  return text;
}

class HandmadeReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board_.loaded());
    board_.Reset();
    ASSERT_TRUE(WriteSettingsFile(folder_ / "VORQUILL.ini", "field.cam", "1"));
  }
  void TearDown() override {
    if (driver_ && driver_->loaded() && (*driver_)->DeviceReady() == 1) (*driver_)->CloseDriver();
    driver_.reset();
    board_.Reset();
  }
  void Replay(const std::string& trace) {
    ASSERT_TRUE(WriteWholeFile(folder_ / "field-trace.txt", trace));
    ASSERT_EQ(board_.SetText("Replay", folder_ / "field-trace.txt"), 0);
    driver_ = std::make_unique<DriverLibrary>(folder_);
    ASSERT_TRUE(driver_->loaded());
  }
  const DriverLibrary& driver() const { return *driver_; }
  std::vector<std::string> Log() const { return LogMessages(folder_ / VQ_LOG_FILE_NAME); }

  TempFolder folder_;
  CurrentDirectory cwd_{folder_.path()};
  BoardLibrary board_;
  std::unique_ptr<DriverLibrary> driver_;
};

// What the driver learns comes from the trace: the board's name, its geometry, the frame's
// buffer, mapped from the recorded address to the driver's own.
TEST_F(HandmadeReplay, AnswersComeFromTheTrace) {
  Replay(FieldTrace("field.cam", 10));
  ASSERT_EQ(driver()->OpenDriver(), 0);
  char name[17] = {};
  driver()->GetDeviceName(name, 16);
  EXPECT_STREQ(name, "FIELD-7");
  int32_t width = 0, height = 0, bits = 0, depth = 0;
  driver()->GetFrameInfo(&width, &height, &bits, &depth);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 10);
  EXPECT_EQ(bits, 24);
  driver()->Snapshot();
  std::vector<uint8_t> frame(600);
  EXPECT_EQ(driver()->ReadFrame(frame.data()), 600) << "the signal named one of the driver's buffers";
  driver()->CloseDriver();
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Time Out"), 0);
  const auto event = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Event ", 0) == 0; });
  ASSERT_NE(event, log.end());
  EXPECT_NE(*event, "Event " + std::to_string(0x00A50000) + "  2") << "the recorded address, not the driver's";
  EXPECT_TRUE(board_.Violations().empty()) << board_.Violations().front();
}

// The frame came 450 ms after the grab in the traced run: the snapshot times out (300 ms) here
// too, and the signal still comes before the stop returns, while the driver closes.
TEST_F(HandmadeReplay, SignalsComeAtTheirRecordedTimes) {
  Replay(FieldTrace("field.cam", 450));
  ASSERT_EQ(driver()->OpenDriver(), 0);
  driver()->Snapshot();
  driver()->CloseDriver();
  std::vector<std::string> log = Log();
  for (std::string& line : log) line = MaskLogLine(line);
  EXPECT_TRUE(LinesMatch({log.end() - 7, log.end()}, {"Grab Frame", "McSetParamInt_Ext 0", "McSetParamInt_Ext 0", "Time Out",
                                                      "Close Driver", "Event *  2", "Log Close"}));
  EXPECT_TRUE(board_.Violations().empty()) << board_.Violations().front();
}

// The driver configures another camera than the traced run did: the replay parts there, says
// so with the trace's line, and answers the rest without hanging the driver.
TEST_F(HandmadeReplay, TheFirstCallTheTraceDoesNotHaveIsNamed) {
  Replay(FieldTrace("other.cam", 10));
  driver()->OpenDriver();
  driver()->Snapshot();
  driver()->CloseDriver();
  const std::vector<std::string> violations = board_.Violations();
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_TRUE(LinesMatch(violations, {"replay parts at *field-trace.txt:5: the trace has McSetParamStr(channel#1, 0x2C000, "
                                      "\"other.cam\") -> 0 on thread 7, the driver called "
                                      "McSetParamStr(channel#1, 0x2C000, \"field.cam\")"}));
}

TEST_F(HandmadeReplay, ADriverThatGoesOnPastTheTraceIsNamed) {
  std::string trace = FieldTrace("field.cam", 10);
  trace.resize(trace.find("McStopAcq"));
  trace.resize(trace.rfind('\n') + 1);
  Replay(trace);
  ASSERT_EQ(driver()->OpenDriver(), 0);
  driver()->Snapshot();
  driver()->CloseDriver();
  const std::vector<std::string> violations = board_.Violations();
  ASSERT_FALSE(violations.empty());
  EXPECT_EQ(violations.front(), "replay parts after the end of the trace on thread 7: the driver called McStopAcq()");
}

// What is not a trace is refused whole, the line named in the journal; nothing is replayed.
TEST(ReplayLoad, ATraceWithALineThatIsNotOneIsRefused) {
  TempFolder folder;
  BoardLibrary board;
  ASSERT_TRUE(board.loaded());
  board.Reset();
  ASSERT_TRUE(WriteWholeFile(folder / "bad.txt", "0.000001 7 McOpenDriver(NULL) -> 0\r\nMcCloseDriver() -> 0\r\n"));
  EXPECT_EQ(board.SetText("Replay", folder / "bad.txt"), -2);
  EXPECT_EQ(board.SetText("Replay", folder / "missing.txt"), -2);
  EXPECT_TRUE(LinesMatch(board.Journal(), {"replay: *bad.txt:2 is not a trace line: McCloseDriver() -> 0",
                                           "replay: cannot read *missing.txt"}));
  // The board still simulates.
  auto open = board.Entry<int32_t(__stdcall*)(void*)>("_McOpenDriver@4");
  auto close = board.Entry<int32_t(__stdcall*)()>("_McCloseDriver@0");
  EXPECT_EQ(open(nullptr), 0);
  EXPECT_EQ(close(), 0);
  board.Reset();
}

}  // namespace
