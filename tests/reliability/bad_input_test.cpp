// Bad input at every export, calls in the wrong state, DllMain with every reason code, and
// settings, log and camera files that are broken: each gets its documented result and the
// driver works normally afterwards.
#include <windows.h>

#include <cstring>
#include <functional>
#include <random>

#include "dll_main_reasons.h"
#include "line_match.h"
#include "reliability_fixture.h"
#include "settings_file.h"
#include "vorquill_version.h"
#include "vorquill.h"

namespace {

enum class State { Closed, Open, AfterFailedOpen };

const char* StateName(State s) {
  switch (s) {
    case State::Closed: return "Closed";
    case State::Open: return "Open";
    case State::AfterFailedOpen: return "AfterFailedOpen";
  }
  return "?";
}

const auto kStates = ::testing::Values(State::Closed, State::Open, State::AfterFailedOpen);

class ReliabilityBadInputTest : public ReliabilityTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Load(true)); }
  const DriverExports& d() const { return *driver_->operator->(); }

  void Enter(State state) {
    if (state == State::Open) {
      ASSERT_EQ(d().OpenDriver(), 0);
    }
    if (state == State::AfterFailedOpen) {
      board_->SetOption("FailCreateNm", 2);
      ASSERT_EQ(d().OpenDriver(), 1);
      ASSERT_EQ(d().DeviceError(), 1);
    }
    board_->ClearJournal();
  }
  // The driver still does its whole job, and the board saw nothing it would not survive.
  void ExpectStillWorking() {
    if (d().DeviceReady() == 1) d().CloseDriver();
    WriteSettings(kSmallCamera.name, "1");
    EXPECT_EQ(NormalCycle(), "");
    EXPECT_TRUE(BoardReleased());
  }
};

// ---- Text exports ------------------------------------------------------------------------------

struct TextCase {
  const char* name;
  bool nullBuffer;
  int32_t length;
  size_t bufferBytes;  // what the buffer really holds; a length never claims more
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

struct TextExport {
  const char* name;
  VqTextQueryFn DriverExports::*fn;
};
constexpr TextExport kTextExports[] = {{"GetDriverName", &DriverExports::GetDriverName},
                                       {"GetDriverProvider", &DriverExports::GetDriverProvider},
                                       {"GetDriverVersion", &DriverExports::GetDriverVersion},
                                       {"GetDeviceName", &DriverExports::GetDeviceName}};

std::string ExpectedText(const std::string& exportName, State state) {
  if (exportName == "GetDriverName") return "Orvanel Vorquill Driver";
  if (exportName == "GetDriverProvider") return VQ_PROVIDER_TEXT;
  if (exportName == "GetDriverVersion") return VQ_VERSION_TEXT;
  // The board's name is read at the start of every open, failed or not.
  return state == State::Closed ? "" : "SIMGRAB-01";
}

class ReliabilityBadInput : public ReliabilityBadInputTest,
                            public ::testing::WithParamInterface<std::tuple<TextCase, State>> {};

TEST_P(ReliabilityBadInput, TextExportsWriteOnlyWhatTheLengthAllows) {
  const auto& [c, state] = GetParam();
  ASSERT_NO_FATAL_FAILURE(Enter(state));
  const int32_t errorBefore = d().DeviceError();
  constexpr size_t kGuard = 64;
  for (const TextExport& e : kTextExports) {
    SCOPED_TRACE(e.name);
    std::vector<char> memory(c.bufferBytes + kGuard, '\xCD');
    char* buffer = c.nullBuffer ? nullptr : memory.data();
    EXPECT_EQ((d().*e.fn)(buffer, c.length), buffer);
    const std::string text = ExpectedText(e.name, state);
    const size_t written = c.nullBuffer || c.length <= 0 ? 0 : static_cast<size_t>(c.length);
    size_t wrong = 0, first = memory.size();
    for (size_t i = 0; i < memory.size(); ++i) {
      const char expected = i >= written ? '\xCD' : i < text.size() ? text[i] : '\0';
      if (memory[i] != expected && wrong++ == 0) first = i;
    }
    EXPECT_EQ(wrong, 0u) << "first wrong byte at " << first;
  }
  EXPECT_EQ(d().DeviceError(), errorBefore);
  ExpectStillWorking();
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ReliabilityBadInput,
    ::testing::Combine(::testing::Values(TextCase{"NullLength0", true, 0, 0},
                                         TextCase{"NullLength100", true, 100, 0},
                                         TextCase{"Length0", false, 0, 0},
                                         TextCase{"Length1", false, 1, 1},
                                         TextCase{"LengthMinus1", false, -1, 0},
                                         TextCase{"LengthMostNegative", false, INT32_MIN, 0},
                                         TextCase{"Length1MiB", false, 1 << 20, 1 << 20}),
                       kStates),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + StateName(std::get<1>(info.param));
    });

