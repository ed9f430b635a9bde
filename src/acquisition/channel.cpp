// The channel's open, close and restart sequences, the frame callback, OpenDriver and
// CloseDriver.
#include "acquisition/channel.h"

#include <windows.h>

#include "acquisition/acquisition_state.h"
#include "acquisition/frame_geometry.h"
#include "acquisition/vendor_call.h"
#include "acquisition/vendor_params.h"
#include "acquisition/parallel_copy.h"
#include "config/settings.h"
#include "driver/driver_lock.h"
#include "driver/driver_state.h"
#include "driver/loader_lock.h"
#include "driver/process_exit.h"
#include "driver/text_copy.h"
#include "log/log.h"
#include "vorquill.h"

namespace {

void ReleaseFrameBuffers() {
  for (uint8_t*& buffer : g_acq.frameBuffers) {
    if (buffer != nullptr) VirtualFree(buffer, 0, MEM_RELEASE);
    buffer = nullptr;
  }
  g_acq.frameSize = 0;
}

// Allocates the three frame buffers for the geometry just read; false when that geometry
// cannot describe a frame or the memory cannot be had. Nothing of size 0 or address 0 ever
// reaches a buffer object.
bool AllocateFrameBuffers() {
  ReleaseFrameBuffers();
  const int32_t size = FrameSizeBytes(g_acq.frameWidth, g_acq.frameHeight, g_acq.bytesPerPixel);
  if (size == 0) return false;
  for (uint8_t*& buffer : g_acq.frameBuffers) {
    buffer = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, static_cast<SIZE_T>(size), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (buffer == nullptr) {
      ReleaseFrameBuffers();
      return false;
    }
  }
  g_acq.frameSize = size;
  return true;
}

}  // namespace

bool OpenChannel() {
  const VendorApi& api = g_acq.api;
  const char* missing = nullptr;
  if (!VendorLibraryBound(&missing)) {
    // Nothing is called through a library or an entry that is not there.
    LogMessage("Missing %s", missing);
    return false;
  }

  LogMessage("MCOpen %i", McCall(api.McOpenDriver, nullptr));
  LogMessage("McGetParamStr %i",
             McCall(api.McGetParamStr, mc::kBoardObject, mc::kBoardName, g_acq.deviceName, 16));
  const McStatus created = McCall(api.McCreateNm, mc::kChannelName, &g_acq.channel);
  LogMessage("McCreateNm %i", created);
  LogMessage("McSetParamStr %i  %s",
             McCall(api.McSetParamStr, g_acq.channel, mc::kCameraFile, g_cameraFile), g_cameraFile);
  LogMessage("McSetParamInt_Ext %i",
             McCall(api.McSetParamInt, g_acq.channel, mc::kSetup, 0));
  McCall(api.McGetParamInt, g_acq.channel, mc::kFrameWidth, &g_acq.frameWidth);
  McCall(api.McGetParamInt, g_acq.channel, mc::kFrameHeight, &g_acq.frameHeight);
  McCall(api.McGetParamInt, g_acq.channel, mc::kBytesPerPixel, &g_acq.bytesPerPixel);

  // Without buffers the sequence goes on, so the log and the retry read as for any failed
  // open, but no buffer object is made. A channel that does not exist has no geometry to
  // report: only a real channel's refusal gets a line of its own.
  const bool buffered = AllocateFrameBuffers();
  if (!buffered && created == 0) {
    LogMessage("Frame Buffers Refused  %i  %i  %i", g_acq.frameWidth, g_acq.frameHeight,
               g_acq.bytesPerPixel);
  }

  LogMessage("McRegisterCallback_Ext %i",
             McCall(api.McRegisterCallback, g_acq.channel, OnFrameSignal, nullptr));
  LogMessage("McSetParamInt_Ext %i",
             McCall(api.McSetParamInt, g_acq.channel, mc::kSignalEnable, mc::kSignalEnableValue));

  for (int i = 0; buffered && i < kFrameBufferCount; ++i) {
    McHandle& object = g_acq.bufferObjects[i];
    const auto address = reinterpret_cast<uintptr_t>(g_acq.frameBuffers[i]);
    McCall(api.McCreate, mc::kBufferModel, &object);
    McCall(api.McSetParamInt, object, mc::kBufferSize, g_acq.frameSize);
    McCall(api.McSetParamInt, object, mc::kBufferWidth, g_acq.frameWidth);
    McCall(api.McSetParamInst, object, mc::kBufferAddress, address);
    McCall(api.McSetParamInt, object, mc::kBufferUser, static_cast<int32_t>(address));
    McCall(api.McSetParamInst, g_acq.channel, mc::kAttachBuffer + i, uintptr_t{object});
  }

  McCall(api.McSetParamInt, g_acq.channel, mc::kAcquisitionMode, mc::kAcquisitionStart);
  McCall(api.McSetParamInt, g_acq.channel, mc::kChannelState, mc::kStateIdle);
  McCall(api.McStartAcq);

  LogLine("Open Driver");
  return created == 0 && buffered;
}

