#include "frame_thread.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

#include "board_state.h"
#include "journal.h"
#include "picture_source.h"
#include "test_pattern.h"

namespace {

// The last stretch before a frame is due, yielded through rather than slept.
constexpr int64_t kSpinUs = 2000;

// Gives up the lock while asleep and holds it again on return. Timeouts and wake-ups look alike to
// the caller, so it must test its condition again.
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

// Takes attached slots in turn. If there were 4 slots with only 0 and 2 attached, nextSlot 1 would
// give slot 2 and become 3, and the next call would wrap round to slot 0. With nothing attached it
// returns 0 and nextSlot stays put.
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
void Signal(McCallback callback, McSignalInfo info, AddressRead read = AddressRead::Plain) {
  JournalAdd("Signal(" + std::to_string(info.context) + ", " + HandleName(info.instance) + ", " +
             std::to_string(info.signal) + ", " + HandleName(info.signalInfo) + ")");
  ++g_board.callbacksRunning;
  if (info.signal == kMcSignalFrameDone) {
    g_board.lastSignalUs = NowUs();
    g_board.lastSignal = info;
    g_board.lastCallback = callback;
  }
  g_board.signalledBuffer = info.signalInfo;
  g_board.addressRead = read;
  g_board.lock.unlock();
  callback(&info);
  g_board.lock.lock();
  g_board.signalledBuffer = 0;
  g_board.addressRead = AddressRead::Plain;
  --g_board.callbacksRunning;
}

// A handle of the buffer kind that this board never hands out.
constexpr uint32_t kForeignBuffer = kBufferHandleBase | kHandleSequenceMask;

// Takes one from a countdown option; true when it was above 0.
bool Take(int32_t& countdown) {
  if (countdown <= 0) return false;
  --countdown;
  return true;
}

// The frame's signal 2, misbehaving as the options ask, with what surrounds it.
void SignalFrame(McCallback callback, const McSignalInfo& info) {
  BoardOptions& o = g_board.options;
  const bool extra = o.extraSignals != 0;
  if (o.strangeSignals != 0) {
    // Codes no driver is told of, with whatever lies in the record's fourth field.
    const McSignalInfo strange[] = {{info.context, info.instance, 0, 0, 0},
                                    {info.context, info.instance, 4, 0xDEADBEEF, 0},
                                    {info.context, info.instance, -1, info.signalInfo, 0},
                                    {info.context, info.instance, 0x7FFFFFFF, 0x12345678, 0}};
    for (const McSignalInfo& s : strange) Signal(callback, s);
  }
  if (extra) Signal(callback, {info.context, info.instance, kMcSignalFrameStart, info.signalInfo, 0});
  McSignalInfo done = info;
  AddressRead read = AddressRead::Plain;
  if (Take(o.foreignBufferSignals)) {
    done.signalInfo = kForeignBuffer;
  } else if (Take(o.wrongAddressSignals)) {
    read = AddressRead::Wrong;
  } else if (Take(o.failAddressReads)) {
    read = AddressRead::Fails;
  }
  Signal(callback, done, read);
  if (extra) Signal(callback, {info.context, info.instance, kMcSignalFrameEnd, info.signalInfo, 0});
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
  if (!MemoryWritable(buffer->address, frameBytes)) {
    ViolationAdd("frame for " + HandleName(bufferHandle) + " into memory at " + JournalAddress(buffer->address) +
                 " that is no longer committed");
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
  if (g_board.options.signalDelayMs > 0) {
    // The grab is over before its frame is signalled: the state reads 1 meanwhile.
    endSequence();
    const DWORD delayMs = static_cast<DWORD>(g_board.options.signalDelayMs);
    g_board.lock.unlock();
    Sleep(delayMs);
    g_board.lock.lock();
    now = FindChannel(handle);
    if (g_board.stopRequested || now == nullptr || FindBuffer(bufferHandle) == nullptr) {
      ++g_board.framesAborted;
      return;
    }
  }
  ++g_board.frameNumber;
  ++g_board.framesDelivered;
  if (pictures && now->pictures == pictures) ++now->picturesShown;
  const McCallback callback = now->callback;
  McSignalInfo info{now->context, handle, kMcSignalFrameDone, bufferHandle, 0};
  if (callback != nullptr) SignalFrame(callback, info);
  ++g_board.framesSignalled;
  endSequence();
}

// Time between two writes after a failed stop.
constexpr int64_t kTransferPeriodUs = 2000;

// One write after a failed stop into the next buffer that was attached, at the address it was
// given, whatever became of its object or its memory since; then its signal, while its channel
// and object live. Memory that is no longer committed is not written: it is a violation.
void TransferAfterFailedStop() {
  Transfer& t = g_board.transfers[g_board.nextTransfer++ % g_board.transfers.size()];
  g_board.nextTransferUs = NowUs() + kTransferPeriodUs;
  ++g_board.transfersAfterFailedStop;
  const Transfer target = t;
  bool written = false;
  if (MemoryWritable(target.address, target.size)) {
    // Written as a device would, through the process's memory rather than a plain store, so
    // that memory freed between the check and the write fails the write, not the process.
    std::vector<uint8_t> bytes(static_cast<size_t>(target.size), 0xA5);
    SIZE_T done = 0;
    g_board.lock.unlock();
    written = WriteProcessMemory(GetCurrentProcess(), reinterpret_cast<void*>(static_cast<uintptr_t>(target.address)),
                                 bytes.data(), bytes.size(), &done) != FALSE && done == bytes.size();
    g_board.lock.lock();
  }
  if (!written) {
    for (Transfer& same : g_board.transfers) {
      if (same.buffer != target.buffer || same.reported) continue;
      same.reported = true;
      ViolationAdd("transfer after a failed stop for " + HandleName(target.buffer) + " into memory at " +
                   JournalAddress(target.address) + " that is no longer committed");
    }
    return;
  }
  const Channel* channel = FindChannel(target.channel);
  if (channel == nullptr || channel->callback == nullptr || FindBuffer(target.buffer) == nullptr) return;
  Signal(channel->callback, {channel->context, target.channel, kMcSignalFrameDone, target.buffer, 0});
}

DWORD WINAPI FrameThread(void* module) {
  {
    std::lock_guard hold(g_board.lock);
    while (!g_board.stopRequested) {
      if (Pulled()) {
        // No frame and no transfer: the sequence waits for an answer that does not come.
        Wait(5);
        continue;
      }
      int64_t due;
      const uint32_t channel = NextChannel(&due);
      if (!g_board.transfers.empty()) {
        const int64_t now = NowUs();
        if (now >= g_board.transfersUntilUs) {
          g_board.transfers.clear();
          WakeAllConditionVariable(&g_board.wake);
          continue;
        }
        if (now >= g_board.nextTransferUs) {
          TransferAfterFailedStop();
          continue;
        }
        due = std::min({due, g_board.nextTransferUs, g_board.transfersUntilUs});
      } else if (channel == 0) {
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
      if (channel != 0) DeliverFrame(channel);
    }
    g_board.threadLeft = true;
    WakeAllConditionVariable(&g_board.wake);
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
  g_board.threadLeft = false;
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
  if (g_board.options.stopWithoutJoin != 0) {
    // Out of its loop it only gives back its reference to the board and ends, which it may do
    // after this call has returned (a stop under the loader lock: only after that is let go).
    while (!g_board.threadLeft) Wait(INFINITE);
  } else {
    g_board.lock.unlock();
    WaitForSingleObject(thread, INFINITE);
    g_board.lock.lock();
  }
  CloseHandle(thread);
  g_board.thread = nullptr;
  g_board.threadId = 0;
  g_board.joining = false;
  g_board.stopRequested = false;
  WakeAllConditionVariable(&g_board.wake);
}

// Also true inside a callback, because Signal runs callbacks on this thread.
bool OnFrameThread() { return g_board.thread != nullptr && GetCurrentThreadId() == g_board.threadId; }

void KeepTransferring() {
  if (g_board.options.transferAfterFailedStopMs <= 0 || g_board.thread == nullptr) return;
  g_board.transfers.clear();
  for (const auto& [handle, channel] : g_board.channels) {
    for (uint32_t attached : channel.attached) {
      const Buffer* buffer = FindBuffer(attached);
      if (buffer == nullptr || buffer->address == 0 || buffer->size <= 0) continue;
      g_board.transfers.push_back({attached, handle, buffer->address, buffer->size, false});
    }
  }
  g_board.nextTransfer = 0;
  g_board.nextTransferUs = NowUs();
  g_board.transfersUntilUs = NowUs() + int64_t{g_board.options.transferAfterFailedStopMs} * 1000;
  WakeAllConditionVariable(&g_board.wake);
}

namespace {

struct LateSignal {
  HMODULE module;
  DWORD delayMs;
};

// Sleeps, then delivers the last frame's signal once more, as a library whose queue of
// signals outlives its stop would; it holds its own reference to the board meanwhile.
DWORD WINAPI LateSignalThread(void* parameter) {
  LateSignal late = *static_cast<LateSignal*>(parameter);
  delete static_cast<LateSignal*>(parameter);
  Sleep(late.delayMs);
  {
    std::lock_guard hold(g_board.lock);
    const McCallback callback = g_board.lastCallback;
    if (callback != nullptr) {
      Signal(callback, g_board.lastSignal);
      ++g_board.lateSignals;
    }
    --g_board.lateSignalsPending;
    WakeAllConditionVariable(&g_board.wake);
  }
  FreeLibraryAndExitThread(late.module, 0);
}

}  // namespace

void PromiseLateSignal() {
  if (g_board.options.signalAfterStopMs < 0 || g_board.lastCallback == nullptr) return;
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&LateSignalThread),
                          &module)) {
    return;
  }
  auto* late = new LateSignal{module, static_cast<DWORD>(g_board.options.signalAfterStopMs)};
  HANDLE thread = CreateThread(nullptr, 0, LateSignalThread, late, 0, nullptr);
  if (thread == nullptr) {
    delete late;
    FreeLibrary(module);
    return;
  }
  CloseHandle(thread);
  ++g_board.lateSignalsPending;
}

void WaitForLateSignals() {
  while (g_board.lateSignalsPending > 0) Wait(INFINITE);
}