// ---- GetFrameInfo with every combination of null outputs --------------------------------------

class ReliabilityBadInputFrameInfo : public ReliabilityBadInputTest,
                                     public ::testing::WithParamInterface<State> {};

TEST_P(ReliabilityBadInputFrameInfo, SkipsEveryNullOutput) {
  const State state = GetParam();
  ASSERT_NO_FATAL_FAILURE(Enter(state));
  const int32_t expected[4] = {kSmallCamera.width, kSmallCamera.height, 8 * kSmallCamera.bytesPerPixel, 3};
  for (int mask = 0; mask < 16; ++mask) {
    SCOPED_TRACE("outputs given: mask " + std::to_string(mask));
    int32_t out[4] = {-7, -7, -7, -7};
    int32_t* p[4];
    for (int k = 0; k < 4; ++k) p[k] = (mask >> k) & 1 ? &out[k] : nullptr;
    const int32_t errorBefore = d().DeviceError();
    d().GetFrameInfo(p[0], p[1], p[2], p[3]);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(out[k], state == State::Open && p[k] != nullptr ? expected[k] : -7) << "output " << k;
    }
    EXPECT_EQ(d().DeviceError(), state == State::Open ? 0 : errorBefore);
  }
  EXPECT_TRUE(board_->Journal().empty() || state == State::Open) << "a vendor call while closed";
  ExpectStillWorking();
}

INSTANTIATE_TEST_SUITE_P(States, ReliabilityBadInputFrameInfo, kStates,
                         [](const auto& info) { return std::string(StateName(info.param)); });

// ---- ReadFrame and the grab exports in every state --------------------------------------------

class ReliabilityBadInputState : public ReliabilityBadInputTest,
                                 public ::testing::WithParamInterface<State> {};

TEST_P(ReliabilityBadInputState, ReadFrameWithoutADestinationOrAFrameWritesNothing) {
  const State state = GetParam();
  ASSERT_NO_FATAL_FAILURE(Enter(state));
  EXPECT_EQ(d().ReadFrame(nullptr), 0);
  EXPECT_EQ(d().DeviceError(), 0) << "ReadFrame clears the last error in every state";
  // No frame yet (closed, or open without a grab): nothing is written.
  std::vector<uint8_t> frame(3 * kSmallCamera.width * kSmallCamera.height, 0xCD);
  EXPECT_EQ(d().ReadFrame(frame.data()), 0);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xCD), static_cast<long>(frame.size()));
  if (state == State::Open) {
    // With a frame there, a null destination still writes nothing and returns 0.
    d().Snapshot();
    ASSERT_EQ(d().DeviceError(), 0);
    EXPECT_EQ(d().ReadFrame(nullptr), 0);
    EXPECT_EQ(d().ReadFrame(frame.data()), static_cast<int32_t>(frame.size()));
  }
  ExpectStillWorking();
}

struct WrongStateCall {
  const char* name;
  std::function<int32_t(const DriverExports&)> call;  // the result, or 0 for none
};

// The open driver's grabs are the grab tests' subject; here only the states where they must do
// nothing.
class ReliabilityBadInputNotOpen : public ReliabilityBadInputTest,
                                   public ::testing::WithParamInterface<State> {};

TEST_P(ReliabilityBadInputNotOpen, GrabExportsAndRepeatedCloseDoNothing) {
  const State state = GetParam();
  ASSERT_NO_FATAL_FAILURE(Enter(state));
  const std::vector<WrongStateCall> calls = {
      {"Snapshot", [](const DriverExports& e) { e.Snapshot(); return 0; }},
      {"ASyncCapture", [](const DriverExports& e) { e.ASyncCapture(); return 0; }},
      {"ASyncAbort", [](const DriverExports& e) { e.ASyncAbort(); return 0; }},
      {"ASyncStatus", [](const DriverExports& e) { return e.ASyncStatus(); }},
      {"CloseDriver", [](const DriverExports& e) { return e.CloseDriver(); }},
      {"CloseDriverAgain", [](const DriverExports& e) { return e.CloseDriver(); }},
      {"DeviceReady", [](const DriverExports& e) { return e.DeviceReady(); }},
  };
  const int32_t error = d().DeviceError();
  for (const WrongStateCall& c : calls) {
    EXPECT_EQ(c.call(d()), 0) << c.name;
    EXPECT_EQ(d().DeviceError(), error) << c.name << " changed the last error";
    EXPECT_TRUE(board_->Journal().empty()) << c.name << " called the board: " << board_->Journal().front();
  }
  ExpectStillWorking();
}

