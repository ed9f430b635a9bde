// Which exports wait for the driver lock is written once, for hosts, in vorquill.h's "Threads":
// each export named there takes the lock, and every other one a test can call here does not.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "driver/driver_lock.h"
#include "driver/driver_state.h"
#include "temp_folder.h"
#include "vorquill.h"

namespace {

// The exports the header's sentence "<names> take one lock for their whole run" names.
std::set<std::string> ExportsTheHeaderSaysTakeTheLock() {
  std::ifstream in(VQ_PUBLIC_HEADER, std::ios::binary);
  std::string header((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t threads = header.find(" * Threads");
  const size_t verb = header.find(" take one lock for their whole run", threads);
  const size_t start = header.rfind(". ", verb);
  if (threads == std::string::npos || verb == std::string::npos || start == std::string::npos ||
      start < threads) {
    return {};
  }
  // Words of the sentence, less the comment's line starts, the commas and the "and".
  std::istringstream words(header.substr(start + 2, verb - start - 2));
  std::set<std::string> exports;
  for (std::string word; words >> word;) {
    if (!word.empty() && word.back() == ',') word.pop_back();
    if (word != "*" && word != "and") exports.insert(word);
  }
  return exports;
}

struct ExportCall {
  const char* name;
  void (*call)();
};

char g_text[64];
int32_t g_number;
uint8_t g_pixels[16];

// Every export but DllMain and ShowConfigForm, whose modal dialog cannot be shown here. On a
// closed driver each returns without a vendor call; OpenDriver finds the driver open.
const ExportCall kExports[] = {
    {"OpenDriver", [] { OpenDriver(); }},
    {"CloseDriver", [] { CloseDriver(); }},
    {"DeviceReady", [] { DeviceReady(); }},
    {"DeviceError", [] { DeviceError(); }},
    {"GetDriverName", [] { GetDriverName(g_text, sizeof g_text); }},
    {"GetDriverProvider", [] { GetDriverProvider(g_text, sizeof g_text); }},
    {"GetDriverVersion", [] { GetDriverVersion(g_text, sizeof g_text); }},
    {"GetDeviceName", [] { GetDeviceName(g_text, sizeof g_text); }},
    {"GetFrameInfo", [] { GetFrameInfo(&g_number, &g_number, &g_number, &g_number); }},
    {"ReadFrame", [] { ReadFrame(g_pixels); }},
    {"Snapshot", [] { Snapshot(); }},
    {"ASyncCapture", [] { ASyncCapture(); }},
    {"ASyncAbort", [] { ASyncAbort(); }},
    {"ASyncStatus", [] { ASyncStatus(); }},
};

// Calls the export on another thread while this one holds the lock: true when the call drew a
// ticket (and so waited until the lock was given back), false when it returned without one.
bool WaitsForTheLock(const ExportCall& e) {
  std::atomic<bool> returned{false};
  g_driverLock.lock();
  const uint32_t drawn = g_driverLock.TicketsDrawn();
  std::thread caller([&] {
    e.call();
    returned = true;
  });
  // Wide: one of the two happens at once, unless the machine is very busy.
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (g_driverLock.TicketsDrawn() == drawn && !returned && GetTickCount64() < deadline) Sleep(1);
  const bool waited = g_driverLock.TicketsDrawn() != drawn;
  EXPECT_TRUE(waited || returned) << e.name << " neither returned nor waited for the lock";
  EXPECT_FALSE(waited && returned) << e.name << " returned while the lock was held elsewhere";
  g_driverLock.unlock();
  caller.join();
  return waited;
}

TEST(DriverLock, TakenByExactlyTheExportsTheHeaderNames) {
  const std::set<std::string> named = ExportsTheHeaderSaysTakeTheLock();
  ASSERT_FALSE(named.empty()) << "no list of exports found in " << VQ_PUBLIC_HEADER;
  EXPECT_EQ(named.count("ShowConfigForm"), 0u) << "it holds the lock only around parts of its run";

  TempFolder folder;  // the log a call might start goes here
  CurrentDirectory inFolder(folder.path());
  std::set<std::string> waiting;
  for (const ExportCall& e : kExports) {
    const bool openDriver = std::string(e.name) == "OpenDriver";
    if (openDriver) g_driver.open = 1;  // it takes the lock, finds the driver open and returns
    if (WaitsForTheLock(e)) waiting.insert(e.name);
    if (openDriver) g_driver.open = 0;
  }
  EXPECT_EQ(waiting, named);
}

}  // namespace
