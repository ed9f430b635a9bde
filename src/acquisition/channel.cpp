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

// A channel whose acquisition would not stop: the board may still write its buffers and call
// back into this DLL, so its buffer objects, its frame buffers, a reference to the vendor
// library and one to this DLL are kept, and McCloseDriver is not called for it. The next open
// tries the stop once more before it opens the vendor driver; once it succeeds everything kept
// is given back.
struct KeptChannel {
  McHandle channel = 0;
  McHandle objects[kFrameBufferCount] = {};
  uint8_t* buffers[kFrameBufferCount] = {};
  int32_t frameSize = 0;
  HMODULE library = nullptr;
  HMODULE self = nullptr;
};
// A fixed table: the DLL keeps no object whose destructor would run at its unload. A channel
// past the last slot is still never freed, only no longer counted.
constexpr int kMaxKeptChannels = 64;
KeptChannel g_kept[kMaxKeptChannels];  // driver lock
int g_keptCount = 0;                   // driver lock

// Whether the board was given any of this open's buffer addresses: only then can it write them.
bool g_boardHasBuffers = false;  // driver lock

// Bytes of frame buffers kept, as a double: exact far past any memory, and printed by every
// runtime's "%.0f".
double KeptBytes() {
  double bytes = 0;
  for (int i = 0; i < g_keptCount; ++i) bytes += static_cast<double>(g_kept[i].frameSize) * kFrameBufferCount;
  return bytes;
}

// A reference of its own to the module that holds `code`, or null.
HMODULE ReferenceTo(const void* code) {
  HMODULE module = nullptr;
  if (code == nullptr || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                             static_cast<LPCSTR>(code), &module)) {
    return nullptr;
  }
  return module;
}

// This open's channel, objects and buffers move to the kept list; the state is cleared as after
// a close, nothing of it being freed.
void KeepChannel() {
  KeptChannel kept;
  kept.channel = g_acq.channel;
  for (int i = 0; i < kFrameBufferCount; ++i) {
    kept.objects[i] = g_acq.bufferObjects[i];
    kept.buffers[i] = g_acq.frameBuffers[i];
    g_acq.frameBuffers[i] = nullptr;
  }
  kept.frameSize = g_acq.frameSize;
  g_acq.frameSize = 0;
  kept.library = ReferenceTo(reinterpret_cast<const void*>(g_acq.api.McStopAcq));
  kept.self = ReferenceTo(reinterpret_cast<const void*>(&OnFrameSignal));
  if (g_keptCount < kMaxKeptChannels) g_kept[g_keptCount++] = kept;
  LogMessage("Channel Kept  %i  %.0f", static_cast<int32_t>(g_keptCount), KeptBytes());
}

// McStopAcq, and once more when it fails; each failure is logged with its status.
McStatus StopAcquisition() {
  McStatus stopped = McCall(g_acq.api.McStopAcq);
  for (int attempt = 0; stopped != 0 && attempt < 2; ++attempt) {
    LogMessage("McStopAcq %i", stopped);
    if (attempt == 0) stopped = McCall(g_acq.api.McStopAcq);
  }
  return stopped;
}

// The kept channels given back once a stop succeeds; before the vendor driver is opened again.
void RecoverKeptChannels() {
  if (g_keptCount == 0) return;
  const VendorApi& api = g_acq.api;
  const McStatus stopped = McCall(api.McStopAcq);
  if (stopped != 0) {
    LogMessage("McStopAcq %i", stopped);
    return;
  }
  for (int i = 0; i < g_keptCount; ++i) {
    const KeptChannel& kept = g_kept[i];
    for (McHandle object : kept.objects) {
      if (object != 0) McCall(api.McDelete, object);
    }
    if (kept.channel != 0) McCall(api.McDelete, kept.channel);
  }
  McCall(api.McCloseDriver);
  LogMessage("Kept Channels Released  %i  %.0f", static_cast<int32_t>(g_keptCount), KeptBytes());
  for (int i = 0; i < g_keptCount; ++i) {
    const KeptChannel& kept = g_kept[i];
    for (uint8_t* buffer : kept.buffers) {
      if (buffer != nullptr) VirtualFree(buffer, 0, MEM_RELEASE);
    }
    // The host holds its own reference to this DLL while it calls into it, and the bind holds
    // one to the library: neither unloads here.
    if (kept.library != nullptr) FreeLibrary(kept.library);
    if (kept.self != nullptr) FreeLibrary(kept.self);
  }
  g_keptCount = 0;
}

// Waits for the callbacks that passed the open check to return, so that what they read is not
// cleared under them: after a successful stop there are none, but a library's late signal, or
// one that goes on after a failed stop, may be just past the check. Bounded: a callback that
// does not return is blocked in its board, and a close does not wait for the board.
constexpr DWORD kCallbackWaitMs = 500;
void WaitForCallbacksToReturn() {
  const DWORD start = GetTickCount();
  while (g_acq.callbacksInside.load() != 0 && GetTickCount() - start < kCallbackWaitMs) Sleep(1);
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

  RecoverKeptChannels();
  g_boardHasBuffers = false;
  g_acq.signalsRefused.store(0);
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
    if (McCall(api.McSetParamInst, object, mc::kBufferAddress, address) == 0) g_boardHasBuffers = true;
    McCall(api.McSetParamInt, object, mc::kBufferUser, static_cast<int32_t>(address));
    McCall(api.McSetParamInst, g_acq.channel, mc::kAttachBuffer + i, uintptr_t{object});
  }

  // From here the callback takes this open's signals.
  g_acq.signalRead.store(api.McGetParamInt);
  g_acq.signalsOpen.store(1);

  McCall(api.McSetParamInt, g_acq.channel, mc::kAcquisitionMode, mc::kAcquisitionStart);
  McCall(api.McSetParamInt, g_acq.channel, mc::kChannelState, mc::kStateIdle);
  McCall(api.McStartAcq);

  LogLine("Open Driver");
  return created == 0 && buffered;
}