TEST_F(ReliabilityBadInputTest, OpenWhileOpenChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Enter(State::Open));
  d().Snapshot();
  EXPECT_EQ(d().OpenDriver(), 1);
  EXPECT_EQ(d().DeviceError(), 0);
  EXPECT_EQ(d().DeviceReady(), 1);
  const std::vector<std::string> journal = board_->Journal();
  for (const std::string& line : journal) EXPECT_EQ(line.find("McOpenDriver"), std::string::npos) << line;
  ExpectStillWorking();
}

INSTANTIATE_TEST_SUITE_P(States, ReliabilityBadInputState, kStates,
                         [](const auto& info) { return std::string(StateName(info.param)); });
INSTANTIATE_TEST_SUITE_P(States, ReliabilityBadInputNotOpen,
                         ::testing::Values(State::Closed, State::AfterFailedOpen),
                         [](const auto& info) { return std::string(StateName(info.param)); });

// ---- DllMain with every reason code -----------------------------------------------------------

class ReliabilityBadInputDllMain : public ReliabilityBadInputTest,
                                   public ::testing::WithParamInterface<std::tuple<ReasonCase, State>> {};

TEST_P(ReliabilityBadInputDllMain, AnswersEveryReasonAndReleasesNothing) {
  const auto& [c, state] = GetParam();
  if (state == State::Closed) {
    ASSERT_NO_FATAL_FAILURE(Enter(State::AfterFailedOpen));  // a last error of 1 to watch
  } else {
    ASSERT_NO_FATAL_FAILURE(Enter(state));
  }
  const int32_t errorBefore = d().DeviceError();
  EXPECT_EQ(d().DllMain(reinterpret_cast<HINSTANCE>(driver_->module()), c.reason, nullptr), c.result);
  EXPECT_EQ(d().DeviceError(), c.clearsError ? 0 : errorBefore);
  if (state == State::Open) {
    // Even a detach releases nothing: the channel still grabs.
    EXPECT_EQ(d().DeviceReady(), 1);
    d().Snapshot();
    EXPECT_EQ(d().DeviceError(), 0);
    std::vector<uint8_t> frame(3 * kSmallCamera.width * kSmallCamera.height);
    EXPECT_EQ(d().ReadFrame(frame.data()), static_cast<int32_t>(frame.size()));
  }
  ExpectStillWorking();
  // The module handle was left as the loader gave it: the version still comes from the resource.
  char version[16] = {};
  EXPECT_STREQ(d().GetDriverVersion(version, sizeof version - 1), VQ_VERSION_TEXT);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, ReliabilityBadInputDllMain,
    ::testing::Combine(::testing::ValuesIn(kReasonCases), ::testing::Values(State::Open, State::AfterFailedOpen)),
    [](const auto& info) {
      return "Reason" + std::to_string(std::get<0>(info.param).reason) + "_" + StateName(std::get<1>(info.param));
    });

// ---- Broken settings, log and camera files ----------------------------------------------------

struct FileCase {
  const char* name;
  std::function<void(const std::string& folder)> arrange;  // lays out the broken file(s)
  int32_t width;               // the geometry the open ends up with
  const char* savedCamera;     // "Camera File" as the close saved it
  const char* savedLogging;    // "Logging" as the close saved it
  // A file another program holds open without sharing: the INI during the close (the save
  // fails), or the log for the whole run (every line is lost). Read-only attributes would not
  // do: Wine lets a process running as root write read-only files.
  enum { kNothingHeld, kIniHeldDuringClose, kLogHeldThroughout } held = kNothingHeld;
};