namespace {

// What a close gives back of the channel: the vendor's objects and the frame buffers. The
// library stays loaded.
void ReleaseChannel() {
  const VendorApi& api = g_acq.api;
  LogLine("Close Driver");

  // A library that is missing an entry was never called at open, and is not called now.
  if (VendorLibraryBound()) {
    // Acquisition stops first: once McStopAcq returns no callback can run, so the buffer
    // objects and the memory they point at can go.
    McCall(api.McStopAcq);
    for (McHandle object : g_acq.bufferObjects) {
      if (object != 0) McCall(api.McDelete, object);
    }
    if (g_acq.channel != 0) McCall(api.McDelete, g_acq.channel);
    McCall(api.McCloseDriver);
  }
  for (McHandle& object : g_acq.bufferObjects) object = 0;
  g_acq.channel = 0;

  ReleaseFrameBuffers();
  g_acq.currentFrame.store(nullptr);
}

}  // namespace

void CloseChannel() {
  ReleaseChannel();
  SaveSettings();
}

bool RestartChannel() {
  // On the library as it is loaded and the settings in memory, which are not read back over
  // from the file; the close still saves them.
  CloseChannel();
  const bool opened = OpenChannel();
  if (!opened) {
    CloseChannel();
    g_driver.lastError = VQ_ERROR_OPEN_FAILED;  // after the release, as for a failed OpenDriver
  }
  return opened;
}

void __stdcall OnFrameSignal(McSignalInfo* info) {
  if (info == nullptr || info->signal != mc::kSignalFrameDone) return;
  // The buffer object hands back the address stored in it at open. The status of this read
  // belongs to the callback thread and is not recorded.
  int32_t address = 0;
  g_acq.api.McGetParamInt(info->signalInfo, mc::kBufferUser, &address);
  uint8_t* const frame = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
  // Counted per buffer for ReadFrame, which compares the count of the buffer it copies before
  // and after the copy.
  if (std::atomic<uint32_t>* count = FillCountOf(frame)) count->fetch_add(1);
  g_acq.currentFrame.store(frame);
  LogMessage("Event %i  %i", address, info->signal);
  g_acq.waiting.store(0);
}

namespace {

// While the driver is open it holds a reference to its own DLL: a host that unloads it without
// CloseDriver leaves it in memory, the board's callback still has code to run in, and a later
// LoadLibrary of the same file finds it open. Nothing is done under the loader lock for it.
void HoldOwnModule() {
  if (g_driver.openReference != nullptr) return;  // kept for copy workers left asleep
  HMODULE self = nullptr;
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCSTR>(&HoldOwnModule), &self)) {
    g_driver.openReference = self;
  }
}

// The settings path from this DLL's own file, the vendor library and the settings, then the
// channel on them.
bool BindAndOpenChannel() {
  BuildSettingsPaths(g_driver.module);
  BindVendorLibrary();
  LoadSettings();
  return OpenChannel();
}

