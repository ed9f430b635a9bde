// Names past the 260 characters of a plain Windows path: a --record folder or file, a stack, the
// CSV beside them and --out all land where they are named, through the long form of the path;
// a single name Windows cannot take (over 255 characters) is refused before the driver loads.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "decoded_picture.h"
#include "expected_frame.h"
#include "grab_checks.h"
#include "grab_process.h"
#include "tiff_read.h"

namespace {

// `path` in the form the wide file functions take past MAX_PATH.
std::wstring Long(const std::string& path) {
  std::wstring wide(path.size() + 1, L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(),
                                                      static_cast<int>(wide.size())) - 1));
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return L"\\\\?\\" + wide;
}

bool LongExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Long(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<uint8_t> LongBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  uint8_t chunk[65536];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  CloseHandle(file);
  return bytes;
}

// Removes `folder` (long form) and all in it: the test folder's own clean-up takes plain paths.
void RemoveLongTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveLongTree(folder + L"\\" + name);
      } else {
        DeleteFileW((folder + L"\\" + name).c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

// Three folders of 90 characters: with the test folder before them, well past 260.
const std::string kDeep = std::string(90, 'a') + "\\" + std::string(90, 'b') + "\\" + std::string(90, 'c');

struct LongCase {
  const char* name;
  std::string arguments;   // after "--frames 3"
  std::vector<std::string> files;  // each must be there afterwards, relative to the test folder
  bool pictures;           // `files` are pictures of frames 0, 1, 2 in turn
  bool stack;              // files[0] is a TIFF stack of those three frames
  bool folderFirst;        // the long folder made before the run (--out makes none)
  GrabExitCode code;
  std::vector<std::string> messages;  // each must appear
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

class GrabLongPathTest : public ::testing::TestWithParam<LongCase> {
 protected:
  ~GrabLongPathTest() override { RemoveLongTree(Long(folder_ / std::string(90, 'a'))); }
  TempFolder folder_;
};

TEST_P(GrabLongPathTest, WritesWhereNamedOrRefusesBeforeTheGrab) {
  const LongCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "Rgb24_640x480.cam", false));
  if (c.folderFirst) {
    std::string made = folder_.path();
    for (char part : {'a', 'b', 'c'}) {
      made += std::string(90, part) + "\\";
      ASSERT_TRUE(CreateDirectoryW(Long(made).c_str(), nullptr)) << made;
    }
  }
  const GrabRun run = RunGrab(folder_, "--frames 3 " + c.arguments);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(c.code)) << run.output;
  for (const std::string& message : c.messages) EXPECT_TRUE(Contains(run.output, message)) << message << "\n" << run.output;
  if (c.code != kExitSuccess) {
    EXPECT_FALSE(Contains(run.output, "Driver ")) << "refused before the driver was loaded\n" << run.output;
    return;
  }
  ASSERT_GT((folder_ / c.files.front()).size(), 260u);
  for (size_t i = 0; i < c.files.size(); ++i) {
    const std::string path = folder_ / c.files[i];
    EXPECT_TRUE(LongExists(path)) << path << "\n" << run.output;
    if (c.pictures) {
      DecodedPicture picture;
      std::string error;
      ASSERT_TRUE(DecodePicture(LongBytes(path), &picture, &error)) << path << ": " << error;
      EXPECT_TRUE(MatchesPattern(picture, 3, static_cast<uint32_t>(i))) << path;
    }
  }
  if (c.stack) {
    std::string error;
    const std::vector<TiffPage> pages = ReadPages("\\\\?\\" + (folder_ / c.files.front()), &error);
    EXPECT_TRUE(error.empty()) << error;
    ASSERT_EQ(pages.size(), 3u);
    for (uint32_t n = 0; n < 3; ++n) {
      EXPECT_TRUE(pages[n].pixels == ExpectedHostFrame(n, 640, 480, 3)) << "page " << n << " is not frame " << n;
    }
  }
  EXPECT_FALSE(LongExists(folder_ / (c.files.front() + ".part")));
}

INSTANTIATE_TEST_SUITE_P(
    Names, GrabLongPathTest,
    ::testing::Values(
        LongCase{"DeepFolder", "--record " + kDeep + "\\f-%d.png",
                 {kDeep + "\\f-0.png", kDeep + "\\f-1.png", kDeep + "\\f-2.png", kDeep + "\\f.csv"},
                 false, false, false, kExitSuccess, {"frames written    3 of 3"}},
        LongCase{"DeepFolderPictures", "--record " + kDeep + "/f-%d.bmp",
                 {kDeep + "\\f-0.bmp", kDeep + "\\f-1.bmp", kDeep + "\\f-2.bmp"}, true, false, false, kExitSuccess,
                 {}},
        // A long name of its own (under 255 characters) in the long folder.
        LongCase{"LongFileName", "--record " + kDeep + "\\" + std::string(200, 'n') + "%d.ppm",
                 {kDeep + "\\" + std::string(200, 'n') + "0.ppm", kDeep + "\\" + std::string(200, 'n') + "1.ppm",
                  kDeep + "\\" + std::string(200, 'n') + "2.ppm"},
                 true, false, false, kExitSuccess, {}},
        LongCase{"Stack", "--record " + kDeep + "\\stack.tif", {kDeep + "\\stack.tif"}, false, true, false, kExitSuccess,
                 {}},
        LongCase{"OutPicture", "--out " + kDeep + "\\last.png", {kDeep + "\\last.png"}, false, false, true,
                 kExitSuccess, {"Saved     "}},
        LongCase{"NameTooLong", "--record shots\\" + std::string(256, 'x') + "%d.png", {}, false, false, false,
                 kExitBadArguments, {"is 261 characters long; Windows takes at most 255 in one name"}},
        LongCase{"FolderNameTooLong", "--record " + std::string(300, 'y') + "\\f-%d.png", {}, false, false, false,
                 kExitBadArguments, {"is 300 characters long; Windows takes at most 255 in one name"}}),
    [](const ::testing::TestParamInfo<LongCase>& info) { return std::string(info.param.name); });

// An earlier run in a long folder is found as in a short one: refused without --overwrite,
// removed with it once the first frame is grabbed.
TEST(GrabLongPathRuns, EarlierRunInALongFolderIsFound) {
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder, DriverCopy::kReal, true));
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder, "Mono8_640x480.cam", false));
  const std::string record = " --record " + kDeep + "\\f-%d.png";
  const GrabRun first = RunGrab(folder, "--frames 4" + record);
  ASSERT_EQ(first.exitCode, static_cast<DWORD>(kExitSuccess)) << first.output;
  const GrabRun again = RunGrab(folder, "--frames 2" + record);
  EXPECT_EQ(again.exitCode, static_cast<DWORD>(kExitWriteFailed)) << again.output;
  EXPECT_TRUE(Contains(again.output, "(5 files of an earlier run); nothing was grabbed")) << again.output;
  const GrabRun replaced = RunGrab(folder, "--frames 2 --overwrite" + record);
  EXPECT_EQ(replaced.exitCode, static_cast<DWORD>(kExitSuccess)) << replaced.output;
  EXPECT_TRUE(Contains(replaced.output, "Removed   5 files of an earlier run")) << replaced.output;
  EXPECT_TRUE(LongExists(folder / (kDeep + "\\f-1.png")));
  EXPECT_FALSE(LongExists(folder / (kDeep + "\\f-2.png"))) << "the earlier run's third picture";
  RemoveLongTree(Long(folder / std::string(90, 'a')));
}

}  // namespace
