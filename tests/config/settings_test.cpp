// The settings file through the platform's profile functions, beside a real copy of the DLL.
#include "config/settings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "driver/driver_state.h"
#include "driver_library.h"
#include "log/log.h"
#include "log_file.h"
#include "settings_file.h"
#include "temp_folder.h"
#include "vorquill.h"

namespace {

// Only the ASCII letters a to z change, by fixed offset and without the locale; other bytes of a
// path pass through as they are. The tests use it to build the path they expect from
// BuildSettingsPaths.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The code under test keeps its state in globals, so each test has to start from known values.
// "Start.cam" and 7 serve as marks: a load that leaves the camera file alone shows "Start.cam",
// and no load case expects 7, so a flag that was never set stands out.
void ResetSettings() {
  g_settings = SettingsContext{};
  g_settingsRead = SettingsReadState{};
  std::strcpy(g_cameraFile, "Start.cam");
  SetLoggingFlag(7);
  // With no module here and an empty path, a save has nothing to build a path from; the tests that
  // want one built set the module themselves.
  g_driver.module = nullptr;
}

// A copy of the DLL under `name` in `folder`, loaded for its module handle.
class ModuleCopy {
 public:
  // A failed copy or load leaves the handle null instead of reporting it, so a user of this class
  // has to check get() before relying on it.
  ModuleCopy(const TempFolder& folder, const std::string& name) {
    const std::string path = folder / name;
    if (CopyFileA(DefaultDriverPath().c_str(), path.c_str(), FALSE))
      module_ = LoadLibraryA(path.c_str());
  }
  ~ModuleCopy() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // A copy would hold the same handle, and both destructors would release the one load.
  ModuleCopy(const ModuleCopy&) = delete;
  ModuleCopy& operator=(const ModuleCopy&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_ = nullptr;
};

// The tests call the settings functions directly; the DLL copy only lends its module handle, from
// whose file name the INI path is built. Each test gets its own folder, so no INI or log is left
// over from the test before.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a null
    // module or writes to an unexpected path.
    ASSERT_NE(module_.get(), nullptr);
    BuildSettingsPaths(module_.get());
    ASSERT_EQ(std::string(g_settings.iniPath), IniPath());
  }
  // Runs before the fixture's members are destroyed, so the log is closed while the folder still
  // exists. ResetSettings puts the flag at 7, which is why the final 0 has to come after it.
  void TearDown() override {
    SetLoggingFlag(1);
    CloseLog();
    ResetSettings();
    SetLoggingFlag(0);
  }

  // The driver's path has its folder and base name in upper case but ".ini" in lower case. Windows
  // ignores case when it opens a file, so this still names a file in folder_.
  std::string IniPath() const { return Upper(folder_.path()) + "VORQUILL.ini"; }

  // The order of these three matters: the other two are built from folder_, and destruction runs
  // backwards, so the DLL is unloaded before the folder object goes. Windows does not delete the
  // file of a loaded DLL.
  TempFolder folder_;
  CurrentDirectory cwd_{folder_.path()};
  ModuleCopy module_{folder_, "vorquill.dll"};
};

struct LoadCase {
  const char* name;
  const char* file;  // the INI's bytes; nullptr: no file at all
  std::string cameraFile;
  int32_t loggingFlag;
};

// GoogleTest finds this by argument-dependent lookup and names the row in its output; without it,
// the struct would be printed as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class SettingsLoad : public SettingsFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SettingsLoad, ReadsCameraFileAndLoggingFlag) {
  const LoadCase& c = GetParam();
  if (c.file != nullptr) {
    ASSERT_TRUE(WriteWholeFile(IniPath(), c.file));
  }
  LoadSettings();
  EXPECT_EQ(std::string(g_cameraFile), c.cameraFile);
  EXPECT_EQ(LoggingFlag(), c.loggingFlag);
}

// The two sides of the length limit: 255 characters are taken, 256 are refused.
const std::string k255(255, 'c');
const std::string k256(256, 'c');
// LoadCase holds only a pointer to its text, so these strings live at namespace scope and outlast
// the rows that point into them.
const std::string kFile255 = SettingsFileText(k255, "0");
const std::string kFile256 = SettingsFileText(k256, "0");
const std::string kFile3000 = SettingsFileText(std::string(3000, 'd'), "0");

