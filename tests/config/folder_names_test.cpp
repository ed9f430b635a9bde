// The driver in folders named outside the ANSI code page and at paths past 260 characters:
// it reads and writes its settings beside itself, says its version, and vorquill-grab loads it
// from there.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "board_library.h"
#include "driver_library.h"
#include "temp_folder.h"

namespace {

// Builds a folder for each case below a temporary root, puts a copy of the driver DLL in it, and
// exercises that copy. The camera files stay in the root, which is also the current directory. One
// test loads the driver into this process and compares the INI file's bytes after each close; the
// other starts a copied tool as a child process and checks its exit code and output. Both reach
// the INI file through wide-character helpers, since its folder may have no spelling in the ANSI
// code page. A case uses `folder` or, when that is empty, `dllLength`.
struct FolderCase {
  const char* name;
  std::wstring folder;  // below the test's temporary folder; empty: padded to `dllLength`
  size_t dllLength;     // the DLL's full path in characters, when padded
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

// Reads `text` in the ANSI code page. A character never takes more UTF-16 units than it had bytes,
// so a buffer of text.size() is enough and is then cut to the units written. A failed conversion
// returns 0 units and so gives an empty string.
std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                        static_cast<int>(wide.size()));
  wide.resize(static_cast<size_t>(units));
  return wide;
}

// Replaces the whole file and writes the bytes unconverted, so callers spell out "\r\n". A short
// write counts as failure.
bool WriteWide(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

// A file that cannot be opened gives "<missing>", which then shows up in the failed comparison. A
// successful read of 0 bytes marks the end of the file.
std::string ReadWide(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

class FolderNames : public ::testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override {
    const FolderCase& c = GetParam();
    folder_ = Widen(root_.path());
    std::wstring rest = c.folder;
    if (rest.empty()) {
      // Folders of at most 200 characters each, so that the DLL's path has exactly dllLength.
      size_t pad = c.dllLength - folder_.size() - std::wstring(L"Vorquill.dll").size();
      // Each piece costs its letters plus one backslash. With a 40-character root and dllLength
      // 300, pad starts at 300 - 40 - 12 = 248: a 200-letter folder leaves 47, and a 46-letter one
      // leaves 0. The root must be short enough for the subtraction not to wrap.
      while (pad > 0) {
        const size_t piece = pad > 201 ? 200 : pad - 1;
        rest += std::wstring(piece, L'd') + L"\\";
        pad -= piece + 1;
      }
    }
    // CreateDirectoryW makes one level at a time, so parents come first. A padded `rest` ends in a
    // backslash and stops the loop at its size; a named one does not, and needs the break because
    // npos + 1 wraps to 0 and would start over.
    for (size_t at = 0; at < rest.size(); at = rest.find(L'\\', at) + 1) {
      const size_t end = rest.find(L'\\', at);
      folder_ += rest.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at) + L"\\";
      ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr)) << GetLastError();
      if (end == std::wstring::npos) break;
    }
    dll_ = folder_ + L"Vorquill.dll";
    if (c.folder.empty()) {
      ASSERT_EQ(dll_.size(), c.dllLength);
    }
    ASSERT_TRUE(CopyFileW(Widen(DefaultDriverPath()).c_str(), dll_.c_str(), FALSE)) << GetLastError();
    for (const char* camera : {"Mono8_640x480.cam", "A202k_P48SC.cam"}) {
      ASSERT_TRUE(CopyFileA((BoardFolder() + camera).c_str(), (root_ / camera).c_str(), FALSE));
    }
  }

  std::wstring Ini() const { return folder_ + L"VORQUILL.ini"; }

  // Must stay declared before cwd_, which is initialised from its path and destroyed before it.
  TempFolder root_;
  CurrentDirectory cwd_{root_.path()};  // the camera files and the log
  std::wstring folder_;                 // with a trailing "\"
  std::wstring dll_;
};

