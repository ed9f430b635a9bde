#include "trace_support.h"

#include <algorithm>
#include <cstdio>
#include <regex>

#include "board_library.h"
#include "dialog_user.h"
#include "log_file.h"
#include "settings_file.h"
#include "temp_folder.h"
#include "trace_text.h"
#include "vorquill.h"

std::string TracerPath() { return ExecutableFolder() + "..\\trace\\multicam.dll"; }

bool InstallTracer(const std::string& folder, const std::vector<std::string>& settings) {
  if (!CopyFileA(TracerPath().c_str(), (folder + "multicam.dll").c_str(), FALSE)) return false;
  if (settings.empty()) return true;
  std::string text = "[Trace]\r\n";
  for (const std::string& line : settings) text += line + "\r\n";
  return WriteWholeFile(folder + "multicam-trace.ini", text);
}

std::vector<TraceRecord> ReadTrace(const std::string& path) {
  std::vector<TraceRecord> records;
  ForEachTraceLine(ReadWholeFile(path), [&](const std::string& line, int number) {
    TraceLineHead head;
    // The tracer writes one space after the thread, never another blank.
    if (!ReadTraceLineHead(line, &head) || line[head.rest - 1] != ' ') {
      ADD_FAILURE() << path << ":" << number << " is not a trace line: " << line;
      return true;
    }
    TraceRecord record;
    record.micros = head.micros;
    record.thread = head.thread;
    record.text = line.substr(head.rest);
    if (record.text.rfind("# ", 0) == 0) {
      record.note = true;
      record.text = record.text.substr(2);
    }
    records.push_back(record);
    return true;
  });
  return records;
}

std::vector<std::string> TraceCalls(const std::vector<TraceRecord>& records) {
  std::vector<std::string> calls;
  for (const TraceRecord& record : records) {
    if (!record.note) calls.push_back(record.text);
  }
  return calls;
}

std::vector<std::string> TraceNotes(const std::vector<TraceRecord>& records) {
  std::vector<std::string> notes;
  for (const TraceRecord& record : records) {
    if (record.note) notes.push_back(record.text);
  }
  return notes;
}

std::vector<std::string> TraceFiles(const std::string& folder) {
  std::vector<std::string> files;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "multicam-trace-*.txt").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    files.push_back(folder + found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(files.begin(), files.end());
  return files;
}

std::string MaskJournalLine(const std::string& line) {
  static const std::regex callback(R"(^(McRegisterCallback\([^,]+, )0x[0-9A-F]{8})");
  return std::regex_replace(line, callback, "$1*");
}

std::string MaskLogLine(const std::string& line) {
  static const std::regex event(R"(^(Event |Frame Pointer  )-?[0-9]+)");
  return std::regex_replace(line, event, "$1*");
}

std::vector<std::string> MaskAddresses(const std::vector<std::string>& lines) {
  static const std::regex address(
      R"(^(McSetParamInst\(buffer#[0-9]+, 0x70000, |Mc[SG]etParamInt\(buffer#[0-9]+, 0x80000, &?)(0x[0-9A-F]{8}|-?[0-9]+))");
  std::vector<std::string> masked;
  for (const std::string& line : lines) masked.push_back(std::regex_replace(line, address, "$1*"));
  return masked;
}

SplitLines SplitTrace(const std::vector<TraceRecord>& records) {
  std::vector<uint32_t> signalThreads;
  for (const TraceRecord& record : records) {
    if (!record.note && record.text.rfind("Signal(", 0) == 0) signalThreads.push_back(record.thread);
  }
  SplitLines split;
  for (const TraceRecord& record : records) {
    if (record.note) continue;
    const bool onSignal = std::find(signalThreads.begin(), signalThreads.end(), record.thread) != signalThreads.end();
    (onSignal ? split.signals : split.host).push_back(MaskJournalLine(record.text));
  }
  return split;
}

