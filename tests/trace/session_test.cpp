// The tracer in front of the simulated board, driven by the suite's host sessions: the trace
// says what the board's journal says, call for call; the driver logs the same lines and reads
// the same bytes with and without the tracer; and replaying the trace on the board gives the
// driver's log of the traced run again.
#include <gtest/gtest.h>

#include <cstdlib>

#include "temp_folder.h"
#include "trace_support.h"

namespace {

class TracedSession : public ::testing::TestWithParam<size_t> {};

// Copies the trace and the log of a run into the folder VQ_TRACE_FIXTURES names, when it is
// set: that is how the traces under tests/trace/traces were made.
void KeepAsFixture(const std::string& name, const std::string& trace, const std::vector<std::string>& log) {
  const char* folder = std::getenv("VQ_TRACE_FIXTURES");
  if (folder == nullptr || folder[0] == '\0') return;
  const std::string base = std::string(folder) + "\\" + name;
  EXPECT_TRUE(CopyFileA(trace.c_str(), (base + ".txt").c_str(), FALSE));
  std::string text;
  for (const std::string& line : log) text += line + "\n";
  EXPECT_TRUE(WriteWholeFile(base + ".log", text));
}

TEST_P(TracedSession, TraceMatchesTheJournalChangesNothingAndReplays) {
  const Session& session = Sessions()[GetParam()];
  TempFolder keep;
  const SessionResult direct = RunSession(session, Peer::kBoard);
  const SessionResult traced = RunSession(session, Peer::kTracer, "", keep.path());
  ASSERT_EQ(traced.traces.size(), 1u) << "one load of the tracer, one trace";
  const std::vector<TraceRecord> records = ReadTrace(traced.traces[0]);

  // Call for call what the board saw, on each side of the callback.
  const SplitLines fromTrace = SplitTrace(records);
  const SplitLines fromJournal = SplitJournal(traced.journal);
  EXPECT_EQ(fromTrace.host, fromJournal.host);
  EXPECT_EQ(fromTrace.signals, fromJournal.signals);
  EXPECT_FALSE(fromTrace.host.empty());

  // The board saw the same calls with and without the tracer, and the driver did the same.
  const SplitLines untraced = SplitJournal(direct.journal);
  EXPECT_EQ(MaskAddresses(fromJournal.host), MaskAddresses(untraced.host));
  EXPECT_EQ(MaskAddresses(fromJournal.signals), MaskAddresses(untraced.signals));
  EXPECT_EQ(traced.log, direct.log);
  EXPECT_EQ(traced.lastError, direct.lastError);
  ASSERT_EQ(traced.frames.size(), direct.frames.size());
  for (size_t i = 0; i < direct.frames.size(); ++i) {
    EXPECT_FALSE(direct.frames[i].empty()) << "frame " << i;
    EXPECT_TRUE(traced.frames[i] == direct.frames[i]) << "frame " << i << " differs through the tracer";
  }
  EXPECT_TRUE(traced.violations.empty()) << traced.violations.front();
  EXPECT_TRUE(direct.violations.empty()) << direct.violations.front();

  KeepAsFixture(session.name, traced.traces[0], traced.log);
  // A driver that keeps its library after two failed opens keeps the tracer loaded too: its
  // replay runs from the repository's fixture, in a process of its own.
  if (session.tracerStays) return;
  const SessionResult replayed = RunSession(session, Peer::kReplay, traced.traces[0]);
  EXPECT_EQ(replayed.log, traced.log);
  EXPECT_EQ(replayed.lastError, traced.lastError);
  EXPECT_TRUE(replayed.violations.empty()) << replayed.violations.front();
}

std::string SessionName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = Sessions()[info.param].name;
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Hosts, TracedSession, ::testing::Range<size_t>(0, Sessions().size()), SessionName);

}  // namespace
