// Grab control: snapshot with a bounded wait, asynchronous grab, status and abort.
#include <windows.h>

#include "acquisition/acquisition_state.h"
#include "acquisition/grab_timing.h"
#include "acquisition/vendor_call.h"
#include "acquisition/vendor_params.h"
#include "driver/driver_lock.h"
#include "driver/driver_state.h"
#include "log/log.h"
#include "vorquill.h"

namespace {

// Grabs one frame and polls for the callback for up to 300 ms of tick count; false when no
// frame came in that time.
bool GrabFrame() {
  const VendorApi& api = g_acq.api;
  LogLine("Grab Frame");
  LogMessage("McSetParamInt_Ext %i", McCall(api.McSetParamInt, g_acq.channel, mc::kGrabCount, 1));
  g_acq.waiting.store(1);
  const McStatus started =
      McCall(api.McSetParamInt, g_acq.channel, mc::kChannelState, mc::kStateGrabbing);
  LogMessage("McSetParamInt_Ext %i", started);
  if (started != 0) {
    LogMessage("McSetParamInt_Ext Channel State 2 %i",
               McCall(api.McSetParamInt, g_acq.channel, mc::kChannelState, mc::kStateGrabbing));
  }

  const uint32_t start = GetTickCount();
  int32_t waiting;
  for (;;) {
    Sleep(0);
    const uint32_t now = GetTickCount();
    waiting = g_acq.waiting.load();
    if (SnapshotWaitOver(start, now)) break;
    if (waiting != 1) return true;
  }
  if (waiting != 1) return true;
  LogLine("Time Out");
  return false;
}

void StartAsyncGrab() {
  const VendorApi& api = g_acq.api;
  LogLine("Async Grab");
  McCall(api.McSetParamInt, g_acq.channel, mc::kGrabCount, 1);
  McCall(api.McSetParamInt, g_acq.channel, mc::kChannelState, mc::kStateGrabbing);
}

void StopAsyncGrab() {
  const VendorApi& api = g_acq.api;
  LogLine("Stop Async");
  McCall(api.McSetParamInt, g_acq.channel, mc::kChannelState, mc::kStateIdle);
  McCall(api.McSetParamInt, g_acq.channel, mc::kAcquisitionMode, mc::kAcquisitionAbort);
}

int32_t QueryGrabStatus() {
  int32_t state = 0;
  McCall(g_acq.api.McGetParamInt, g_acq.channel, mc::kChannelState, &state);
  if (state != g_acq.lastReportedState) LogMessage("Async Status %i", state);
  g_acq.lastReportedState = state;
  return state == mc::kStateGrabbing ? VQ_ASYNC_GRABBING : 0;
}

}  // namespace

// Each holds the driver lock for its whole run; a snapshot's wait for its frame included, so a
// CloseDriver from another thread returns after that snapshot, within its 300 ms.
extern "C" void VQ_CALL Snapshot(void) {
  const DriverCall call;
  if (!call.held() || !DriverIsOpen()) return;
  g_driver.lastError = GrabFrame() ? VQ_ERROR_NONE : VQ_ERROR_SNAPSHOT_TIMEOUT;
}

extern "C" void VQ_CALL ASyncCapture(void) {
  const DriverCall call;
  if (!call.held() || !DriverIsOpen()) return;
  StartAsyncGrab();
  g_driver.lastError = VQ_ERROR_NONE;
}

extern "C" void VQ_CALL ASyncAbort(void) {
  const DriverCall call;
  if (!call.held() || !DriverIsOpen()) return;
  StopAsyncGrab();
  g_driver.lastError = VQ_ERROR_NONE;
}

extern "C" int32_t VQ_CALL ASyncStatus(void) {
  const DriverCall call;
  return call.held() && DriverIsOpen() ? QueryGrabStatus() : 0;
}
