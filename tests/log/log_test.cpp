// The log in this process: real files in a folder of the test's own, real threads.
#include "log/log.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "log_file.h"
#include "temp_folder.h"
#include "vorquill.h"

namespace {

using Lines = std::vector<std::string>;

const char kLog[] = VQ_LOG_FILE_NAME;

TEST(LogFileName, IsTheNameHostsWereGiven) { EXPECT_STREQ(VQ_LOG_FILE_NAME, "Grabber_logfile.txt"); }

class LogRun : public ::testing::Test {
 protected:
  void SetUp() override { SetLoggingFlag(1); }
  void TearDown() override {
    SetLoggingFlag(1);
    CloseLog();  // ends a run a test left started, so the next test begins fresh
    SetLoggingFlag(0);
  }

  std::string LogPath() const { return folder_ / kLog; }
  Lines Messages() const {
    std::string error;
    ReadLogFile(LogPath(), &error);
    EXPECT_EQ(error, "");
    return LogMessages(LogPath());
  }

  TempFolder folder_;
  CurrentDirectory cwd_{folder_.path()};
};

TEST_F(LogRun, RunOpensAtZeroAndEndsWithLogClose) {
  StartLog();
  LogLine("Open Driver");
  CloseLog();
  std::string error;
  const std::vector<LogLineParts> lines = ReadLogFile(LogPath(), &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].message, "Log Open");
  EXPECT_EQ(lines[1].message, "Open Driver");
  EXPECT_EQ(lines[2].message, "Log Close");
  // 0.00, or one step of the tick counter later.
  EXPECT_GE(lines[0].seconds, 0.0);
  EXPECT_LT(lines[0].seconds, 0.05);
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_GE(lines[i].seconds, lines[i - 1].seconds);
}

