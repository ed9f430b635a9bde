// What the tracer adds: the time of a vendor call through the tracer against the same call on
// the simulated board directly, and the time of a signal through the tracer's relay against
// the callback called directly. Both sides in the same rounds, so a noisy spell hits them alike.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_modules.h"
#include "bench_sections.h"
#include "bench_timing.h"
#include "sim_control.h"

namespace {

// Builds a throwaway setup around one simulated channel: a private copy of the tracer in a
// temporary folder, pointed at the board by an INI file. The channel is opened through the tracer
// but also driven on the board directly, so both must share one loaded board library. The relay's
// address comes out of the board's journal, since the tracer hands it only to the board. Once both
// pairs are timed, the libraries are unloaded, the trace is checked for lost lines and the folder
// is emptied.
struct SignalRecord {
  uint32_t context, instance;
  int32_t signal;
  uint32_t signalInfo, spare;
};
using Callback = void(__stdcall*)(SignalRecord*);
using OpenFn = int32_t(__stdcall*)(const void*);
using CloseFn = int32_t(__stdcall*)();
using CreateNmFn = int32_t(__stdcall*)(const char*, uint32_t*);
using DeleteFn = int32_t(__stdcall*)(uint32_t);
using GetIntFn = int32_t(__stdcall*)(uint32_t, int32_t, int32_t*);
using RegisterFn = int32_t(__stdcall*)(uint32_t, Callback, void*);

// Volatile keeps the load and store in every direct call, so the optimiser cannot reduce the
// baseline to nothing. It sums signal numbers rather than calls: the record used below adds 2 each
// time.
volatile uint32_t g_signals = 0;
void __stdcall CountSignal(SignalRecord* info) { g_signals = g_signals + static_cast<uint32_t>(info->signal); }

double Micros(double seconds) { return seconds * 1e6; }

}  // namespace

void RunTraceBench() {
  std::printf("tracer: the time it adds, median of 9 rounds\n");
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps benches running at the same time out of each other's folders.
  const std::string folder = std::string(temp) + "vorquill-trace-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string boardPath = BenchFolder() + "..\\sim\\multicam.dll";
  const std::string tracerPath = folder + "multicam.dll";
  if (!CopyFileA((BenchFolder() + "..\\trace\\multicam.dll").c_str(), tracerPath.c_str(), FALSE)) {
    std::printf("  the tracer is not built\n");
    return;
  }
  // Written before the tracer is loaded, so the setting is there whenever it is read. The full
  // path matters: Windows would look for a bare INI name in its own folder.
  WritePrivateProfileStringA("Trace", "Library", boardPath.c_str(), (folder + "multicam-trace.ini").c_str());
  HMODULE tracer = LoadLibraryA(tracerPath.c_str());
  HMODULE board = LoadLibraryA(boardPath.c_str());
  if (tracer == nullptr || board == nullptr) {
    std::printf("  the tracer or the board did not load\n");
    return;
  }
  FindExport<SimResetFn>(board, "SimReset")();
  FindExport<SimSetOptionFn>(board, "SimSetOption")("JournalLimit", 16);
  // The suffix is the stdcall argument size: three 4-byte arguments make @12.
  const auto boardGet = FindExport<GetIntFn>(board, "_McGetParamInt@12");
  const auto tracedGet = FindExport<GetIntFn>(tracer, "_McGetParamInt@12");
  uint32_t channel = 0;
  FindExport<OpenFn>(tracer, "_McOpenDriver@4")(nullptr);
  FindExport<CreateNmFn>(tracer, "_McCreateNm@8")("VALUE_M", &channel);
  FindExport<RegisterFn>(tracer, "_McRegisterCallback@12")(channel, CountSignal, nullptr);
  // The relay the board was given, read back from its journal.
  char journal[4096] = {};
  FindExport<SimGetTextFn>(board, "SimGetJournal")(journal, sizeof journal);
  const char* registered = strstr(journal, "McRegisterCallback(");
  const char* address = registered != nullptr ? strstr(registered, ", 0x") : nullptr;
  // Skipping two characters drops the comma and space, so ", 0x10002000" is parsed from
  // "0x10002000" up to the first character that is not a hex digit.
  const Callback relay = address != nullptr ? reinterpret_cast<Callback>(strtoul(address + 2, nullptr, 16)) : nullptr;
  FindExport<SimSetOptionFn>(board, "SimSetOption")("JournalLimit", 0);
  if (channel == 0 || relay == nullptr) {
    std::printf("  the channel or the relay is missing\n");
    return;
  }

  int32_t value = 0;
  // The order matters: the report takes index 0 as the baseline and index 1 as the traced side.
  const std::vector<Candidate> calls = {
      {"call on the board", [&] { boardGet(channel, 0x82C000, &value); }},
      {"call through the tracer", [&] { tracedGet(channel, 0x82C000, &value); }},
  };
  const std::vector<double> callSeconds = MedianSecondsPerCall(calls);
  SignalRecord record{0, channel, 2, 0x50000001, 0};
  const std::vector<Candidate> signals = {
      {"callback called directly", [&] { CountSignal(&record); }},
      {"signal through the relay", [&] { relay(&record); }},
  };
  const std::vector<double> signalSeconds = MedianSecondsPerCall(signals);

  std::printf("  %-28s %8.3f us\n", calls[0].label.c_str(), Micros(callSeconds[0]));
  std::printf("  %-28s %8.3f us\n", calls[1].label.c_str(), Micros(callSeconds[1]));
  std::printf("  %-28s %8.3f us\n", signals[0].label.c_str(), Micros(signalSeconds[0]));
  std::printf("  %-28s %8.3f us\n", signals[1].label.c_str(), Micros(signalSeconds[1]));
  // A difference of two measured figures: 0.500 against 0.200 gives 0.300, and noise can push it
  // below zero when the two are close.
  std::printf("trace added per call %.3f us\n", Micros(callSeconds[1] - callSeconds[0]));
  std::printf("trace added per signal %.3f us\n", Micros(signalSeconds[1] - signalSeconds[0]));

  FindExport<DeleteFn>(tracer, "_McDelete@4")(channel);
  FindExport<CloseFn>(tracer, "_McCloseDriver@0")();
  FreeLibrary(board);
  // Has to come before the cleanup, as Windows will not delete a DLL that is still loaded.
  FreeLibrary(tracer);
  // The trace of the run: how much of it was written (a full buffer drops lines, which would
  // make the figure above too good), then it goes with the folder.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string file = folder + found.cFileName;
      // Only trace texts are counted; the INI file and the DLL copy fail this test and are just
      // deleted.
      if (strstr(found.cFileName, "trace") != nullptr && strstr(found.cFileName, ".txt") != nullptr) {
        unsigned long lost = 0, lines = 0;
        if (FILE* in = std::fopen(file.c_str(), "rb")) {
          char line[4096];
          while (std::fgets(line, sizeof line, in) != nullptr) {
            ++lines;
            const char* note = strstr(line, "# ");
            // For "# 12 lines lost" the number starts two characters in, and 12 is added to the
            // total.
            if (note != nullptr && strstr(note, " lines lost") != nullptr) lost += strtoul(note + 2, nullptr, 10);
          }
          std::fclose(in);
        }
        std::printf("  trace lines written %lu, lost to a full buffer %lu\n", lines, lost);
      }
      // The search also returns "." and "..", on which this call simply fails because they are
      // directories.
      DeleteFileA(file.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // Succeeds only on an empty folder, hence after the loop and after the search handle is closed.
  RemoveDirectoryA(folder.c_str());
}