TEST_P(FolderNames, SettingsBesideTheDriverAreReadAndWritten) {
  BoardLibrary board;  // loaded first: the driver's open finds it in the process
  ASSERT_TRUE(board.loaded());
  ASSERT_TRUE(WriteWide(Ini(), "[Settings]\r\nCamera File=Mono8_640x480.cam\r\nLogging=0\r\n"));
  VqDriver d;
  ASSERT_EQ(VqLoadDriverW(&d, dll_.c_str()), VQ_LOAD_OK) << d.message;
  char version[32] = {};
  d.GetDriverVersion(version, sizeof version);
  EXPECT_EQ(version[0], 'V') << "no version from the DLL's own file";
  ASSERT_EQ(d.OpenDriver(), 0);
  int32_t width = 0, height = 0, bits = 0, depth = 0;
  d.GetFrameInfo(&width, &height, &bits, &depth);
  EXPECT_EQ(width, 640) << "the settings beside the driver were not read";
  d.CloseDriver();
  // "Logging=0" coming back as "0.000000" proves that the close rewrote the file rather than
  // leaving it alone.
  EXPECT_EQ(ReadWide(Ini()), "[Settings]\r\nCamera File=Mono8_640x480.cam\r\nLogging=0.000000\r\n");

  // A fresh installation there: the close writes the file beside the driver.
  ASSERT_TRUE(DeleteFileW(Ini().c_str()));
  ASSERT_EQ(d.OpenDriver(), 0);
  d.CloseDriver();
  // The DLL stays loaded between the two opens: the expected camera is still the one from the
  // first, while logging goes from 0 to 1.
  EXPECT_EQ(ReadWide(Ini()), "[Settings]\r\nCamera File=Mono8_640x480.cam\r\nLogging=1.000000\r\n");
  VqUnloadDriver(&d);
}

// Only in named folders: Wine starts no program from a path past 260 characters.
using ToolFolderNames = FolderNames;

TEST_P(ToolFolderNames, GrabToolLoadsTheDriverBesideIt) {
  const std::wstring tool = folder_ + L"vorquill-grab.exe";
  ASSERT_TRUE(CopyFileW(Widen(ExecutableFolder() + "vorquill-grab.exe").c_str(), tool.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(Widen(DefaultBoardPath()).c_str(), (folder_ + L"multicam.dll").c_str(), FALSE));
  ASSERT_TRUE(WriteWide(Ini(), "[Settings]\r\nCamera File=Mono8_640x480.cam\r\nLogging=0\r\n"));

  // The child can write to the file only if the handle is inheritable and CreateProcessW is told
  // to inherit handles.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::string outputPath = root_ / "output.txt";
  HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = output;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  // CreateProcessW may modify the command line in place, so it needs a writable string. The quotes
  // keep the tool's path one argument even if it contains spaces.
  std::wstring command = L"\"" + tool + L"\" --info";
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(tool.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process);
  CloseHandle(output);
  ASSERT_TRUE(started) << GetLastError();
  // If the tool runs past 60 seconds, `code` keeps STILL_ACTIVE, which is not 0, so the exit code
  // check fails.
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 99);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const std::string text = ReadWholeFile(outputPath);
  EXPECT_EQ(code, 0u) << text;
  EXPECT_NE(text.find("Frame     640 x 480 pixels, 8 bits per pixel"), std::string::npos) << text;
}

// No single legacy ANSI code page holds both the Polish letters and the katakana, so BothNested
// cannot be spelt in one whatever the system's locale.
const FolderCase kNamedFolders[] = {{"Polish", L"\u0141\u00f3d\u017a", 0},
                                    {"Japanese", L"\u30ab\u30e1\u30e9", 0},
                                    {"BothNested", L"\u0141\u00f3d\u017a\\\u30ab\u30e1\u30e9", 0}};
// MAX_PATH is 260 with the terminator, so 257 still fits and 261 is just past it. "Vorquill.dll"
// and "VORQUILL.ini" are equally long, so both files cross the limit together.
const FolderCase kLongPaths[] = {{"Path257", L"", 257}, {"Path261", L"", 261}, {"Path300", L"", 300}};

INSTANTIATE_TEST_SUITE_P(Named, FolderNames, ::testing::ValuesIn(kNamedFolders),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Long, FolderNames, ::testing::ValuesIn(kLongPaths),
                         [](const auto& info) { return std::string(info.param.name); });
// The alias gives the tool test a suite name of its own, so the long paths instantiated for
// FolderNames do not reach it.
INSTANTIATE_TEST_SUITE_P(Named, ToolFolderNames, ::testing::ValuesIn(kNamedFolders),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