TEST_F(LogRun, EveryLineEndsInCarriageReturnLineFeed) {
  LogLine("one");
  LogLine("two");
  CloseLog();
  const std::string bytes = ReadWholeFile(LogPath());
  ASSERT_EQ(bytes.rfind("Time ", 0), 0u);
  size_t lineFeeds = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    ++lineFeeds;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(bytes[i - 1], '\r') << "at byte " << i;
  }
  EXPECT_EQ(lineFeeds, 4u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST_F(LogRun, FirstLineStartsTheLog) {
  LogLine("McCreateNm 0");
  EXPECT_EQ(Messages(), (Lines{"Log Open", "McCreateNm 0"}));
}

TEST_F(LogRun, EachRunAfterACloseStartsAFreshFile) {
  ASSERT_TRUE(WriteWholeFile(LogPath(), "stale line of an earlier process\r\n"));
  StartLog();
  LogLine("first run");
  CloseLog();
  EXPECT_EQ(Messages(), (Lines{"Log Open", "first run", "Log Close"}));
  StartLog();
  LogLine("second run");
  EXPECT_EQ(Messages(), (Lines{"Log Open", "second run"}));
}

// Another process that logs into the same folder, holding the folder's lock (the first byte of
// the lock file beside the log) through a handle of its own.
class FolderLockHolder {
 public:
  explicit FolderLockHolder(const std::string& logPath) {
    file_ = CreateFileA((logPath + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED at{};
    locked_ = file_ != INVALID_HANDLE_VALUE &&
              LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
  }
  ~FolderLockHolder() { Release(); }
  bool locked() const { return locked_; }
  void Release() {
    if (locked_) {
      OVERLAPPED at{};
      UnlockFileEx(file_, 0, 1, 0, &at);
      locked_ = false;
    }
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool locked_ = false;
};

using Clock = std::chrono::steady_clock;

// How long `call` took, run on a thread of its own while this one holds the folder's lock for
// `holdMs`; a call that has not returned within 5 s fails the test instead of hanging it.
std::chrono::milliseconds TimeWhileLockHeld(const std::string& logPath, int holdMs, void (*call)()) {
  FolderLockHolder holder(logPath);
  EXPECT_TRUE(holder.locked());
  // From before the thread starts: a call that respects the lock cannot return before the release.
  const auto start = Clock::now();
  auto took = std::async(std::launch::async, [call, start] {
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  holder.Release();
  EXPECT_EQ(took.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the call hung on the lock";
  return took.get();
}

// A process holding the lock past the bound (suspended, or slow) delays a line by the bound at
// most: the line is then written without the lock, whole, and the close counts it.
TEST_F(LogRun, ALockHeldByAnotherProcessDelaysALineByTheBoundThenItIsWrittenAndCounted) {
  StartLog();
  const auto took = TimeWhileLockHeld(LogPath(), 1000, [] { LogLine("written without the lock"); });
  EXPECT_GE(took.count(), 40) << "the line did not wait for the lock at all";
  EXPECT_LT(took.count(), 1000) << "the line waited as long as the lock was held";
  LogLine("written with it");
  CloseLog();
  EXPECT_EQ(Messages(), (Lines{"Log Open", "written without the lock", "written with it", "Log Lines Unlocked 1",
                               "Log Close"}));
}

// The start of a log deletes and recreates the file under the same lock as every line, so it
// never deletes a file that another process has open for its line. A lock released within
// the bound is waited for, and then nothing is counted.
TEST_F(LogRun, StartOfALogWaitsForTheLockOfOtherProcessesLines) {
  ASSERT_TRUE(WriteWholeFile(LogPath(), "a line of another process\r\n"));
  const auto took = TimeWhileLockHeld(LogPath(), 20, [] { StartLog(); });
  EXPECT_GE(took.count(), 10) << "the start did not wait for the lock";
  LogLine("first");
  CloseLog();
  EXPECT_EQ(Messages(), (Lines{"Log Open", "first", "Log Close"}));
  EXPECT_TRUE(FileExists(LogPath() + ".lock")) << "the lock file outlives the log";
}

// While the driver is open the lock file stays open between lines. The byte's lock is still
// taken for every line, so another process's hold still orders them, and the file is let go
// when the log closes or its folder changes: under Wine a file deleted while open stays until
// its last handle closes, and keeps its folder from being removed.
class LogRunLockFileHeld : public LogRun {
 protected:
  void SetUp() override {
    LogRun::SetUp();
    HoldLineLockOpen(true);
  }
  void TearDown() override {
    HoldLineLockOpen(false);
    LogRun::TearDown();
  }
};

TEST_F(LogRunLockFileHeld, LinesStillWaitForAnotherProcessesLock) {
  StartLog();
  LogLine("before");  // the lock file is open from here
  const auto took = TimeWhileLockHeld(LogPath(), 20, [] { LogLine("after the other process"); });
  EXPECT_GE(took.count(), 10) << "the line did not wait for the lock";
  const auto bounded = TimeWhileLockHeld(LogPath(), 1000, [] { LogLine("without the lock"); });
  EXPECT_GE(bounded.count(), 40) << "the line did not wait for the lock at all";
  EXPECT_LT(bounded.count(), 1000) << "the line waited as long as the lock was held";
  CloseLog();
  EXPECT_EQ(Messages(), (Lines{"Log Open", "before", "after the other process", "without the lock",
                               "Log Lines Unlocked 1", "Log Close"}));
}

TEST_F(LogRunLockFileHeld, TheLockFileIsLetGoWhenTheLogCloses) {
  LogLine("a line");
  CloseLog();
  const std::string lock = LogPath() + ".lock";
  ASSERT_TRUE(FileExists(lock));
  ASSERT_TRUE(DeleteFileA(lock.c_str()));
  EXPECT_FALSE(FileExists(lock)) << "the lock file is still open after the close";
}

TEST_F(LogRunLockFileHeld, AnotherFolderGetsItsOwnLockFileAndTheFirstIsLetGo) {
  LogLine("in the first folder");
  TempFolder second;
  {
    CurrentDirectory moved(second.path());
    LogLine("in the second folder");
    EXPECT_TRUE(FileExists(second / (std::string(kLog) + ".lock")));
    const std::string first = LogPath() + ".lock";
    ASSERT_TRUE(DeleteFileA(first.c_str()));
    EXPECT_FALSE(FileExists(first)) << "the first folder's lock file is still open";
    HoldLineLockOpen(false);  // the second folder's, before it is removed
  }
}

TEST_F(LogRun, StartingAStartedLogAppendsAnotherLogOpen) {
  StartLog();
  LogLine("McCreateNm -3");
  StartLog();
  LogLine("Open Driver");
  EXPECT_EQ(Messages(), (Lines{"Log Open", "McCreateNm -3", "Log Open", "Open Driver"}));
}

TEST_F(LogRun, TextIsNeverAFormat) {
  LogLine("C:\\cams\\50%_%s%n%d.cam");
  LogMessage("McSetParamStr %i  %s", -7, "C:\\cams\\50%_%s%n.cam");
  EXPECT_EQ(Messages(), (Lines{"Log Open", "C:\\cams\\50%_%s%n%d.cam",
                               "McSetParamStr -7  C:\\cams\\50%_%s%n.cam"}));
}

TEST_F(LogRun, CatalogueMessagesKeepTheirSpacing) {
  LogMessage("Copy Data %i  %i  %i %i  %i", 640, 480, 3, 921600, -2147418112);
  LogMessage("Event %i  %i", 123, 2);
  EXPECT_EQ(Messages(),
            (Lines{"Log Open", "Copy Data 640  480  3 921600  -2147418112", "Event 123  2"}));
}

TEST_F(LogRun, LongLinesAreWrittenWhole) {
  const std::string longText(3000, 'L');
  LogLine(longText.c_str());
  EXPECT_EQ(Messages(), (Lines{"Log Open", longText}));
}

TEST_F(LogRun, LogMessageCutsAtItsBuffer) {
  const std::string name(3000, 'n');
  LogMessage("McSetParamStr %i  %s", 0, name.c_str());
  const Lines lines = Messages();
  ASSERT_EQ(lines.size(), 2u);
  const std::string whole = "McSetParamStr 0  " + name;
  EXPECT_EQ(lines[1], whole.substr(0, kLogMessageCapacity - 1));
}

TEST_F(LogRun, LoggingOffTouchesNoFile) {
  SetLoggingFlag(0);
  StartLog();
  LogLine("dropped");
  LogMessage("Bit Depth %i", 8);
  CloseLog();
  EXPECT_FALSE(FileExists(LogPath()));

  // An existing file is neither deleted nor written.
  ASSERT_TRUE(WriteWholeFile(LogPath(), "kept\r\n"));
  StartLog();
  LogLine("dropped");
  CloseLog();
  EXPECT_EQ(ReadWholeFile(LogPath()), "kept\r\n");
}

TEST_F(LogRun, CloseWithoutAStartedLogWritesNothing) {
  CloseLog();
  EXPECT_FALSE(FileExists(LogPath()));
}

TEST_F(LogRun, OffThenOnAgainContinuesTheSameFile) {
  LogLine("a");
  SetLoggingFlag(0);
  LogLine("b");
  CloseLog();  // logging off: the run stays started
  SetLoggingFlag(1);
  LogLine("c");
  EXPECT_EQ(Messages(), (Lines{"Log Open", "a", "c"}));
}

TEST_F(LogRun, LinesFollowTheCurrentDirectory) {
  TempFolder other;
  LogLine("here");
  {
    CurrentDirectory moved(other.path());
    LogLine("there");
  }
  LogLine("back");
  EXPECT_EQ(Messages(), (Lines{"Log Open", "here", "back"}));
  EXPECT_EQ(LogMessages(other / kLog), (Lines{"there"}));
}

// While pinned (the file picker is up) the lines stay in the folder of the pin, also a fresh
// run's; once unpinned they follow the current directory again.
TEST_F(LogRun, PinnedLinesStayInThePinnedFolder) {
  TempFolder other;
  LogLine("here");
  PinLogFolder();
  {
    CurrentDirectory moved(other.path());
    LogLine("pinned");
    CloseLog();
    LogLine("fresh run, pinned");
    UnpinLogFolder();
    LogLine("there");
  }
  LogLine("back");
  EXPECT_EQ(Messages(), (Lines{"Log Open", "fresh run, pinned", "back"}));
  EXPECT_EQ(LogMessages(other / kLog), (Lines{"there"}));
}

TEST_F(LogRun, FileThatCannotBeOpenedLosesOnlyItsLines) {
  // A folder of the log's name: the file can be neither created nor opened here.
  TempFolder blocked;
  ASSERT_TRUE(CreateDirectoryA((blocked / kLog).c_str(), nullptr));
  {
    CurrentDirectory moved(blocked.path());
    StartLog();
    LogLine("lost");
  }
  LogLine("kept");

  // Another thread still gets the lock: a failed open must not leave it held.
  std::future<void> writer = std::async(std::launch::async, [] { LogLine("from a thread"); });
  ASSERT_EQ(writer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(Messages(), (Lines{"kept", "from a thread"}));
}

TEST_F(LogRun, TwoThreadsWriteWholeLinesAndStartTheLogOnce) {
  constexpr int kLinesPerThread = 2000;
  // Both start together, so both find the log not yet started.
  std::atomic<int> ready{0};
  auto write = [&ready](char name) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
    for (int i = 0; i < kLinesPerThread; ++i) {
      const std::string text = std::string("writer ") + name + " line " + std::to_string(i) +
                               " " + std::string(40, name);
      LogLine(text.c_str());
    }
  };
  std::thread a(write, 'A');
  std::thread b(write, 'B');
  a.join();
  b.join();

  std::string error;
  const std::vector<LogLineParts> lines = ReadLogFile(LogPath(), &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(lines.size(), 1u + 2 * kLinesPerThread);
  EXPECT_EQ(lines[0].message, "Log Open");
  int next[2] = {0, 0};
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& text = lines[i].message;
    ASSERT_TRUE(text.rfind("writer A ", 0) == 0 || text.rfind("writer B ", 0) == 0) << text;
    const char name = text[7];
    int& expected = next[name - 'A'];
    ASSERT_EQ(text, std::string("writer ") + name + " line " + std::to_string(expected) + " " +
                        std::string(40, name));
    ++expected;
  }
  EXPECT_EQ(next[0], kLinesPerThread);
  EXPECT_EQ(next[1], kLinesPerThread);
}

struct MalformedCase {
  const char* name;
  std::string bytes;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class LogFileReader : public ::testing::TestWithParam<MalformedCase> {};

// The reader other tests rely on must refuse what the driver must never write.
TEST_P(LogFileReader, RejectsMalformedLines) {
  TempFolder folder;
  const std::string path = folder / kLog;
  ASSERT_TRUE(WriteWholeFile(path, "Time  0.00 => Log Open\r\n" + GetParam().bytes));
  std::string error;
  const std::vector<LogLineParts> lines = ReadLogFile(path, &error);
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_TRUE(LogMessages(path).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFileReader,
    ::testing::Values(MalformedCase{"bare_line_feed", "Time  0.01 => x\n"},
                      MalformedCase{"no_line_end", "Time  0.01 => x"},
                      MalformedCase{"narrow_time", "Time 0.01 => x\r\n"},
                      MalformedCase{"padded_wide_time", "Time  12.34 => x\r\n"},
                      MalformedCase{"three_decimals", "Time 0.010 => x\r\n"},
                      MalformedCase{"no_arrow", "Time  0.01 x\r\n"},
                      MalformedCase{"lone_carriage_return", "Time  0.01 => x\ry\r\n"},
                      MalformedCase{"not_a_log_line", "Event 1  2\r\n"}));

TEST(LogFileReader, ReadsTimesAndMessages) {
  TempFolder folder;
  const std::string path = folder / kLog;
  ASSERT_TRUE(WriteWholeFile(path, "Time  0.00 => Log Open\r\nTime 123.46 => a => b\r\n"));
  std::string error = "unset";
  const std::vector<LogLineParts> lines = ReadLogFile(path, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines[1].seconds, 123.46);
  EXPECT_EQ(lines[1].message, "a => b");
}

}  // namespace
