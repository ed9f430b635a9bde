#include "frame_thread.h"

#include <climits>
#include <mutex>

#include "board_state.h"
#include "journal.h"
#include "picture_source.h"
#include "test_pattern.h"

namespace {

// The last stretch before a frame is due, yielded through rather than slept.
constexpr int64_t kSpinUs = 2000;

void Wait(DWORD ms) { SleepConditionVariableSRW(&g_board.wake, g_board.lock.native(), ms, 0); }

// The running sequence whose next frame is due first, or 0.
uint32_t NextChannel(int64_t* due) {
  uint32_t found = 0;
  *due = INT64_MAX;
  for (const auto& [handle, channel] : g_board.channels) {
    if (channel.state != kMcStateGrabbing || channel.remaining == 0 || channel.signalEnable != kMcSignalEnableValue) continue;
    // A frame is filled before it is due and signalled at its time, as a camera's frame is
    // whole when it ends.
    if (channel.dueUs - channel.fillUs < *due) {
      *due = channel.dueUs - channel.fillUs;
      found = handle;
    }
  }
  return found;
}

uint32_t NextBuffer(Channel& channel) {
  for (int32_t i = 0; i < kMcAttachSlots; ++i) {
    const int32_t slot = (channel.nextSlot + i) % kMcAttachSlots;
    if (channel.attached[slot] != 0) {
      channel.nextSlot = (slot + 1) % kMcAttachSlots;
      return channel.attached[slot];
    }
  }
  return 0;
}

// Calls the callback with the lock released, then takes it again.
void Signal(McCallback callback, McSignalInfo info) {
  JournalAdd("Signal(" + std::to_string(info.context) + ", " + HandleName(info.instance) + ", " +
             std::to_string(info.signal) + ", " + HandleName(info.signalInfo) + ")");
  ++g_board.callbacksRunning;
  if (info.signal == kMcSignalFrameDone) g_board.lastSignalUs = NowUs();
  g_board.lock.unlock();
  callback(&info);
  g_board.lock.lock();
  --g_board.callbacksRunning;
}

// One frame of the channel's sequence, due now.
void DeliverFrame(uint32_t handle) {
  Channel& channel = *FindChannel(handle);
  const uint32_t sequence = channel.sequence;
  const int64_t signalAtUs = channel.dueUs;
  channel.dueUs += FramePeriodUs(channel);
  if (channel.remaining > 0) --channel.remaining;
  const bool last = channel.remaining == 0;
  auto endSequence = [&] {
    Channel* c = FindChannel(handle);
    if (last && c != nullptr && c->sequence == sequence) c->state = kMcStateIdle;
  };
  if (g_board.options.suppressFrames != 0) return endSequence();

  const uint32_t bufferHandle = NextBuffer(channel);
  const Buffer* buffer = FindBuffer(bufferHandle);
  if (buffer == nullptr) {
    ++g_board.framesSkipped;
    return endSequence();
  }
  const CameraConfig camera = EffectiveCamera(channel);
  const int64_t frameBytes = int64_t{camera.width} * camera.height * camera.bytesPerPixel;
  if (buffer->address == 0 || buffer->size < frameBytes) {
    ViolationAdd(buffer->address == 0
                     ? "frame for " + HandleName(bufferHandle) + ", which has no address"
                     : "frame of " + std::to_string(frameBytes) + " bytes for " + HandleName(bufferHandle) +
                           " of " + std::to_string(buffer->size) + " bytes");
    ++g_board.framesSkipped;
    return endSequence();
  }

  // Fill outside the lock: the memory is the driver's, and an abort meanwhile drops the frame.
  uint8_t* memory = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(buffer->address));
  const uint32_t frame = g_board.frameNumber;
  const DWORD fillDelayMs = static_cast<DWORD>(g_board.options.fillDelayMs);
  ++g_board.fillsStarted;
  const std::shared_ptr<const PictureFrames> pictures = channel.pictures;  // lives through the fill
  const uint64_t shown = channel.picturesShown;
  const int64_t fillStart = NowUs();
  g_board.lock.unlock();
  if (pictures) {
    FillPictureFrame(*pictures, shown, frame, memory);
  } else {
    FillPattern(memory, frame, camera.width, camera.height, camera.bytesPerPixel);
  }
  const int64_t filledAt = NowUs();
  if (fillDelayMs > 0) Sleep(fillDelayMs);
  // Until the frame's time, yielding: an abort meanwhile still drops it.
  while (NowUs() < signalAtUs) Sleep(0);
  g_board.lock.lock();
  if (Channel* filled = FindChannel(handle)) filled->fillUs = filledAt - fillStart;

