// vorquill-bench [SECTION...]: runs the named sections, or all of them.
#include <cstdio>
#include <cstring>

#include "acquisition/parallel_copy.h"
#include "bench_cold.h"
#include "bench_sections.h"

namespace {

struct Section {
  const char* name;
  void (*run)();
};

// Each section is a function of its own file.
constexpr Section kSections[] = {
    {"kernels", RunKernelBench},
    {"driver", RunDriverBench},
    {"offsets", RunOffsetBench},
    {"sweep", RunSweepBench},
    {"threads", RunThreadBench},
    {"machine", RunMachineBench},
    {"trace", RunTraceBench},
};

}  // namespace

int main(int argc, char** argv) {
  // As an open driver has them: "auto" figures are the copy ReadFrame makes.
  StartCopyWorkers(CopyWorkersForThisProcess());
  SetMemoryLimitThreads(CopyWorkersRunning() + 1);
  bool ranAny = false;
  for (const Section& section : kSections) {
    bool wanted = argc < 2;
    for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], section.name) == 0;
    if (!wanted) continue;
    section.run();
    std::fflush(stdout);
    ranAny = true;
  }
  if (!ranAny) {
    std::fprintf(stderr, "usage: vorquill-bench [SECTION...]; sections:");
    for (const Section& section : kSections) std::fprintf(stderr, " %s", section.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  StopCopyWorkers();
  return 0;
}
