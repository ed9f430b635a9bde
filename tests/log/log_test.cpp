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

#include "log/line_lock.h"
#include "log_file.h"
#include "temp_folder.h"
#include "vorquill.h"

namespace {

using Lines = std::vector<std::string>;

const char kLog[] = VQ_LOG_FILE_NAME;

// The name is spelled out here because the other tests use the macro and would still pass if it
// changed.
TEST(LogFileName, IsTheNameHostsWereGiven) { EXPECT_STREQ(VQ_LOG_FILE_NAME, "Grabber_logfile.txt"); }

// The log's state belongs to the process, not to the fixture, so each test has to begin and end
// with no run started. TearDown runs before the members are destroyed, so a closing line is still
// written while the test's folder exists.
class LogRun : public ::testing::Test {
 protected:
  void SetUp() override { SetLoggingFlag(1); }
  void TearDown() override {
    // Logging must be on here, since CloseLog with logging off leaves the run started.
    SetLoggingFlag(1);
    CloseLog();  // ends a run a test left started, so the next test begins fresh
    SetLoggingFlag(0);
  }

  std::string LogPath() const { return folder_ / kLog; }
  // The file is read twice: LogMessages gives only an empty list for a malformed file, while the
  // error from ReadLogFile says what was wrong.
  Lines Messages() const {
    std::string error;
    ReadLogFile(LogPath(), &error);
    EXPECT_EQ(error, "");
    return LogMessages(LogPath());
  }

  // The order matters: cwd_ is built from folder_'s path and, being declared later, is destroyed
  // first.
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
  // An empty file stops the test here, before size() - 2 below could wrap around.
  ASSERT_EQ(bytes.rfind("Time ", 0), 0u);
  size_t lineFeeds = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    ++lineFeeds;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(bytes[i - 1], '\r') << "at byte " << i;
  }
  // Four lines: "Log Open", "one", "two" and "Log Close".
  EXPECT_EQ(lineFeeds, 4u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

// No StartLog is needed: the first line starts the run and writes "Log Open" ahead of itself.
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
  // Starting after a close empties the file, so even the first run's "Log Close" is gone.
  StartLog();
  LogLine("second run");
  EXPECT_EQ(Messages(), (Lines{"Log Open", "second run"}));
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH + 8];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return length > 0 && length < sizeof full ? std::string(full) : path;
}

// Another process that logs into the same file, holding the lock between processes through
// an opening of its own.
class FolderLockHolder {
 public:
  explicit FolderLockHolder(const std::string& logPath) {
    if (lock_.Open(FullPath(logPath).c_str())) hold_ = lock_.Take(1000);
  }
  ~FolderLockHolder() {
    Release();
    lock_.Close();
  }
  bool locked() const { return hold_.ordered; }
  void Release() {
    if (hold_.token != 0) lock_.Release(hold_);
    hold_ = {};
  }

 private:
  LineLock lock_;
  LineLock::Hold hold_;
};

// True while some process has the lock of the log at `logPath` open.
bool LockSectionExists(const std::string& logPath) {
  char name[64];
  if (!LineLockName(FullPath(logPath).c_str(), name, sizeof name)) return false;
  HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
  if (section == nullptr) return false;
  CloseHandle(section);
  return true;
}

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
  EXPECT_FALSE(FileExists(LogPath() + ".lock")) << "the lock leaves no file beside the log";
}

