// The channel's open and close sequences, the frame callback, OpenDriver and CloseDriver.
#include "acquisition/channel.h"

#include <windows.h>

#include "acquisition/acquisition_state.h"
#include "acquisition/frame_geometry.h"
#include "acquisition/multicam_call.h"
#include "acquisition/multicam_params.h"
#include "config/settings.h"
#include "driver/driver_lock.h"
#include "driver/driver_state.h"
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

int32_t OpenChannel() {
  const MultiCamApi& api = g_acq.api;
  if (g_acq.reload == 1) {
    BuildSettingsPaths(g_driver.module);
    BindMultiCam();
    LoadSettings();
  }
  const char* missing = nullptr;
  if (!MultiCamBound(&missing)) {
    // Nothing is called through a library or an entry that is not there.
    LogMessage("Missing %s", missing);
    return 1;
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
  return created != 0 || !buffered ? 1 : 0;
}

int32_t CloseChannel() {
  const MultiCamApi& api = g_acq.api;
  LogLine("Close Driver");

  // A library that is missing an entry was never called at open, and is not called now.
  if (MultiCamBound()) {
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

  if (g_acq.reload == 1 && g_acq.library != nullptr) UnbindMultiCam();
  SaveSettings();
  return 0;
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
  for (int i = 0; i < kFrameBufferCount; ++i) {
    if (g_acq.frameBuffers[i] == frame) g_acq.fillsReported[i].fetch_add(1);
  }
  g_acq.currentFrame.store(frame);
  LogMessage("Event %i  %i", address, info->signal);
  g_acq.waiting.store(0);
}

namespace {

// While the driver is open it holds a reference to its own DLL: a host that unloads it without
// CloseDriver leaves it in memory, the board's callback still has code to run in, and a later
// LoadLibrary of the same file finds it open. Nothing is done under the loader lock for it.
void HoldOwnModule() {
  HMODULE self = nullptr;
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCSTR>(&HoldOwnModule), &self)) {
    g_driver.openReference = self;
  }
}

int32_t OpenDriverLocked() {
  if (g_driver.open != 0) return g_driver.open;
  StartLog();
  int32_t result = OpenChannel();
  g_driver.lastError = result;
  if (result != 0) {
    CloseChannel();
    result = OpenChannel();
    g_driver.lastError = result;
    if (result != 0) {
      // Two failures: give back everything both attempts acquired, so the next open starts
      // clean. The error is set again afterwards: the library's threads that end in this
      // release started in this process and cleared it on their way in.
      CloseChannel();
      g_driver.lastError = result;
      g_driver.open = 0;
      return result;
    }
  }
  HoldOwnModule();
  g_driver.open = 1;
  return 0;
}

}  // namespace

extern "C" int32_t VQ_CALL OpenDriver(void) {
  DriverLock hold;
  return OpenDriverLocked();
}

extern "C" int32_t VQ_CALL CloseDriver(void) {
  HMODULE reference = nullptr;
  {
    DriverLock hold;
    if (g_driver.open == 1) g_driver.lastError = CloseChannel();
    g_driver.open = 0;
    CloseLog();
    reference = g_driver.openReference;
    g_driver.openReference = nullptr;
  }
  // Last, with nothing of this DLL left to run but the return: the host still holds its own
  // reference whenever it may call this export.
  if (reference != nullptr) FreeLibrary(reference);
  return 0;
}

extern "C" char* VQ_CALL GetDeviceName(char* buffer, int32_t length) {
  DriverLock hold;
  LogLine(g_acq.deviceName);
  return CopyTextFixed(buffer, length, g_acq.deviceName);
}