// A missing Logging key reads as 1, but a key that is there without a number, empty or "abc",
// reads as 0; 2.5 loses its fraction and gives 2. An empty camera value is taken as empty and does
// not count as missing. A refused camera file leaves "Start.cam", while the Logging=0 beside it is
// still read.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLoad,
    ::testing::Values(
        LoadCase{"no_file", nullptr, "Start.cam", 1},
        LoadCase{"no_keys", "[Settings]\r\n", "Start.cam", 1},
        LoadCase{"other_section_only", "[Other]\r\nCamera File=x.cam\r\nLogging=0\r\n",
                 "Start.cam", 1},
        LoadCase{"missing_camera_key", "[Settings]\r\nLogging=0.000000\r\n", "Start.cam", 0},
        LoadCase{"missing_logging_key", "[Settings]\r\nCamera File=b.cam\r\n", "b.cam", 1},
        LoadCase{"empty_camera_value", "[Settings]\r\nCamera File=\r\nLogging=1.000000\r\n", "",
                 1},
        LoadCase{"spaced_number", "[Settings]\r\nLogging=  2.5  \r\n", "Start.cam", 2},
        LoadCase{"integer_number", "[Settings]\r\nLogging=2\r\n", "Start.cam", 2},
        LoadCase{"not_a_number", "[Settings]\r\nLogging=abc\r\n", "Start.cam", 0},
        LoadCase{"empty_number", "[Settings]\r\nLogging=\r\n", "Start.cam", 0},
        LoadCase{"quoted_values", "[Settings]\r\nCamera File=\"q 1.cam\"\r\nLogging=\"1\"\r\n",
                 "q 1.cam", 1},
        LoadCase{"full_path_with_spaces",
                 "[Settings]\r\nCamera File=C:\\Program Files\\Cams\\A202k P48 SC.cam\r\n",
                 "C:\\Program Files\\Cams\\A202k P48 SC.cam", 1},
        LoadCase{"percent_in_name", "[Settings]\r\nCamera File=50%_%s.cam\r\n", "50%_%s.cam", 1},
        LoadCase{"255_characters", kFile255.c_str(), k255, 0},
        LoadCase{"256_characters_refused", kFile256.c_str(), "Start.cam", 0},
        LoadCase{"3000_characters_refused", kFile3000.c_str(), "Start.cam", 0}));

struct SaveCase {
  const char* name;
  std::string cameraFile;
  int32_t loggingFlag;
  const char* loggingText;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SettingsSave : public SettingsFile, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SettingsSave, WritesBothKeysAndReadsThemBack) {
  const SaveCase& c = GetParam();
  std::strcpy(g_cameraFile, c.cameraFile.c_str());
  SetLoggingFlag(c.loggingFlag);
  SaveSettings();
  // No file exists before this save, so the comparison covers every byte: the section line, the
  // order of the keys, the line ends and the six decimals.
  EXPECT_EQ(ReadWholeFile(IniPath()), "[Settings]\r\nCamera File=" + c.cameraFile +
                                          "\r\nLogging=" + c.loggingText + "\r\n");

  // No row uses "Other.cam" or 99, so the values checked below can only have come from the file.
  std::strcpy(g_cameraFile, "Other.cam");
  SetLoggingFlag(99);
  LoadSettings();
  EXPECT_EQ(std::string(g_cameraFile), c.cameraFile);
  EXPECT_EQ(LoggingFlag(), c.loggingFlag);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsSave,
    ::testing::Values(SaveCase{"on", "A202k_P48SC.cam", 1, "1.000000"},
                      SaveCase{"off_path_with_spaces", "C:\\Program Files\\Cams\\my cam 50%.cam",
                               0, "0.000000"},
                      SaveCase{"two", "two.cam", 2, "2.000000"},
                      SaveCase{"negative", "neg.cam", -1, "-1.000000"},
                      SaveCase{"255_characters", std::string(255, 'e'), 1, "1.000000"}));

// A save into a file that holds more than the two keys: only the two values change, in the
// first [Settings] section and in the file's own encoding; a missing key goes at the end of that
// section, a missing section at the end of the file; every other line stays as it was.
struct SaveIntoCase {
  const char* name;
  // A std::string and not a C string, because the UTF-16 rows contain zero bytes that would end a
  // C string early.
  std::string before;  // the file's bytes when read and when saved
  std::string after;
};