namespace {

// What a close gives back of the channel: the vendor's objects and the frame buffers, unless
// its acquisition would not stop (then they are kept). The library stays loaded. `logged`:
// the close writes its "Close Driver" line.
void ReleaseChannel(bool logged = true) {
  const VendorApi& api = g_acq.api;
  if (logged) LogLine("Close Driver");

  // A library that is missing an entry was never called at open, and is not called now.
  bool kept = false;
  if (VendorLibraryBound()) {
    // Acquisition stops first: until McStopAcq returns the library may still signal a frame,
    // and such a signal is taken as any other. Once it returns no callback can run, so the
    // buffer objects and the memory they point at can go. If it will not stop, the board may
    // still write them: nothing it was given is taken from it.
    const McStatus stopped = StopAcquisition();
    // No signal is taken from here on: a late one, or one of a board that would not stop,
    // touches nothing. One on its way in when the window closed is waited for.
    g_acq.signalsOpen.store(0);
    WaitForCallbacksToReturn();
    if (stopped != 0 && g_boardHasBuffers) {
      KeepChannel();
      kept = true;
    } else {
      for (McHandle object : g_acq.bufferObjects) {
        if (object != 0) McCall(api.McDelete, object);
      }
      if (g_acq.channel != 0) McCall(api.McDelete, g_acq.channel);
      McCall(api.McCloseDriver);
    }
  }
  g_acq.signalsOpen.store(0);
  if (const int32_t refused = g_acq.signalsRefused.exchange(0); refused != 0) {
    LogMessage("Signals Refused %i", refused);
  }
  for (McHandle& object : g_acq.bufferObjects) object = 0;
  g_acq.channel = 0;
  g_boardHasBuffers = false;

  if (!kept) ReleaseFrameBuffers();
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
    // One attempt: the driver is then closed as after OpenDriver's second failure, everything
    // given back, so that DeviceReady says so and Snapshot returns at once. The log stays
    // started, as after a failed open.
    ReleaseChannel(false);
    UnbindVendorLibrary();
    // As in CloseDriver: a worker ends only through the loader lock, so under it they sleep on.
    if (!ThisThreadHoldsTheLoaderLock()) StopCopyWorkers();
    LogLine("Restart Failed");
    HoldLineLockOpen(false);
    g_driver.open = 0;
    g_driver.lastError = VQ_ERROR_OPEN_FAILED;  // after the release, as for a failed OpenDriver
    // The host holds its own reference while it runs the dialog: this one is not the last.
    if (HMODULE reference = g_driver.openReference) {
      g_driver.openReference = nullptr;
      FreeLibrary(reference);
    }
  }
  return opened;
}

namespace {

// Why a signal of code 2 was refused; the first refusal of an open gets a line of its own.
void RefuseSignal(int32_t address, int32_t signal, const char* why, int32_t value) {
  LogMessage("Event %i  %i", address, signal);
  if (g_acq.signalsRefused.fetch_add(1) == 0) LogMessage("Signal Refused  %s  %i", why, value);
}

}  // namespace

void __stdcall OnFrameSignal(McSignalInfo* info) {
  if (info == nullptr || info->signal != mc::kSignalFrameDone) return;
  // Counted in before the window is looked at, so that a close that has just shut it sees this
  // callback and waits for it before clearing what it reads.
  g_acq.callbacksInside.fetch_add(1);
  if (g_acq.signalsOpen.load() == 1) {
    int slot = -1;
    for (int i = 0; i < kFrameBufferCount; ++i) {
      if (g_acq.bufferObjects[i] != 0 && g_acq.bufferObjects[i] == info->signalInfo) slot = i;
    }
    if (slot < 0) {
      // Not one of this open's buffer objects: not asked about, as it may be gone.
      RefuseSignal(0, info->signal, "Unknown Buffer Object", static_cast<int32_t>(info->signalInfo));
    } else {
      // The buffer object hands back the address stored in it at open. The status of this
      // read belongs to the callback thread and is not recorded as the library's.
      int32_t address = 0;
      const McStatus read = g_acq.signalRead.load()(info->signalInfo, mc::kBufferUser, &address);
      uint8_t* const frame = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
      if (read != 0) {
        RefuseSignal(0, info->signal, "Address Read Failed", read);
      } else if (frame != g_acq.frameBuffers[slot]) {
        RefuseSignal(address, info->signal, "Address Not Its Buffer", slot);
      } else {
        // Counted per buffer for ReadFrame, which compares the count of the buffer it copies
        // before and after the copy.
        g_acq.fillCounts[slot].fetch_add(1);
        g_acq.currentFrame.store(frame);
        LogMessage("Event %i  %i", address, info->signal);
        g_acq.waiting.store(0);
      }
    }
  }
  g_acq.callbacksInside.fetch_sub(1);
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
  HoldLineLockOpen(true);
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
