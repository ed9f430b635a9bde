// The dialog beside other threads: the board's callback logging while the file picker browses,
// and two dialogs shown at once from two host threads.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "dialog_fixture.h"
#include "dialog_search.h"
#include "log_file.h"
#include "vorquill.h"
#include "wait_until.h"

namespace {

std::string BoardCamera(const char* name) { return BoardFolder() + name; }

size_t LinesIn(const std::string& path) {
  const std::string text = ReadWholeFile(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string CurrentFolder() {
  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof folder, folder);
  std::string path = folder;
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

using DialogThreadsTest = BoardDialogTest;

// The picker moves the current directory to the folder it shows. The board's callback logs a
// line per frame meanwhile: each must reach the real log, none a log of the folder browsed.
TEST_F(DialogThreadsTest, LinesWhileThePickerBrowsesStayInTheLogsFolder) {
  ASSERT_NO_FATAL_FAILURE(OpenOn(BoardCamera("Mono8_640x480.cam")));  // 50 frames a second
  ASSERT_EQ(board_.SetOption("Continuous", 1), 0);
  const std::string elsewhere = folder_ / "elsewhere\\";
  ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
  driver_->ASyncCapture();

  bool browsed = false;
  std::string folderWhileBrowsing;
  size_t linesWhileBrowsing = 0;
  const DialogRun run = Run([&](HWND dialog) {
    Click(dialog, kSelectCameraButton);
    HWND picker = WaitForDialog(kPickerCaption);
    ASSERT_NE(picker, nullptr);
    browsed = BrowsePickerTo(picker, elsewhere);
    folderWhileBrowsing = CurrentFolder();
    const size_t before = LinesIn(LogPath());
    // The continuous grab logs its frames: ten lines come, unless they go to the folder the
    // picker shows.
    WaitUntil([&] { return LinesIn(LogPath()) - before >= 10; });
    linesWhileBrowsing = LinesIn(LogPath()) - before;
    EXPECT_TRUE(CancelPicker(picker));
    Click(dialog, IDCANCEL);
  });
  driver_->ASyncAbort();
  ASSERT_TRUE(run.appeared);
  EXPECT_EQ(run.result, 0);
  ASSERT_TRUE(browsed);
  EXPECT_EQ(CurrentFolder(), folder_.path()) << "the picker did not restore the current directory";

  EXPECT_FALSE(FileExists(elsewhere + VQ_LOG_FILE_NAME))
      << "lines went to the folder the picker showed (current directory there: "
      << folderWhileBrowsing << ")";
  EXPECT_GE(linesWhileBrowsing, 10u) << "the real log got no lines while the picker browsed";
  std::string error;
  const std::vector<LogLineParts> lines = ReadLogFile(LogPath(), &error);
  EXPECT_TRUE(error.empty()) << error;
  // In order, and with no hole where the lines went elsewhere: frames come every 20 ms.
  double widest = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_GE(lines[i].seconds, lines[i - 1].seconds) << "line " << i;
    if (lines[i].message.rfind("Event ", 0) == 0 && lines[i - 1].message.rfind("Event ", 0) == 0)
      widest = std::max(widest, lines[i].seconds - lines[i - 1].seconds);
  }
  EXPECT_LT(widest, 0.5);
}

// Two host threads each show the dialog; the user types a different camera file in each and
// presses OK in both at once. One of the two is stored whole, every log line is whole.
TEST_F(DialogThreadsTest, TwoDialogsAtOnceStoreOneOfTheTwoCamerasWhole) {
  ASSERT_NO_FATAL_FAILURE(OpenOn(BoardCamera("Mono8_640x480.cam")));
  const std::string shortName = BoardCamera("Rgb24_640x480.cam");
  const std::string longName = folder_ / (std::string(150, 'm') + ".cam");
  ASSERT_TRUE(CopyFileA(BoardCamera("Mono16_640x480.cam").c_str(), longName.c_str(), FALSE));

  for (int round = 0; round < 3; ++round) {
    int32_t results[2] = {-2, -2};
    std::thread first([&] { results[0] = driver_->ShowConfigForm(nullptr); });
    std::thread second([&] { results[1] = driver_->ShowConfigForm(nullptr); });
    const std::vector<HWND> dialogs = WaitForProcessDialogs(GetCurrentProcessId(), kConfigCaption, 2);
    const bool both = dialogs.size() == 2;
    if (both) {
      SetControlText(dialogs[0], kCameraFileText, round % 2 == 0 ? shortName : longName);
      SetControlText(dialogs[1], kCameraFileText, round % 2 == 0 ? longName : shortName);
    }
    for (HWND dialog : dialogs) Click(dialog, both ? IDOK : IDCANCEL);
    first.join();
    second.join();
    ASSERT_TRUE(both) << "round " << round << ": " << dialogs.size() << " dialogs appeared";
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 1);
    const std::string stored = Setting("Camera File");
    EXPECT_TRUE(stored == shortName || stored == longName) << "round " << round << ": " << stored;
  }

  EXPECT_EQ(driver_->DeviceReady(), 1);
  EXPECT_EQ(driver_->DeviceError(), VQ_ERROR_NONE);
  int32_t width = 0, height = 0, bits = 0, depth = 0;
  driver_->GetFrameInfo(&width, &height, &bits, &depth);
  EXPECT_EQ(bits, Setting("Camera File") == shortName ? 24 : 16) << "the channel runs on another camera";

  std::string error;
  const std::vector<LogLineParts> lines = ReadLogFile(LogPath(), &error);
  EXPECT_TRUE(error.empty()) << error;
  size_t cameraLines = 0;
  for (const LogLineParts& line : lines) {
    if (line.message.find(".cam") == std::string::npos || line.message.rfind("McSetParamStr", 0) == 0)
      continue;
    ++cameraLines;
    EXPECT_TRUE(line.message == shortName || line.message == longName) << line.message;
  }
  EXPECT_EQ(cameraLines, 6u);
}

}  // namespace