void PrintTo(const SaveIntoCase& c, std::ostream* os) { *os << c.name; }

class SettingsSaveInto : public SettingsFile, public ::testing::WithParamInterface<SaveIntoCase> {};

// The load makes the file's values the ones last read, then both are changed in memory. Each row's
// old camera file must thus turn into new.cam and its first Logging in [Settings] into 0.000000.
TEST_P(SettingsSaveInto, ChangesOnlyTheTwoValues) {
  const SaveIntoCase& c = GetParam();
  ASSERT_TRUE(WriteWholeFile(IniPath(), c.before));
  LoadSettings();
  std::strcpy(g_cameraFile, "new.cam");
  SetLoggingFlag(0);
  SaveSettings();
  EXPECT_EQ(ReadWholeFile(IniPath()), c.after);
}

// UTF-16 (little-endian, with its mark) of an ASCII text.
std::string Utf16(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char ch : text) {
    // Low byte first, then a zero high byte: "A" becomes 41 00. This holds for ASCII only; a
    // character beyond it would need a real conversion.
    bytes += ch;
    bytes += '\0';
  }
  return bytes;
}

// Details to keep when the save is changed: a missing Logging goes in before the blank line that
// ends the section, and a last line without an end gets one before the new key. In the row with
// blanks, the text up to "=" stays and the blank after it goes, so "  camera file = old.cam"
// becomes "  camera file =new.cam"; the commented key and the repeated Logging=3 stay. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsSaveInto,
    ::testing::Values(
        SaveIntoCase{"other_sections",
                     "[Before]\r\nLogging=1\r\n[Settings]\r\nCamera File=old.cam\r\nLogging=1\r\n[After]\r\nCamera File=x\r\n",
                     "[Before]\r\nLogging=1\r\n[Settings]\r\nCamera File=new.cam\r\nLogging=0.000000\r\n[After]\r\nCamera File=x\r\n"},
        SaveIntoCase{"second_settings_section_untouched",
                     "[Settings]\r\nCamera File=old.cam\r\nLogging=1\r\n[settings]\r\nLogging=5\r\n",
                     "[Settings]\r\nCamera File=new.cam\r\nLogging=0.000000\r\n[settings]\r\nLogging=5\r\n"},
        SaveIntoCase{"key_missing_before_another_section",
                     "[Settings]\r\nCamera File=old.cam\r\n\r\n[After]\r\nx=1\r\n",
                     "[Settings]\r\nCamera File=new.cam\r\nLogging=0.000000\r\n\r\n[After]\r\nx=1\r\n"},
        SaveIntoCase{"no_section",
                     "[Other]\r\nx=1\r\n",
                     "[Other]\r\nx=1\r\n[Settings]\r\nCamera File=new.cam\r\nLogging=0.000000\r\n"},
        SaveIntoCase{"no_last_line_end",
                     "[Settings]\r\nCamera File=old.cam",
                     "[Settings]\r\nCamera File=new.cam\r\nLogging=0.000000\r\n"},
        SaveIntoCase{"case_blanks_comments_and_a_repeated_key",
                     "; mine\r\n[ settings ]\r\n  camera file = old.cam\r\n; Logging=1\r\nLOGGING=1\r\nLogging=3\r\n",
                     "; mine\r\n[ settings ]\r\n  camera file =new.cam\r\n; Logging=1\r\nLOGGING=0.000000\r\nLogging=3\r\n"},
        SaveIntoCase{"utf8_with_its_mark",
                     "\xEF\xBB\xBF[Settings]\r\nCamera File=old.cam\r\nLogging=1\r\n",
                     "\xEF\xBB\xBF[Settings]\r\nCamera File=new.cam\r\nLogging=0.000000\r\n"},
        SaveIntoCase{"utf16_with_its_mark",
                     Utf16("[Settings]\r\nCamera File=old.cam\r\nLogging=1\r\n"),
                     Utf16("[Settings]\r\nCamera File=new.cam\r\nLogging=0.000000\r\n")},
        SaveIntoCase{"empty_file", "", "[Settings]\r\nCamera File=new.cam\r\nLogging=0.000000\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, SaveBeforeAnyPathBuildsItFromTheDriverModule) {
  // Drops the path SetUp built, so that the save has to derive it again from the driver's module.
  g_settings = SettingsContext{};
  g_driver.module = module_.get();
  std::strcpy(g_cameraFile, "dialog.cam");
  SetLoggingFlag(0);
  SaveSettings();
  EXPECT_EQ(std::string(g_settings.iniPath), IniPath());
  EXPECT_EQ(ReadWholeFile(IniPath()), "[Settings]\r\nCamera File=dialog.cam\r\nLogging=0.000000\r\n");
}

// ResetSettings has already cleared the driver's module, so emptying the context takes away the
// last source of a path.
TEST_F(SettingsFile, SaveWithNeitherPathNorModuleWritesNothing) {
  g_settings = SettingsContext{};
  SaveSettings();
  EXPECT_STREQ(g_settings.iniPath, "");
  EXPECT_FALSE(FileExists(IniPath()));
  // Not beside the test program either (the process's own module).
  char self[MAX_PATH] = {};
  // A null module handle means the running program to Windows. A save that passed it on unchecked
  // would put an INI beside the test executable, which is the file looked for here.
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string selfIni = self;
  selfIni = selfIni.substr(0, selfIni.find_last_of('.')) + ".ini";
  EXPECT_FALSE(FileExists(selfIni)) << selfIni;
}

TEST_F(SettingsFile, FailedWriteKeepsTheValuesInMemory) {
  // The folder "missing" is never created, so Windows cannot create a file in it and each write
  // fails.
  const std::string unwritable = folder_ / "missing\\VORQUILL.ini";
  std::strcpy(g_settings.iniPath, unwritable.c_str());
  std::strcpy(g_cameraFile, "kept.cam");
  SetLoggingFlag(1);
  // The two single writes report the failure in their result. SaveSettings is called for its
  // effect alone, so the checks after it look at the disk and at the values in memory.
  EXPECT_FALSE(WriteSettingText("Settings", "Camera File", "x.cam"));
  EXPECT_FALSE(WriteSettingNumber("Settings", "Logging", 0.0f));
  SaveSettings();
  EXPECT_FALSE(FileExists(unwritable));
  EXPECT_STREQ(g_cameraFile, "kept.cam");
  EXPECT_EQ(LoggingFlag(), 1);
}

// The numbers used are exact in binary, so a float widened to double compares equal. The last read
// passes 9 as its default, which shows that 0.25 came from the file.
TEST_F(SettingsFile, MissingNumberReadsAsItsDefault) {
  EXPECT_DOUBLE_EQ(ReadSettingNumber("Settings", "Gain", 2.5f), 2.5);
  EXPECT_DOUBLE_EQ(ReadSettingNumber("Settings", "Gain", -3.0f), -3.0);
  ASSERT_TRUE(WriteSettingNumber("Settings", "Gain", 0.25f));
  EXPECT_DOUBLE_EQ(ReadSettingNumber("Settings", "Gain", 9.0f), 0.25);
}

// The pointer a text read returns is good only until the next read: the second read puts "second"
// where `a` still points. A caller that needs two values at once has to copy the first.
TEST_F(SettingsFile, TextReadsShareOneBuffer) {
  ASSERT_TRUE(WriteSettingText("Settings", "A", "first"));
  ASSERT_TRUE(WriteSettingText("Settings", "B", "second"));
  const char* a = ReadSettingText("Settings", "A", "");
  EXPECT_STREQ(a, "first");
  const char* b = ReadSettingText("Settings", "B", "");
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a, "second");
  EXPECT_STREQ(ReadSettingText("Settings", "C", "fallback"), "fallback");
}