SplitLines SplitJournal(const std::vector<std::string>& journal) {
  static const std::regex signalCall(R"(^(Signal\(|McGetParamInt\(buffer#[0-9]+, 0x80000, ))");
  SplitLines split;
  for (const std::string& line : journal) {
    (std::regex_search(line, signalCall) ? split.signals : split.host).push_back(MaskJournalLine(line));
  }
  return split;
}

void SessionHost::ReadFrame() {
  const size_t bytes = VqReadFrameBytes(driver);
  std::string frame(bytes, '\0');
  const int32_t read = driver->ReadFrame(reinterpret_cast<uint8_t*>(frame.data()));
  frame.resize(read > 0 ? static_cast<size_t>(read) : 0);
  frames.push_back(frame);
}

namespace {

int CountEvents(const std::string& logPath) {
  int count = 0;
  for (const std::string& message : LogMessages(logPath)) count += message.rfind("Event ", 0) == 0 ? 1 : 0;
  return count;
}

bool WaitUntilUnloaded(const std::string& path, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (GetModuleHandleA(path.c_str()) != nullptr) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(5);
  }
  return true;
}

}  // namespace

SessionResult RunSession(const Session& session, Peer peer, const std::string& replay, const std::string& keep) {
  SessionResult result;
  TempFolder folder;
  CurrentDirectory cwd(folder.path());
  EXPECT_TRUE(WriteSettingsFile(folder / "VORQUILL.ini", session.camera, "1"));
  HMODULE tracer = nullptr;
  const std::string tracerPath = folder / "multicam.dll";
  if (peer == Peer::kTracer) {
    EXPECT_TRUE(InstallTracer(folder.path(), {"Library=" + DefaultBoardPath()}));
    // Loaded first, so that the driver's load by name finds it and not the board.
    tracer = LoadLibraryA(tracerPath.c_str());
    if (tracer == nullptr) {
      ADD_FAILURE() << "the tracer did not load: error " << GetLastError();
      return result;
    }
  }
  {
    BoardLibrary board;
    EXPECT_TRUE(board.loaded());
    board.Reset();
    if (peer == Peer::kReplay) {
      EXPECT_EQ(board.SetText("Replay", replay), 0) << replay;
    } else {
      for (const auto& [name, value] : session.options) EXPECT_EQ(board.SetOption(name, value), 0) << name;
    }
    {
      DriverLibrary driver(folder);
      EXPECT_TRUE(driver.loaded());
      if (driver.loaded()) {
        SessionHost host;
        host.driver = &*driver.operator->();
        const std::string logPath = folder / VQ_LOG_FILE_NAME;
        // The log shows the driver has the frame; the board's count of signals whose callback
        // has returned shows its sequence has ended (both change under its lock). A replay
        // answers from the trace whatever the time.
        const bool live = peer != Peer::kReplay;
        host.waitForFrames = [logPath, live, &board](int count) {
          const DWORD start = GetTickCount();
          while (CountEvents(logPath) < count || (live && board.Counter("FramesSignalled") < count)) {
            if (GetTickCount() - start > 10000) return false;
            Sleep(2);
          }
          return true;
        };
        session.host(host);
        result.lastError = driver->DeviceError();
        if (driver->DeviceReady() == 1) driver->CloseDriver();
        result.frames = host.frames;
      }
    }
    for (const std::string& line : board.Journal()) result.journal.push_back(MaskJournalLine(line));
    result.violations = board.Violations();
  }
  for (const std::string& message : LogMessages(folder / VQ_LOG_FILE_NAME)) result.log.push_back(MaskLogLine(message));
  if (tracer != nullptr) {
    FreeLibrary(tracer);
    if (!session.tracerStays) {
      EXPECT_TRUE(WaitUntilUnloaded(tracerPath, 10000)) << "the tracer stayed loaded after the driver's close";
    }
    int n = 0;
    for (const std::string& trace : TraceFiles(folder.path())) {
      const std::string copy = keep + session.name + "-" + std::to_string(++n) + ".txt";
      EXPECT_TRUE(CopyFileA(trace.c_str(), copy.c_str(), FALSE)) << trace;
      result.traces.push_back(copy);
    }
  }
  return result;
}

