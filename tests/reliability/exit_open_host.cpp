// A host that exits with the driver open while a thread of its own reads large frames: run by
// ReliabilityCopyWorkers.ProcessExitsWithTheDriverOpen, which expects exit code 7 and nothing
// else (no hang at exit, no crash).
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "vorquill_loader.h"

namespace {

VqDriver g_driver;
std::vector<uint8_t> g_frame;

HANDLE g_reading;  // set once the reader has read a few frames: it is in its loop

DWORD WINAPI KeepReading(void*) {
  for (int reads = 0;; ++reads) {
    if (reads == 3) SetEvent(g_reading);
    g_driver.ReadFrame(g_frame.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || VqLoadDriver(&g_driver, argv[1]) != VQ_LOAD_OK) return 2;
  if (g_driver.OpenDriver() != 0) return 3;
  int32_t width = 0, height = 0, bits = 0, depth = 0;
  g_driver.GetFrameInfo(&width, &height, &bits, &depth);
  g_frame.resize(VQ_FRAME_BUFFER_BYTES(width, height, bits));
  g_driver.Snapshot();
  if (g_driver.ReadFrame(g_frame.data()) <= 0) return 4;
  g_reading = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (g_reading == nullptr || CreateThread(nullptr, 0, KeepReading, nullptr, 0, nullptr) == nullptr) return 5;
  if (WaitForSingleObject(g_reading, 10000) != WAIT_OBJECT_0) return 6;
  ExitProcess(7);  // no CloseDriver, the reader between two reads or in one
}