struct CameraFileCase {
  const char* name;
  std::string text;
  bool taken;
};

void PrintTo(const CameraFileCase& c, std::ostream* os) { *os << c.name; }

class CameraFileSet : public SettingsFile, public ::testing::WithParamInterface<CameraFileCase> {};

// The text is logged whether or not it is taken, so a refused name can still be found in the log;
// a refusal returns false and leaves the former camera file in place. The row with percent signs
// shows that the text reaches the log as it is and not as a format.
TEST_P(CameraFileSet, LogsTheTextThenTakesItWhenItFits) {
  const CameraFileCase& c = GetParam();
  SetLoggingFlag(1);
  EXPECT_EQ(SetCameraFile(c.text.c_str()), c.taken);
  EXPECT_EQ(std::string(g_cameraFile), c.taken ? c.text : std::string("Start.cam"));
  const std::vector<std::string> lines = LogMessages(folder_ / VQ_LOG_FILE_NAME);
  // Stops the test here when nothing was logged, since back() on an empty vector is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraFileSet,
    ::testing::Values(CameraFileCase{"full_path", "C:\\Program Files\\Cams\\A 1.cam", true},
                      CameraFileCase{"percent", "50%_%s%n.cam", true},
                      CameraFileCase{"empty", "", true},
                      CameraFileCase{"255_characters", std::string(255, 'f'), true},
                      CameraFileCase{"256_characters", std::string(256, 'f'), false},
                      CameraFileCase{"1000_characters", std::string(1000, 'f'), false}));