  Channel* now = FindChannel(handle);
  if (g_board.stopRequested || now == nullptr || now->sequence != sequence || FindBuffer(bufferHandle) == nullptr) {
    ++g_board.framesAborted;
    return;
  }
  ++g_board.frameNumber;
  ++g_board.framesDelivered;
  if (pictures && now->pictures == pictures) ++now->picturesShown;
  const McCallback callback = now->callback;
  McSignalInfo info{now->context, handle, kMcSignalFrameDone, bufferHandle, 0};
  if (callback != nullptr) {
    const bool extra = g_board.options.extraSignals != 0;
    if (extra) Signal(callback, {info.context, handle, kMcSignalFrameStart, bufferHandle, 0});
    Signal(callback, info);
    if (extra) Signal(callback, {info.context, handle, kMcSignalFrameEnd, bufferHandle, 0});
  }
  ++g_board.framesSignalled;
  endSequence();
}

DWORD WINAPI FrameThread(void* module) {
  {
    std::lock_guard hold(g_board.lock);
    while (!g_board.stopRequested) {
      int64_t due;
      const uint32_t channel = NextChannel(&due);
      if (channel == 0) {
        Wait(INFINITE);
        continue;
      }
      const int64_t now = NowUs();
      if (due > now) {
        // Condition waits count whole milliseconds and wake late by up to a scheduler tick: a
        // grab of one frame would take a period plus that. So the thread sleeps until about
        // two milliseconds before the frame is due and yields its time slice from there on,
        // the lock released, so a frame comes within microseconds of its time.
        if (due - now > kSpinUs) {
          const int64_t ms = (due - now - kSpinUs) / 1000;
          Wait(static_cast<DWORD>(ms < 1 ? 1 : (ms < 1000 ? ms : 1000)));
        } else {
          g_board.lock.unlock();
          Sleep(0);
          g_board.lock.lock();
        }
        continue;
      }
      DeliverFrame(channel);
    }
  }
  // The thread holds its own reference to the board so that an unload while acquisition runs
  // cannot pull the code from under it.
  FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
}

}  // namespace

int32_t StartFrameThread() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&FrameThread), &module)) {
    return kMcOutOfResources;
  }
  g_board.stopRequested = false;
  HANDLE thread = CreateThread(nullptr, 0, FrameThread, module, 0, &g_board.threadId);
  if (thread == nullptr) {
    FreeLibrary(module);
    return kMcOutOfResources;
  }
  g_board.thread = thread;
  return kMcOk;
}

void StopFrameThread() {
  if (g_board.thread == nullptr) return;
  g_board.stopRequested = true;
  WakeAllConditionVariable(&g_board.wake);
  if (g_board.joining) {
    while (g_board.thread != nullptr) Wait(INFINITE);
    return;
  }
  g_board.joining = true;
  HANDLE thread = g_board.thread;
  g_board.lock.unlock();
  WaitForSingleObject(thread, INFINITE);
  g_board.lock.lock();
  CloseHandle(thread);
  g_board.thread = nullptr;
  g_board.threadId = 0;
  g_board.joining = false;
  g_board.stopRequested = false;
  WakeAllConditionVariable(&g_board.wake);
}

bool OnFrameThread() { return g_board.thread != nullptr && GetCurrentThreadId() == g_board.threadId; }
