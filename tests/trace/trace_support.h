// The tracer in the tests: where it is built, its settings file, its trace files read back, and
// one host session run against the board directly, through the tracer, or on a replay.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver_library.h"

std::string TracerPath();  // the built tracer, build\trace\multicam.dll

// Copies the tracer into `folder` as multicam.dll; writes its settings file beside it with these
// lines under [Trace] (none: no settings file).
bool InstallTracer(const std::string& folder, const std::vector<std::string>& settings);

struct TraceRecord {
  uint64_t micros = 0;
  uint32_t thread = 0;
  bool note = false;
  std::string text;  // the call, the signal, or the note's text after "# "
};

// Every line of a trace; a line that is not "<seconds>.<micros> <thread> <text>" fails the test.
std::vector<TraceRecord> ReadTrace(const std::string& path);
// The calls and signals only, as text.
std::vector<std::string> TraceCalls(const std::vector<TraceRecord>& records);
// The notes only.
std::vector<std::string> TraceNotes(const std::vector<TraceRecord>& records);
// multicam-trace-*.txt in `folder`, in name order, full paths.
std::vector<std::string> TraceFiles(const std::string& folder);

// Addresses that differ from run to run, replaced by "*": the callback's address in a journal
// or trace line, the frame address in the log's "Event" and "Frame Pointer" lines.
std::string MaskJournalLine(const std::string& line);
std::string MaskLogLine(const std::string& line);
// The frame buffers' addresses in journal or trace lines, replaced by "*", to compare two runs.
std::vector<std::string> MaskAddresses(const std::vector<std::string>& lines);

// A trace or journal split into what the host's threads did and what the signals brought (the
// signal lines and the calls made from inside them), each in its order.
struct SplitLines {
  std::vector<std::string> host;
  std::vector<std::string> signals;
};
SplitLines SplitTrace(const std::vector<TraceRecord>& records);
// A journal has no threads: a signal's calls are the reads of a buffer object's 0x80000.
SplitLines SplitJournal(const std::vector<std::string>& journal);

// How a session reaches the vendor interface.
enum class Peer { kBoard, kTracer, kReplay };

// What a host does in one session, and what it may wait for.
struct SessionHost {
  const DriverExports* driver;
  // Waits (at most 10 s) until `count` frames have been signalled and their sequences ended.
  std::function<bool(int count)> waitForFrames;
  std::vector<std::string> frames;  // every ReadFrame's bytes
  void ReadFrame();
};

struct Session {
  const char* name;
  const char* camera;                                   // the driver's camera file setting
  std::vector<std::pair<const char*, int32_t>> options;  // board options before the open
  std::function<void(SessionHost&)> host;
  bool tracerStays = false;  // the driver keeps its library loaded at the end (a failed open)
};

struct SessionResult {
  std::vector<std::string> log;         // masked
  std::vector<std::string> frames;
  std::vector<std::string> journal;     // the board's, masked
  std::vector<std::string> violations;
  std::vector<std::string> traces;      // kTracer: the trace files written, copied out
  int32_t lastError = 0;
};

// Runs the session in a fresh folder with a fresh driver. kReplay plays `replay` (trace files
// joined by "|"); kTracer copies the traces written into `keep` (ending in "\"). Everything is
// unloaded before it returns (the tracer too, unless the session says it stays).
SessionResult RunSession(const Session& session, Peer peer, const std::string& replay = "",
                         const std::string& keep = "");

// The sessions the suite's hosts run: open and close, snapshots, asynchronous grabs, the
// dialog's restart, a failed channel creation, the board misbehaving (extra signals, a failed
// grab state, no frames), two failed creations.
const std::vector<Session>& Sessions();
const Session* FindSession(const std::string& name);