// What a read could not use stays in the file through the next save, and says so in one line;
// the user's own choice (adopting the values in memory) is then saved whole.
struct KeptCase {
  const char* name;
  std::string file;          // the INI before the read; empty: no file
  bool locked;               // another program holds it without sharing during the read
  std::string cameraFile;    // the camera file in memory after the read
  std::string logLine;       // the read's own log line; empty: none
  std::string savedFile;     // the INI after the next save ("<ini path>" stands for the path)
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class SettingsKept : public SettingsFile, public ::testing::WithParamInterface<KeptCase> {};

// Two saves are compared. The first follows the read directly and must spare what the read could
// not use; AdoptSettingsInMemory lifts that protection, and the second save writes both values
// from memory.
TEST_P(SettingsKept, SaveLeavesWhatTheReadCouldNotUseUntilTheValuesAreAdopted) {
  const KeptCase& c = GetParam();
  if (!c.file.empty()) {
    ASSERT_TRUE(WriteWholeFile(IniPath(), c.file));
  }
  if (c.locked) {
    // The lock ends with this block, before the save. The file is writable by then, so if it stays
    // unchanged, that is the save holding back and not the lock stopping it.
    FileLock lock(IniPath());
    ASSERT_TRUE(lock.held());
    LoadSettings();
  } else {
    LoadSettings();
  }
  EXPECT_EQ(std::string(g_cameraFile), c.cameraFile);
  // Every row ends at 1, either from a stored "1" or from the default used when nothing could be
  // read.
  EXPECT_EQ(LoggingFlag(), 1);
  std::vector<std::string> expectedLog;
  if (!c.logLine.empty()) {
    std::string line = c.logLine;
    const size_t at = line.find("<ini path>");
    // The path is known only at run time, so the row carries a placeholder; 10 is the length of
    // "<ini path>".
    if (at != std::string::npos) line.replace(at, 10, IniPath());
    expectedLog = {"Log Open", line};
  }
  // A row without a log line expects no messages at all, not even "Log Open": a read with nothing
  // to report must not start the log.
  EXPECT_EQ(LogMessages(folder_ / VQ_LOG_FILE_NAME), expectedLog);

  SaveSettings();
  // How much is spared depends on what failed. After a locked read the whole file stays, its
  // Logging=0 included; after a camera file that is too long only that key stays, and Logging is
  // rewritten from "1" to "1.000000".
  EXPECT_EQ(ReadWholeFile(IniPath()), c.savedFile);
  AdoptSettingsInMemory();
  SaveSettings();
  EXPECT_EQ(ReadWholeFile(IniPath()),
            "[Settings]\r\nCamera File=" + c.cameraFile + "\r\nLogging=1.000000\r\n");
}

// Logging is 0 here while an unreadable file leaves 1 in memory, so a save that wrote the start
// values over this file would show in both keys.
const std::string kOwnFile = SettingsFileText("mine.cam", "0");
const std::string k259(259, 'c');
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsKept,
    ::testing::Values(
        // Sharing violation: the profile functions read it as missing, and the save writes
        // nothing of the start values over it.
        KeptCase{"locked", kOwnFile, true, "Start.cam", "Settings Not Read  32  <ini path>",
                 kOwnFile},
        KeptCase{"camera_256_characters", SettingsFileText(k256, "1"), false, "Start.cam",
                 "Camera File Too Long  " + k256, SettingsFileText(k256, "1.000000")},
        KeptCase{"camera_259_characters", SettingsFileText(k259, "1"), false, "Start.cam",
                 "Camera File Too Long  " + k259, SettingsFileText(k259, "1.000000")},
        KeptCase{"camera_255_characters", SettingsFileText(k255, "1"), false, k255, "",
                 SettingsFileText(k255, "1.000000")},
        // A missing file is a fresh installation: the first save writes it.
        KeptCase{"no_file", "", false, "Start.cam", "", SettingsFileText("Start.cam", "1.000000")}));

