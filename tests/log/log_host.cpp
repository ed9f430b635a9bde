// A host for the two-process log test: opens the driver, says it is ready, waits for the word
// to go, then grabs and reads GRABS frames and closes. Usage: log_host DLL READY GO GRABS
// (READY and GO name events).
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "vorquill_loader.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  VqDriver vq;
  if (VqLoadDriver(&vq, argv[1]) != VQ_LOAD_OK) return 3;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
  const int grabs = std::atoi(argv[4]);
  int code = 4;
  if (ready != nullptr && go != nullptr && vq.OpenDriver() == 0) {
    int32_t width = 0, height = 0, bits = 0, depth = 0;
    vq.GetFrameInfo(&width, &height, &bits, &depth);
    std::vector<uint8_t> frame(VQ_FRAME_BUFFER_BYTES(width, height, bits));
    SetEvent(ready);
    WaitForSingleObject(go, INFINITE);
    code = 0;
    for (int i = 0; i < grabs; ++i) {
      vq.Snapshot();
      if (vq.ReadFrame(frame.data()) <= 0) code = 5;
    }
    vq.CloseDriver();
  }
  VqUnloadDriver(&vq);
  return code;
}