// While the driver is open the lock between processes stays open between lines, so that a
// line's hold costs no call into the system. Another process's hold still orders the lines,
// and the lock is let go when the log closes or its folder changes.
class LogRunLockHeldOpen : public LogRun {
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

TEST_F(LogRunLockHeldOpen, LinesStillWaitForAnotherProcessesLock) {
  StartLog();
  LogLine("before");  // the lock is open from here
  const auto took = TimeWhileLockHeld(LogPath(), 20, [] { LogLine("after the other process"); });
  EXPECT_GE(took.count(), 10) << "the line did not wait for the lock";
  const auto bounded = TimeWhileLockHeld(LogPath(), 1000, [] { LogLine("without the lock"); });
  EXPECT_GE(bounded.count(), 40) << "the line did not wait for the lock at all";
  EXPECT_LT(bounded.count(), 1000) << "the line waited as long as the lock was held";
  CloseLog();
  EXPECT_EQ(Messages(), (Lines{"Log Open", "before", "after the other process", "without the lock",
                               "Log Lines Unlocked 1", "Log Close"}));
}

TEST_F(LogRunLockHeldOpen, TheLockIsLetGoWhenTheLogCloses) {
  LogLine("a line");
  EXPECT_TRUE(LockSectionExists(LogPath())) << "the lock is not held open between lines";
  CloseLog();
  EXPECT_FALSE(LockSectionExists(LogPath())) << "the lock is still open after the close";
}

// A change of the current directory between lines moves to the lock of the new folder's log:
// another process's hold there orders the line, and the first folder's lock is let go.
TEST_F(LogRunLockHeldOpen, AnotherFolderGetsItsOwnLockAndTheFirstIsLetGo) {
  LogLine("in the first folder");
  TempFolder second;
  const std::string secondLog = second / kLog;
  {
    CurrentDirectory moved(second.path());
    const auto took = TimeWhileLockHeld(secondLog, 20, [] { LogLine("in the second folder"); });
    EXPECT_GE(took.count(), 10) << "the line did not wait for the second folder's lock";
    EXPECT_FALSE(LockSectionExists(LogPath())) << "the first folder's lock is still open";
    EXPECT_TRUE(LockSectionExists(secondLog));
    HoldLineLockOpen(false);
    EXPECT_FALSE(LockSectionExists(secondLog));
  }
  EXPECT_EQ(LogMessages(secondLog), (Lines{"in the second folder"}));
}

// What became of another process that took the lock and never let go of it.
enum class HolderFate { kEnded, kSuspended };

struct HolderCase {
  const char* name;
  HolderFate fate;
  bool heldOpen;  // this process has the lock open between lines (an open driver)
  int unlocked;   // the lines written without the lock, as the close counts them
};

void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.name; }

// Another process holding the lock of this test's log: line_lock_holder.
class HolderProcess {
 public:
  explicit HolderProcess(const std::string& logPath) {
    const std::string tag = std::to_string(GetCurrentProcessId());
    ready_ = CreateEventA(nullptr, TRUE, FALSE, ("vq-line-lock-ready-" + tag).c_str());
    go_ = CreateEventA(nullptr, TRUE, FALSE, ("vq-line-lock-go-" + tag).c_str());
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of + here.
    std::string command = "\"";
    for (const std::string& piece : {ExecutableFolder(), std::string("line_lock_holder.exe\" \""), FullPath(logPath),
                                     std::string("\" vq-line-lock-ready-"), tag, std::string(" vq-line-lock-go-"), tag})
      command += piece;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_)) {
      return;
    }
    HANDLE waitFor[2] = {ready_, info_.hProcess};
    holding_ = WaitForMultipleObjects(2, waitFor, FALSE, 30000) == WAIT_OBJECT_0;
  }
  ~HolderProcess() {
    if (info_.hProcess != nullptr) {
      if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 99);
      CloseHandle(info_.hThread);
      CloseHandle(info_.hProcess);
    }
    CloseHandle(ready_);
    CloseHandle(go_);
  }
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;

  bool holding() const { return holding_; }
  bool End() {
    return TerminateProcess(info_.hProcess, 98) && WaitForSingleObject(info_.hProcess, 10000) == WAIT_OBJECT_0;
  }
  bool Suspend() { return SuspendThread(info_.hThread) != static_cast<DWORD>(-1); }
  // Resumes it and tells it to let go; its exit code, or STILL_ACTIVE when it did not end.
  DWORD ResumeAndLetGo() {
    ResumeThread(info_.hThread);
    SetEvent(go_);
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(info_.hProcess, 10000) == WAIT_OBJECT_0) GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  HANDLE ready_ = nullptr;
  HANDLE go_ = nullptr;
  PROCESS_INFORMATION info_{};
  bool holding_ = false;
};