// ReadSettingsOnce differs from LoadSettings in two ways: it logs nothing about a refused value,
// and after its first read it does nothing. LoadSettings reads every time, and a camera file that
// fits sets the refused length back from 256 to 0.
TEST_F(SettingsFile, ReadOnceBuildsThePathReadsQuietlyAndOnlyOnce) {
  g_settings = SettingsContext{};
  g_driver.module = module_.get();
  ASSERT_TRUE(WriteSettingsFile(IniPath(), k256, "1"));
  ReadSettingsOnce();
  EXPECT_EQ(std::string(g_settings.iniPath), IniPath());
  EXPECT_STREQ(g_cameraFile, "Start.cam");
  EXPECT_EQ(LoggingFlag(), 1);
  EXPECT_EQ(g_settingsRead.refusedCameraLength, 256u);
  EXPECT_FALSE(FileExists(folder_ / VQ_LOG_FILE_NAME)) << "the quiet read wrote a line";

  // Read already: a second call leaves the values in memory alone.
  ASSERT_TRUE(WriteSettingsFile(IniPath(), "later.cam", "0"));
  ReadSettingsOnce();
  EXPECT_STREQ(g_cameraFile, "Start.cam");
  EXPECT_EQ(LoggingFlag(), 1);
  LoadSettings();
  EXPECT_STREQ(g_cameraFile, "later.cam");
  EXPECT_EQ(LoggingFlag(), 0);
  EXPECT_EQ(g_settingsRead.refusedCameraLength, 0u);
}

TEST_F(SettingsFile, ReadOnceOfALockedFileWritesNoLineAndTheSaveNothing) {
  g_settings = SettingsContext{};
  g_driver.module = module_.get();
  ASSERT_TRUE(WriteWholeFile(IniPath(), kOwnFile));
  {
    FileLock lock(IniPath());
    ASSERT_TRUE(lock.held());
    ReadSettingsOnce();
  }
  // The same error that a logged read reports as 32. It is kept in the read state although no line
  // is written, and the save below, made after the lock is gone, still leaves the file alone.
  EXPECT_EQ(g_settingsRead.unreadableError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(LoggingFlag(), 1);
  EXPECT_FALSE(FileExists(folder_ / VQ_LOG_FILE_NAME)) << "the quiet read wrote a line";
  SaveSettings();
  EXPECT_EQ(ReadWholeFile(IniPath()), kOwnFile);
}

struct ModuleNameCase {
  const char* name;
  const char* fileName;
  const char* baseName;
};

void PrintTo(const ModuleNameCase& c, std::ostream* os) { *os << c.name; }

class SettingsPathFromModule : public ::testing::TestWithParam<ModuleNameCase> {
 protected:
  // The folder and the module copy are locals of the test body and are gone by now; the reset
  // drops the path that still names them.
  void TearDown() override { ResetSettings(); }
};

TEST_P(SettingsPathFromModule, BaseNameIsUpperCaseBeforeLowerCaseIni) {
  const ModuleNameCase& c = GetParam();
  ResetSettings();
  TempFolder folder;
  // Declared after the folder, so it is unloaded before the folder object is destroyed.
  ModuleCopy module(folder, c.fileName);
  ASSERT_NE(module.get(), nullptr);
  BuildSettingsPaths(module.get());
  EXPECT_EQ(std::string(g_settings.iniPath), Upper(folder.path()) + c.baseName + ".ini");
  // Nothing was read in this test, and the save still creates the file, which shows that the built
  // path can be written to and not just that its text is right.
  SaveSettings();
  EXPECT_TRUE(FileExists(g_settings.iniPath));
}

// The first three names differ only in case and must give the same INI name; the last shows that a
// blank in the DLL's name is kept.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsPathFromModule,
                         ::testing::Values(ModuleNameCase{"lower", "vorquill.dll", "VORQUILL"},
                                           ModuleNameCase{"mixed", "VorQuill.Dll", "VORQUILL"},
                                           ModuleNameCase{"upper", "VORQUILL.DLL", "VORQUILL"},
                                           ModuleNameCase{"spaces", "my grabber.dll",
                                                          "MY GRABBER"}));

}  // namespace