HANDLE HoldExclusively(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

std::string Ini(const std::string& folder) { return folder + "VORQUILL.ini"; }
std::string LogFile(const std::string& folder) { return folder + VQ_LOG_FILE_NAME; }
void WriteIni(const std::string& folder, const std::string& camera, const std::string& logging) {
  WriteSettingsFile(Ini(folder), camera, logging);
}

std::string ReadBack(const std::string& folder, const char* key) {
  std::vector<char> value(16384);
  GetPrivateProfileStringA("Settings", key, "(missing)", value.data(), static_cast<DWORD>(value.size()),
                           Ini(folder).c_str());
  return value.data();
}

const std::string kCamera10000(10000, 'c');

const FileCase kFileCases[] = {
    // Missing keys: the camera file keeps its start value and logging turns on.
    {"IniEmpty", [](const std::string& f) { WriteWholeFile(Ini(f), ""); }, 1004, "A202k_P48SC.cam", "1.000000"},
    {"IniBinary",
     [](const std::string& f) {
       std::mt19937 random(9);
       std::string bytes(64 * 1024, '\0');
       for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 7 == 3 ? '\0' : static_cast<char>(random());
       WriteWholeFile(Ini(f), bytes);
     },
     1004, "A202k_P48SC.cam", "1.000000"},
    {"IniEnormous",
     [](const std::string& f) {
       std::string text = "[Other]\r\n";
       const std::string filler(90, 'x');
       for (int i = 0; text.size() < 5u * 1024 * 1024; ++i) text += "Key" + std::to_string(i) + "=" + filler + "\r\n";
       text += SettingsFileText("small.cam", "0");
       WriteWholeFile(Ini(f), text);
     },
     64, "small.cam", "0.000000"},
    // Longer than the 255 characters the camera file holds: refused, the open runs on the start
    // value, and the close leaves the user's value in the file.
    {"CameraFileValueOf10000Characters", [](const std::string& f) { WriteIni(f, kCamera10000, "1"); },
     1004, kCamera10000.c_str(), "1.000000"},
    {"IniCannotBeWritten", [](const std::string& f) { WriteIni(f, "small.cam", "2"); }, 64, "small.cam", "2",
     FileCase::kIniHeldDuringClose},
    {"LogIsADirectory",
     [](const std::string& f) {
       WriteIni(f, "small.cam", "1");
       CreateDirectoryA(LogFile(f).c_str(), nullptr);
     },
     64, "small.cam", "1.000000"},
    {"LogCannotBeWritten",
     [](const std::string& f) {
       WriteIni(f, "small.cam", "1");
       WriteWholeFile(LogFile(f), "kept\r\n");
     },
     64, "small.cam", "1.000000", FileCase::kLogHeldThroughout},
    // The board refuses it and keeps its defaults, 640 x 480 x 1; only channel creation decides.
    {"CameraFileMissing", [](const std::string& f) { WriteIni(f, "no such camera.cam", "1"); }, 640,
     "no such camera.cam", "1.000000"},
};

class ReliabilityBadInputFiles : public ReliabilityBadInputTest,
                                 public ::testing::WithParamInterface<FileCase> {};

TEST_P(ReliabilityBadInputFiles, GetTheirDocumentedResultAndTheDriverGoesOn) {
  const FileCase& c = GetParam();
  const std::string folder = folder_.path();
  DeleteFileA(IniPath().c_str());
  c.arrange(folder);
  const std::string iniBefore = ReadWholeFile(IniPath());
  const std::string logBefore = ReadWholeFile(LogPath());

  HANDLE log = c.held == FileCase::kLogHeldThroughout ? HoldExclusively(LogPath()) : INVALID_HANDLE_VALUE;
  EXPECT_EQ(d().OpenDriver(), 0);
  int32_t w = 0, h = 0, bits = 0, depth = 0;
  d().GetFrameInfo(&w, &h, &bits, &depth);
  EXPECT_EQ(w, c.width);
  d().Snapshot();
  EXPECT_EQ(d().DeviceError(), 0);
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * (bits / 8));
  EXPECT_EQ(d().ReadFrame(frame.data()), static_cast<int32_t>(frame.size()));
  HANDLE ini = c.held == FileCase::kIniHeldDuringClose ? HoldExclusively(IniPath()) : INVALID_HANDLE_VALUE;
  EXPECT_EQ(d().CloseDriver(), 0);
  EXPECT_EQ(d().DeviceError(), 0);
  for (HANDLE held : {ini, log}) {
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  }

  if (c.held == FileCase::kIniHeldDuringClose) {
    EXPECT_EQ(ReadWholeFile(IniPath()), iniBefore) << "the save got through";
  }
  EXPECT_EQ(ReadBack(folder, "Camera File"), c.savedCamera);
  EXPECT_EQ(ReadBack(folder, "Logging"), c.savedLogging);
  const std::string name = c.name;
  if (c.held == FileCase::kLogHeldThroughout) {
    EXPECT_EQ(ReadWholeFile(LogPath()), logBefore) << "lines got through";
  }
  if (name == "LogIsADirectory") {
    EXPECT_TRUE(GetFileAttributesA(LogPath().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  }
  if (name == "CameraFileMissing") {
    const std::vector<std::string> lines = From(LogMessages(LogPath()), "McSetParamStr");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(LinesMatch({lines.front()}, {"McSetParamStr -*  no such camera.cam"}));
  }

  // Put the files right again: the same driver then works as ever.
  RemoveDirectoryA(LogPath().c_str());
  ExpectStillWorking();
}

INSTANTIATE_TEST_SUITE_P(Files, ReliabilityBadInputFiles, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