// How long `call` took on a thread of its own; one not returned within 5 s fails the test.
std::chrono::milliseconds TimeOnThread(void (*call)()) {
  const auto start = Clock::now();
  auto took = std::async(std::launch::async, [call, start] {
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  });
  EXPECT_EQ(took.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the call hung on the lock";
  return took.get();
}

class LogRunHeldByAnotherProcess : public LogRun, public ::testing::WithParamInterface<HolderCase> {
 protected:
  void SetUp() override {
    LogRun::SetUp();
    HoldLineLockOpen(GetParam().heldOpen);
  }
  void TearDown() override {
    HoldLineLockOpen(false);
    LogRun::TearDown();
  }
};

// A holder that ended or stopped with the lock costs the next line one bound at most, and the
// lines after it none: the line past the bound takes the lock over. A stopped holder that goes
// on later finds its hold taken and changes nothing. A holder that ended while no other
// process had the lock open leaves nothing behind at all.
TEST_P(LogRunHeldByAnotherProcess, CostsOneBoundAtMostAndNotOneForEachLine) {
  const HolderCase& c = GetParam();
  StartLog();
  LogLine("before");
  HolderProcess holder(LogPath());
  ASSERT_TRUE(holder.holding()) << "the other process did not take the lock";
  if (c.fate == HolderFate::kEnded) {
    ASSERT_TRUE(holder.End());
  } else {
    ASSERT_TRUE(holder.Suspend());
  }
  const auto took = TimeOnThread([] { LogLine("after"); });
  EXPECT_LT(took.count(), 1000) << "the line waited past the bound";
  if (c.unlocked != 0) {
    EXPECT_GE(took.count(), 40) << "the line did not wait for the lock at all";
  }
  const auto rest = TimeOnThread([] {
    for (int i = 0; i < 3; ++i) LogLine("then");
  });
  EXPECT_LT(rest.count(), 1000);
  Lines expected{"Log Open", "before", "after", "then", "then", "then"};
  if (c.fate == HolderFate::kSuspended) {
    EXPECT_EQ(holder.ResumeAndLetGo(), 1u) << "the stopped holder's hold was not taken over";
    LogLine("after it let go");
    expected.push_back("after it let go");
  }
  CloseLog();
  if (c.unlocked != 0) expected.push_back("Log Lines Unlocked " + std::to_string(c.unlocked));
  expected.push_back("Log Close");
  EXPECT_EQ(Messages(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogRunHeldByAnotherProcess,
                         ::testing::Values(HolderCase{"ended", HolderFate::kEnded, true, 1},
                                           HolderCase{"suspended", HolderFate::kSuspended, true, 1},
                                           HolderCase{"suspended_lock_opened_per_line", HolderFate::kSuspended,
                                                      false, 1},
                                           HolderCase{"ended_nobody_else_had_it_open", HolderFate::kEnded,
                                                      false, 0}));

// The hold a waiter took over is its own: the holder it replaced lets go of nothing, and the
// lock is free once the waiter lets go.
TEST(LineLock, ATakenOverHoldIsTheNewHoldersAlone) {
  TempFolder folder;
  const std::string path = FullPath(folder / kLog);
  LineLock first, second, third;
  ASSERT_TRUE(first.Open(path.c_str()));
  ASSERT_TRUE(second.Open(path.c_str()));
  ASSERT_TRUE(third.Open(path.c_str()));
  const LineLock::Hold stuck = first.Take(50);
  ASSERT_TRUE(stuck.ordered);
  const LineLock::Hold over = second.Take(50);
  EXPECT_FALSE(over.ordered);
  ASSERT_NE(over.token, 0u) << "a hold kept for the whole bound was not taken over";
  EXPECT_FALSE(first.Release(stuck)) << "the replaced holder let go of the new hold";
  EXPECT_TRUE(second.Release(over));
  const LineLock::Hold free = third.Take(50);
  EXPECT_TRUE(free.ordered) << "the lock stayed held after its holder let go";
  EXPECT_TRUE(third.Release(free));
  first.Close();
  second.Close();
  third.Close();
}

struct NameCase {
  const char* name;
  const char* a;
  const char* b;
  bool same;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class LineLockNames : public ::testing::TestWithParam<NameCase> {};

// One lock for one file, whatever the case of its path's letters; another folder, another lock.
TEST_P(LineLockNames, NameOneLockForOneFile) {
  char a[64], b[64];
  ASSERT_TRUE(LineLockName(GetParam().a, a, sizeof a));
  ASSERT_TRUE(LineLockName(GetParam().b, b, sizeof b));
  EXPECT_EQ(std::string(a) == std::string(b), GetParam().same) << a << " " << b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineLockNames,
    ::testing::Values(NameCase{"same_path", "C:\\logs\\Grabber_logfile.txt", "C:\\logs\\Grabber_logfile.txt", true},
                      NameCase{"other_case", "C:\\Logs\\Grabber_logfile.txt", "c:\\LOGS\\GRABBER_LOGFILE.TXT", true},
                      NameCase{"other_folder", "C:\\logs\\Grabber_logfile.txt", "C:\\logs2\\Grabber_logfile.txt", false},
                      NameCase{"nested_folder", "C:\\a\\Grabber_logfile.txt", "C:\\a\\a\\Grabber_logfile.txt", false}));

TEST(LineLockName, RefusesABufferTooSmall) {
  char name[8];
  EXPECT_FALSE(LineLockName("C:\\logs\\Grabber_logfile.txt", name, sizeof name));
}

// Only a start with no run under way empties the file. Here the run is already started by LogLine
// or StartLog, so the earlier lines must survive.
TEST_F(LogRun, StartingAStartedLogAppendsAnotherLogOpen) {
  StartLog();
  LogLine("McCreateNm -3");
  StartLog();
  LogLine("Open Driver");
  EXPECT_EQ(Messages(), (Lines{"Log Open", "McCreateNm -3", "Log Open", "Open Driver"}));
}

TEST_F(LogRun, TextIsNeverAFormat) {
  LogLine("C:\\cams\\50%_%s%n%d.cam");
  // Only the first argument is a format. The percent signs in the inserted path must come out
  // unchanged.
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

// Unlike LogLine, LogMessage formats into a buffer of fixed size. The text keeps
// kLogMessageCapacity - 1 characters, leaving one for the terminator, and the line must still end
// properly or Messages reports it.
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

// The run outlives the time with logging off: "b" is dropped, and "c" follows "a" with no second
// "Log Open".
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
    // The folder is looked up for each line, but the run is one for the process. The second file
    // is therefore created without a "Log Open".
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
    // This closes the run in the pinned folder. The next line starts a fresh file there, which
    // removes "here", "pinned" and this "Log Close".
    CloseLog();
    LogLine("fresh run, pinned");
    // Unpinning does not end the run, so "there" goes to the other folder without a "Log Open".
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
    // The run counts as started even though its file could not be opened, which is why "kept"
    // later has no "Log Open" before it.
    StartLog();
    LogLine("lost");
  }
  LogLine("kept");

  // Another thread still gets the lock: a failed open must not leave it held.
  std::future<void> writer = std::async(std::launch::async, [] { LogLine("from a thread"); });
  // The wait also makes sure the thread's line is in the file before Messages reads it.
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
      // The number shows lost or reordered lines, and the tail of 40 equal letters shows a line
      // mixed with the other thread's.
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
  // 4001 lines: one "Log Open" and 2000 from each thread. A second start would add a line or
  // delete earlier ones. The log is not closed yet, so there is no "Log Close".
  ASSERT_EQ(lines.size(), 1u + 2 * kLinesPerThread);
  EXPECT_EQ(lines[0].message, "Log Open");
  // The next line number expected from each writer. The threads may interleave freely, but each
  // one's own lines must stay in order.
  int next[2] = {0, 0};
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& text = lines[i].message;
    // This must stop the test on any other text: the character at index 7, the writer's letter,
    // becomes an index into next, which has room for A and B only.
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
  // ReadLogFile still returns the good line before the fault, whereas LogMessages gives nothing
  // for such a file.
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_TRUE(LogMessages(path).empty());
}

// Each case breaks one rule of the layout. 12.34 already fills the five columns, so a second blank
// before it is wrong, while 0.01 needs that blank. 0.010 is five wide too, which leaves its third
// decimal as the only fault.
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
  // The second message contains the arrow itself, so the line must be split at the first one.
  ASSERT_TRUE(WriteWholeFile(path, "Time  0.00 => Log Open\r\nTime 123.46 => a => b\r\n"));
  // Starts non-empty to show that a successful read clears the error.
  std::string error = "unset";
  const std::vector<LogLineParts> lines = ReadLogFile(path, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines[1].seconds, 123.46);
  EXPECT_EQ(lines[1].message, "a => b");
}

}  // namespace