// The channel closed, the library unloaded so that the next bind loads it again, and the
// settings saved.
void CloseChannelAndUnbind() {
  ReleaseChannel();
  UnbindVendorLibrary();
  SaveSettings();
}

int32_t OpenDriverLocked() {
  if (g_driver.open != 0) return g_driver.open;
  StartLog();
  bool opened = BindAndOpenChannel();
  g_driver.lastError = opened ? VQ_ERROR_NONE : VQ_ERROR_OPEN_FAILED;
  if (!opened) {
    // One full close and reopen: the library unloaded and loaded again, the settings saved and
    // read again in between.
    CloseChannelAndUnbind();
    opened = BindAndOpenChannel();
    g_driver.lastError = opened ? VQ_ERROR_NONE : VQ_ERROR_OPEN_FAILED;
  }
  if (!opened) {
    // Two failures: everything both attempts acquired is given back, so the next open starts
    // clean. Set after the release: the library's threads that end in it started in this
    // process and cleared the last error on their way in.
    CloseChannelAndUnbind();
    g_driver.lastError = VQ_ERROR_OPEN_FAILED;
    g_driver.open = 0;
    return 1;
  }
  HoldOwnModule();
  // Ended by CloseDriver, before the reference above goes: their code is this DLL's. Under the
  // loader lock no thread can start until this call has returned, so none is started there and
  // the reads of this open are made on the calling thread alone.
  if (!ThisThreadHoldsTheLoaderLock()) StartCopyWorkers(CopyWorkersForThisProcess());
  g_driver.open = 1;
  return 0;
}

// A close while the process ends. ExitProcess has ended every other thread wherever it was,
// perhaps holding the driver lock, the log's or the board's, or inside a copy: nothing may
// wait, so no lock is taken, the board is not called and nothing is freed (the system takes it
// all back). The settings are saved as at any close, and the log gets its last two lines.
int32_t CloseDriverAtExit() {
  if (g_driver.open == 1) {
    LogLineAtExit("Close Driver");
    SaveSettings();
    g_driver.lastError = VQ_ERROR_NONE;
  }
  g_driver.open = 0;
  CloseLogAtExit();
  return 0;
}

}  // namespace

extern "C" int32_t VQ_CALL OpenDriver(void) {
  const DriverCall call;
  if (!call.held()) {
    // Another thread's open or close held the driver while this one held the loader lock.
    g_driver.lastError = VQ_ERROR_OPEN_FAILED;
    return 1;
  }
  // Asked here once, so that a close at the exit only reads the answer back.
  ProcessIsExiting();
  return OpenDriverLocked();
}

extern "C" int32_t VQ_CALL CloseDriver(void) {
  if (ProcessIsExiting()) return CloseDriverAtExit();
  HMODULE reference = nullptr;
  {
    const DriverCall call;
    if (!call.held()) return 0;  // under the loader lock, not served in time: nothing done
    if (g_driver.open == 1) {
      CloseChannelAndUnbind();
      // A copy worker ends only through the loader lock: under it (a host DLL's detach) the
      // workers are left asleep, and this DLL loaded under them, for the next open or the end of
      // the process.
      if (!ThisThreadHoldsTheLoaderLock()) StopCopyWorkers();
      g_driver.lastError = VQ_ERROR_NONE;
    }
    g_driver.open = 0;
    CloseLog();
    if (CopyWorkersRunning() == 0) {
      reference = g_driver.openReference;
      g_driver.openReference = nullptr;
    }
  }
  // Last, with nothing of this DLL left to run but the return: the host still holds its own
  // reference whenever it may call this export.
  if (reference != nullptr) FreeLibrary(reference);
  return 0;
}

extern "C" char* VQ_CALL GetDeviceName(char* buffer, int32_t length) {
  const DriverCall call;
  if (!call.held()) return buffer;
  LogLine(g_acq.deviceName);
  return CopyTextFixed(buffer, length, g_acq.deviceName);
}
