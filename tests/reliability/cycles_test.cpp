// Open/close cycles, succeeding and failing, and loads and unloads of the driver: the process
// and the board are back where they started afterwards. The test holds neither the board nor
// anything else a host would not: the driver loads and unloads the board at every cycle, and
// the board reports its counters at each unload. VQ_STRESS_CYCLES sets the count (./run
// stress: 10 000).
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "process_usage.h"
#include "reliability_fixture.h"

namespace {

enum class CycleKind { GrabAndRead, ChannelCreationFailsTwice, LibraryMissing };

struct CycleCase {
  const char* name;
  CycleKind kind;
  const char* logging;       // the settings file's "Logging" value
  const char* boardOptions;  // applied at each load of the board
  int boardLoadsPerCycle;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

constexpr int kWarmUpCycles = 5;

class ReliabilityCycles : public ReliabilityTest, public ::testing::WithParamInterface<CycleCase> {
 protected:
  // One cycle of the case's kind; empty or what went wrong.
  std::string Cycle() const {
    const DriverExports& d = *driver_->operator->();
    switch (GetParam().kind) {
      case CycleKind::GrabAndRead:
        return NormalCycle();
      case CycleKind::ChannelCreationFailsTwice:  // once at each of the open's two loads
      case CycleKind::LibraryMissing: {
        const int32_t r = d.OpenDriver();
        if (r != 1 || d.DeviceError() != 1 || d.DeviceReady() != 0) {
          return "OpenDriver returned " + std::to_string(r) + ", last error " + std::to_string(d.DeviceError());
        }
        if (d.CloseDriver() != 0) return "CloseDriver did not return 0";
        return {};
      }
    }
    return "unknown kind";
  }
};

TEST_P(ReliabilityCycles, LeaveNoMemoryHandleThreadOrBoardObjectBehind) {
  const CycleCase& c = GetParam();
  if (c.kind == CycleKind::LibraryMissing) {
    ASSERT_NO_FATAL_FAILURE(Load(false, c.logging));
  } else {
    ASSERT_NO_FATAL_FAILURE(LoadWithBoardBeside(c.logging, c.boardOptions));
  }
  const int cycles = CyclesFromEnvironment(500);

  for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_EQ(Cycle(), "") << "warm-up cycle " << i;
  const ProcessUsage before = MeasureProcessUsage();
  ASSERT_GT(before.privateBytes, 0) << "no private bytes reported";
  ASSERT_GT(before.handles, 0) << "no handle count reported";
  ASSERT_GT(before.threads, 0) << "no thread count reported";

  const auto start = std::chrono::steady_clock::now();
  int failed = 0;
  std::string first;
  for (int i = 0; i < cycles; ++i) {
    const std::string fault = Cycle();
    if (fault.empty()) continue;
    if (failed++ == 0) first = "cycle " + std::to_string(i) + ": " + fault;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const ProcessUsage after = MeasureProcessUsage();

  EXPECT_EQ(failed, 0) << first;
  const std::string change = ExpectNothingLeftBehind(before, after);
  EXPECT_TRUE(BoardReleased());
  EXPECT_EQ(ReadBoardReports(BoardReportPath()).size(),
            static_cast<size_t>(c.boardLoadsPerCycle) * (kWarmUpCycles + cycles))
      << "the board was not loaded and unloaded at every cycle";
  if (c.kind == CycleKind::GrabAndRead && std::string(c.logging) != "0") {
    // The last run's log reads whole, from its "Log Open" to its "Log Close".
    EXPECT_TRUE(LogIsOneWholeRun(LogPath()));
  }

  RecordProperty("cycles", cycles);
  RecordProperty("ms_per_cycle", std::to_string(1000.0 * seconds / cycles));
  RecordProperty("change", change);
  std::printf("%s: %d cycles, %.3f ms each; %s\n", c.name, cycles, 1000.0 * seconds / cycles, change.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReliabilityCycles,
    ::testing::Values(CycleCase{"GrabAndReadLogged", CycleKind::GrabAndRead, "1", "", 1},
                      CycleCase{"GrabAndReadUnlogged", CycleKind::GrabAndRead, "0", "", 1},
                      CycleCase{"ChannelCreationFailsTwice", CycleKind::ChannelCreationFailsTwice, "1",
                                "FailCreateNm=1", 2},
                      CycleCase{"LibraryMissing", CycleKind::LibraryMissing, "1", "", 0}),
    [](const ::testing::TestParamInfo<CycleCase>& info) { return std::string(info.param.name); });

// A host that loads the driver for each use and unloads it again, with or without using it.
struct LoadCycleCase {
  const char* name;
  bool use;  // an open, snapshot, read and close between the load and the unload
  int cycles;
};

void PrintTo(const LoadCycleCase& c, std::ostream* os) { *os << c.name; }

class ReliabilityLoadCycles : public ReliabilityTest, public ::testing::WithParamInterface<LoadCycleCase> {};

TEST_P(ReliabilityLoadCycles, LeaveNothingBehind) {
  const LoadCycleCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LoadWithBoardBeside("1"));
  const int cycles = CyclesFromEnvironment(c.cycles);
  auto cycle = [&] {
    driver_.reset();
    driver_ = std::make_unique<DriverLibrary>(folder_);
    if (!driver_->loaded()) return std::string("load failed");
    return c.use ? NormalCycle() : std::string();
  };
  for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_EQ(cycle(), "") << "warm-up cycle " << i;
  const ProcessUsage before = MeasureProcessUsage();
  int failed = 0;
  std::string first;
  for (int i = 0; i < cycles; ++i) {
    const std::string fault = cycle();
    if (!fault.empty() && failed++ == 0) first = "cycle " + std::to_string(i) + ": " + fault;
  }
  driver_.reset();
  const ProcessUsage after = MeasureProcessUsage();
  EXPECT_EQ(failed, 0) << first;
  const std::string change = ExpectNothingLeftBehind(before, after);
  EXPECT_TRUE(BoardReleased());
  EXPECT_EQ(ReadBoardReports(BoardReportPath()).size(), c.use ? static_cast<size_t>(kWarmUpCycles + cycles) : 0u);
  std::printf("%s: %d cycles; %s\n", c.name, cycles, change.c_str());
}

INSTANTIATE_TEST_SUITE_P(Uses, ReliabilityLoadCycles,
                         ::testing::Values(LoadCycleCase{"LoadUnload", false, 2000},
                                           LoadCycleCase{"LoadUseUnload", true, 500}),
                         [](const ::testing::TestParamInfo<LoadCycleCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