namespace {

void Snapshots(SessionHost& host, int count) {
  for (int i = 0; i < count; ++i) {
    host.driver->Snapshot();
    host.ReadFrame();
  }
}

const std::vector<Session> kSessions = {
    {"open-close", "Rgb24_640x480.cam", {},
     [](SessionHost& host) {
       ASSERT_EQ(host.driver->OpenDriver(), 0);
       char name[32] = {};
       host.driver->GetDeviceName(name, sizeof name - 1);
       host.driver->CloseDriver();
     }},
    {"snapshots", "Rgb24_640x480.cam", {{"FrameDelayMs", 40}},
     [](SessionHost& host) {
       ASSERT_EQ(host.driver->OpenDriver(), 0);
       Snapshots(host, 3);
       host.driver->CloseDriver();
     }},
    {"async", "Mono16_640x480.cam", {{"FrameDelayMs", 40}},
     [](SessionHost& host) {
       ASSERT_EQ(host.driver->OpenDriver(), 0);
       host.driver->ASyncCapture();
       ASSERT_TRUE(host.waitForFrames(1));
       host.driver->ASyncStatus();
       host.driver->ASyncStatus();
       host.ReadFrame();
       host.driver->ASyncCapture();
       ASSERT_TRUE(host.waitForFrames(2));
       host.driver->ASyncAbort();
       host.driver->ASyncStatus();
       host.ReadFrame();
       host.driver->CloseDriver();
     }},
    {"restart", "Mono8_640x480.cam", {{"FrameDelayMs", 40}},
     [](SessionHost& host) {
       ASSERT_EQ(host.driver->OpenDriver(), 0);
       Snapshots(host, 1);
       const DialogRun run = RunConfigDialog(host.driver->ShowConfigForm, nullptr, [](HWND dialog) { Click(dialog, IDOK); });
       EXPECT_TRUE(run.appeared);
       EXPECT_EQ(run.result, 1);
       Snapshots(host, 1);
       host.driver->CloseDriver();
     }},
    {"failed-create", "Rgb32_640x480.cam", {{"FrameDelayMs", 40}, {"FailCreateNm", 1}},
     [](SessionHost& host) {
       ASSERT_EQ(host.driver->OpenDriver(), 0);
       Snapshots(host, 1);
       host.driver->CloseDriver();
     }},
    // The board misbehaving: signals with other codes around each frame, a grab whose state
    // write fails once, frames that never come.
    {"extra-signals", "Rgb24_640x480.cam", {{"FrameDelayMs", 40}, {"ExtraSignals", 1}},
     [](SessionHost& host) {
       ASSERT_EQ(host.driver->OpenDriver(), 0);
       Snapshots(host, 2);
       host.driver->CloseDriver();
     }},
    {"grab-state-fails", "Mono8_640x480.cam", {{"FrameDelayMs", 40}, {"FailGrabState", 1}},
     [](SessionHost& host) {
       ASSERT_EQ(host.driver->OpenDriver(), 0);
       Snapshots(host, 2);
       host.driver->CloseDriver();
     }},
    {"no-frames", "Mono8_640x480.cam", {{"SuppressFrames", 1}},
     [](SessionHost& host) {
       ASSERT_EQ(host.driver->OpenDriver(), 0);
       host.driver->Snapshot();
       host.driver->Snapshot();
       host.driver->CloseDriver();
     }},
    {"failed-twice", "Rgb24_640x480.cam", {{"FailCreateNm", 2}},
     [](SessionHost& host) {
       EXPECT_EQ(host.driver->OpenDriver(), 1);
       EXPECT_EQ(host.driver->DeviceError(), 1);
     },
     true},
};

}  // namespace

const std::vector<Session>& Sessions() { return kSessions; }

const Session* FindSession(const std::string& name) {
  for (const Session& session : kSessions) {
    if (name == session.name) return &session;
  }
  return nullptr;
}
