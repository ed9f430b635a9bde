// The thirteen entries a driver calls. Each takes the board lock for its whole run (the frame
// thread never holds it while a callback runs, so a callback may call any of them) and
// journals itself when it returns.
#include <cstring>
#include <string>

#include "board_interface.h"
#include "board_state.h"
#include "channel_camera.h"
#include "frame_thread.h"
#include "journal.h"
#include "replay.h"

namespace {

// The board is built without exceptions (see cxx_runtime.cpp): the C++ library's own
// failures, out of memory above all, end the process.
template <typename Body>
int32_t RunEntry(Body&& body) {
  // Each body takes the lock inside itself, so the lock is released again by the time the status
  // is passed on to the driver.
  return body();
}

// Gives lines such as "McStartAcq() -> 0". The entries call it last and with the lock still held,
// so lines appear in the order the calls finished.
void Journal(const char* entry, const std::string& args, int32_t status) {
  JournalAdd(std::string(entry) + "(" + args + ") -> " + std::to_string(status));
}

// The separator depends on the text so far, not on the position: {"", "5"} gives "5", while {"5",
// ""} gives "5, ".
std::string Args(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += ", ";
    text += part;
  }
  return text;
}

// The status for a call on `handle` when it names no live object; a deleted one is also a
// violation, unless the call only asks for the channel state.
int32_t Missing(uint32_t handle, const char* entry, bool stateQuery) {
  // A value the board never handed out gets the status alone; a violation needs a handle that was
  // once valid since the last SimReset.
  if (IsDeleted(handle) && !stateQuery) ViolationAdd(std::string(entry) + " on deleted " + HandleName(handle));
  return kMcNoSuchObject;
}

// Wakes all waiters, because the frame thread and a caller waiting for it to end can both sleep on
// this variable.
void Wake() { WakeAllConditionVariable(&g_board.wake); }

// A board that stopped answering fails every call and changes nothing; the journal shows the
// entry with its arguments elided.
bool NoAnswer(const char* entry, int32_t* status) {
  // *status is written just when the result is true. The entries ask this first under the lock,
  // before looking at arguments or using up an injected fault.
  if (!Pulled()) return false;
  *status = kMcNoAnswer;
  Journal(entry, "...", kMcNoAnswer);
  return true;
}

// Starts or restarts: the count is set afresh, not added to, so a grab with 2 frames left and a
// grabCount of 5 leaves 5 to come. The first frame is due one period from now, 20 ms at 50 frames
// per second when no delay option is set.
void StartSequence(Channel& channel) {
  channel.state = kMcStateGrabbing;
  // Endless running is written as -1, which comes either from the Continuous option or from a
  // grabCount of -1.
  channel.remaining = g_board.options.continuous != 0 ? -1 : channel.grabCount;
  channel.dueUs = NowUs() + FramePeriodUs(channel);
  ++channel.sequence;
  Wake();
}

// Ends the sequence at once; a frame being filled is dropped.
void EndSequence(Channel& channel) {
  channel.state = kMcStateIdle;
  channel.remaining = 0;
  // The frame thread fills buffers without the lock, so the channel can change under it. The new
  // number marks a frame begun before this point as belonging to a sequence that is over, even if
  // another one starts at once.
  ++channel.sequence;
  Wake();
}

// Expects a live buffer handle: 0 would match any empty slot.
bool IsAttached(uint32_t buffer) {
  for (const auto& [handle, channel] : g_board.channels) {
    for (uint32_t slot : channel.attached) {
      if (slot == buffer) return true;
    }
  }
  return false;
}

// Goes through all channels and slots without stopping at the first match, because attaching does
// not refuse a buffer that already sits elsewhere. Together with the check in SetChannelValue this
// keeps the rule that a nonzero slot names a live buffer.
void Detach(uint32_t buffer) {
  for (auto& [handle, channel] : g_board.channels) {
    for (uint32_t& slot : channel.attached) {
      if (slot == buffer) slot = 0;
    }
  }
}

// Also the bounds check for the attached array: a parameter that passes gives an index from 0 to
// kMcAttachSlots - 1 once kMcAttachBuffer is subtracted.
bool IsAttachSlot(int32_t param) { return param >= kMcAttachBuffer && param < kMcAttachBuffer + kMcAttachSlots; }

int32_t SetChannelValue(Channel& channel, int32_t param, int32_t value) {
  if (IsAttachSlot(param)) {
    const uint32_t buffer = static_cast<uint32_t>(value);
    // Zero is let through because it empties the slot.
    if (buffer != 0 && FindBuffer(buffer) == nullptr) return kMcNoSuchObject;
    channel.attached[param - kMcAttachBuffer] = buffer;
    return kMcOk;
  }
  switch (param) {
    case kMcSetup:
      channel.setup = value;
      return kMcOk;
    // Abort acts at once, whereas the start mode is merely stored: a sequence begins with the
    // write of the grabbing state below.
    case kMcAcquisitionMode:
      if (value != kMcAcquisitionStart && value != kMcAcquisitionAbort) return kMcBadValue;
      channel.mode = value;
      if (value == kMcAcquisitionAbort) EndSequence(channel);
      return kMcOk;
    case kMcChannelState:
      if (value == kMcStateIdle) {
        EndSequence(channel);
        return kMcOk;
      }
      if (value != kMcStateGrabbing) return kMcBadValue;
      // Tested after the value check, so a bad value does not use up one of the injected failures.
      if (g_board.options.failGrabState > 0) {
        --g_board.options.failGrabState;
        return kMcInjectedFault;
      }
      // A continuous stream goes on undisturbed by further grabs.
      if (g_board.options.continuous != 0 && channel.state == kMcStateGrabbing && channel.remaining != 0) {
        // Calling StartSequence here would move the due time and change the sequence number, and
        // so drop the frame being filled.
        return kMcOk;
      }
      StartSequence(channel);
      return kMcOk;
    case kMcGrabCount:
      // Either a positive number of frames or -1 for no end; 0 and other negatives are refused. A
      // running sequence keeps its count, as the value is read when the next one starts.
      if (value < 1 && value != -1) return kMcBadValue;
      channel.grabCount = value;
      return kMcOk;
    case kMcSignalEnable:
      // Any value is stored, though signals flow at 3 alone; the wake-up lets the frame thread see
      // the change while it waits.
      channel.signalEnable = value;
      Wake();
      return kMcOk;
    case kMcCameraFile:
    case kMcFrameWidth:
    case kMcFrameHeight:
    case kMcBytesPerPixel:
      return kMcBadValue;  // a text, or read only
    default:
      return kMcNoSuchParameter;
  }
}

int32_t SetBufferValue(uint32_t handle, Buffer& buffer, int32_t param, int32_t value) {
  switch (param) {
    case kMcBufferSize:
      // A refused size or width leaves the previous one in place.
      if (value <= 0) return kMcBadValue;
      buffer.size = value;
      return kMcOk;
    case kMcBufferWidth:
      if (value <= 0) return kMcBadValue;
      buffer.width = value;
      return kMcOk;
    case kMcBufferAddress:
      // The one refused value here that is also recorded as a violation. The buffer keeps the
      // address it had.
      if (value == 0) {
        ViolationAdd("address 0 given to " + HandleName(handle));
        return kMcBadValue;
      }
      // Addresses in the upper half arrive as negative numbers, and the cast restores them:
      // -2147479552 becomes 0x80001000.
      buffer.address = static_cast<uint32_t>(value);
      return kMcOk;
    case kMcBufferUser:
      buffer.user = value;
      return kMcOk;
    default:
      return kMcNoSuchParameter;
  }
}

// McSetParamInt and McSetParamInst: on this 32-bit board a handle or an address is a value.
int32_t SetValue(const char* entry, uint32_t handle, int32_t param, int32_t value) {
  // The order settles which status wins: a closed driver hides everything else, then the board
  // object, which has no parameter to write, then live channels and buffers. The entry name serves
  // just the violation text in Missing.
  if (!g_board.driverOpen) return kMcNotOpen;
  if (handle == kMcBoardObject) return kMcNoSuchParameter;
  if (Channel* channel = FindChannel(handle)) return SetChannelValue(*channel, param, value);
  if (Buffer* buffer = FindBuffer(handle)) return SetBufferValue(handle, *buffer, param, value);
  return Missing(handle, entry, false);
}

// The marker is INT32_MIN, so an override of 0 is honoured: option 0 with an actual width of 640
// answers 0.
int32_t Reported(int32_t option, int32_t actual) { return option == kNotReported ? actual : option; }

// *value is written on kMcOk and otherwise left alone. The text entries also call this with a
// throwaway variable, to learn whether a parameter exists at all.
int32_t GetChannelValue(const Channel& channel, int32_t param, int32_t* value) {
  if (IsAttachSlot(param)) {
    *value = static_cast<int32_t>(channel.attached[param - kMcAttachBuffer]);
    return kMcOk;
  }
  // Two layers of options meet in the geometry reads. For a test-pattern camera 640 wide, Width
  // 800 makes the read answer 800; with ReportedWidth at -5 as well it answers -5.
  const CameraConfig camera = EffectiveCamera(channel);
  switch (param) {
    case kMcSetup: *value = channel.setup; return kMcOk;
    case kMcAcquisitionMode: *value = channel.mode; return kMcOk;
    case kMcChannelState: *value = channel.state; return kMcOk;
    case kMcGrabCount: *value = channel.grabCount; return kMcOk;
    case kMcSignalEnable: *value = channel.signalEnable; return kMcOk;
    case kMcFrameWidth: *value = Reported(g_board.options.reportedWidth, camera.width); return kMcOk;
    case kMcFrameHeight: *value = Reported(g_board.options.reportedHeight, camera.height); return kMcOk;
    case kMcBytesPerPixel:
      *value = Reported(g_board.options.reportedBytesPerPixel, camera.bytesPerPixel);
      return kMcOk;
    // The parameter exists but holds a text, hence a bad value and not an unknown parameter; the
    // text entries rely on that difference.
    case kMcCameraFile: return kMcBadValue;
    default: return kMcNoSuchParameter;
  }
}

int32_t GetBufferValue(const Buffer& buffer, int32_t param, int32_t* value) {
  switch (param) {
    case kMcBufferSize: *value = buffer.size; return kMcOk;
    case kMcBufferWidth: *value = buffer.width; return kMcOk;
    case kMcBufferAddress: *value = static_cast<int32_t>(buffer.address); return kMcOk;
    case kMcBufferUser: *value = buffer.user; return kMcOk;
    default: return kMcNoSuchParameter;
  }
}

// Copies at most capacity bytes, always terminated inside them.
void CopyText(const std::string& text, char* out, int32_t capacity) {
  // Needs a capacity of at least 1, since capacity - 1 would wrap around at 0; McGetParamStr
  // checks this first. "SIMGRAB-01" has 10 characters: capacity 8 stores "SIMGRAB", capacity 11
  // stores it whole. The caller is not told of a cut.
  const size_t count = text.size() < static_cast<size_t>(capacity) ? text.size() : static_cast<size_t>(capacity) - 1;
  std::memcpy(out, text.data(), count);
  out[count] = '\0';
}

// Channels come first, then buffers, each in ascending handle order as the maps keep them, for
// example "channel#1, buffer#1, buffer#2".
std::string ObjectList() {
  std::string list;
  for (const auto& [handle, channel] : g_board.channels) list += (list.empty() ? "" : ", ") + HandleName(handle);
  for (const auto& [handle, buffer] : g_board.buffers) list += (list.empty() ? "" : ", ") + HandleName(handle);
  return list;
}

ReplayArg Text(const char* text) {
  ReplayArg arg{ReplayArg::kText};
  arg.text = text;
  return arg;
}

// The capacity matters for text results, and channel is set by McCreateNm to tell its new handle
// from the buffer handle McCreate returns.
ReplayArg Out(ReplayArg::Kind kind, void* out, int32_t capacity = 0, bool channel = false) {
  ReplayArg arg{kind};
  arg.out = out;
  arg.capacity = capacity;
  arg.channel = channel;
  return arg;
}

// attachSlot marks a value that is a buffer handle; for other parameters the value is passed
// without that mark.
ReplayArg Instance(uint32_t value, bool attachSlot) {
  ReplayArg arg{ReplayArg::kInstance, value};
  arg.attachSlot = attachSlot;
  return arg;
}

}  // namespace

extern "C" {

int32_t MC_API McOpenDriver(void* reserved) {
  // An active replay takes over the whole call. As the test comes before the lock, a replayed call
  // neither waits for g_board.lock here nor changes or journals anything through the code below;
  // the other entries begin the same way.
  if (ReplayActive()) return ReplayCall("McOpenDriver", {{ReplayArg::kPointer, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(reserved))}});
  return RunEntry([&] {
    std::lock_guard hold(g_board.lock);
    if (int32_t pulled; NoAnswer("McOpenDriver", &pulled)) return pulled;
    int32_t status = kMcOk;
    // Opening twice is judged before the injected failure, so a misplaced call does not use one
    // up.
    if (g_board.driverOpen) {
      ViolationAdd("McOpenDriver while the driver is open");
      status = kMcWrongState;
    } else if (g_board.options.failOpenDriver > 0) {
      --g_board.options.failOpenDriver;
      status = kMcInjectedFault;
    } else {
      g_board.driverOpen = true;
      g_board.frameNumber = 0;
    }
    Journal("McOpenDriver", JournalAddress(reserved), status);
    return status;
  });
}

int32_t MC_API McCloseDriver(void) {
  if (ReplayActive()) return ReplayCall("McCloseDriver", {});
  return RunEntry([&] {
    std::lock_guard hold(g_board.lock);
    if (int32_t pulled; NoAnswer("McCloseDriver", &pulled)) return pulled;
    int32_t status = kMcOk;
    if (!g_board.driverOpen) {
      status = kMcNotOpen;
    } else if (OnFrameThread()) {
      status = kMcWrongState;
    } else {
      // A driver that closes too early still gets kMcOk and a fully closed board; the violations
      // are what remains of the mistake. FailStopAcq and StopDelayMs are not consulted on this
      // path.
      if (g_board.acquisition) {
        ViolationAdd("McCloseDriver while acquisition runs");
        StopFrameThread();
        g_board.acquisition = false;
      }
      if (!g_board.channels.empty() || !g_board.buffers.empty()) {
        // The list has to be built before the maps are cleared, or the message would name nothing.
        ViolationAdd("McCloseDriver with objects alive: " + ObjectList());
        g_board.channels.clear();
        g_board.buffers.clear();
      }
      g_board.driverOpen = false;
    }
    Journal("McCloseDriver", "", status);
    return status;
  });
}

int32_t MC_API McCreate(int32_t model, uint32_t* handle) {
  if (ReplayActive()) return ReplayCall("McCreate", {{ReplayArg::kIdentifier, static_cast<uint32_t>(model)}, Out(ReplayArg::kOutHandle, handle)});
  return RunEntry([&] {
    std::lock_guard hold(g_board.lock);
    if (int32_t pulled; NoAnswer("McCreate", &pulled)) return pulled;
    int32_t status = kMcOk;
    if (!g_board.driverOpen) {
      status = kMcNotOpen;
    } else if (handle == nullptr || model != kMcBufferModel) {
      status = kMcBadValue;
    } else {
      const uint32_t created = NewHandle(kBufferHandleBase);
      g_board.buffers[created] = Buffer{};
      *handle = created;
    }
    // Reading *handle is allowed on success alone: the checks above have then ruled out null, and
    // the handle has been written.
    Journal("McCreate", Args({JournalHex(model), JournalOut(handle, status == kMcOk, status == kMcOk ? HandleName(*handle) : "")}),
            status);
    return status;
  });
}

int32_t MC_API McCreateNm(const char* name, uint32_t* handle) {
  if (ReplayActive()) return ReplayCall("McCreateNm", {Text(name), Out(ReplayArg::kOutHandle, handle, 0, true)});
  return RunEntry([&] {
    std::lock_guard hold(g_board.lock);
    if (int32_t pulled; NoAnswer("McCreateNm", &pulled)) return pulled;
    int32_t status = kMcOk;
    if (!g_board.driverOpen) {
      status = kMcNotOpen;
    } else if (name == nullptr || handle == nullptr) {
      status = kMcBadValue;
    } else if (std::strcmp(name, kMcChannelName) != 0) {
      status = kMcNoSuchObject;
    } else if (g_board.options.failCreateNm > 0) {
      --g_board.options.failCreateNm;
      status = kMcInjectedFault;
    } else {
      const uint32_t created = NewHandle(kChannelHandleBase);
      // The new channel is idle, grabs one frame per start, has its signals off and uses the
      // default camera until a camera file is written.
      g_board.channels[created] = Channel{};
      *handle = created;
    }
    Journal("McCreateNm", Args({JournalQuote(name), JournalOut(handle, status == kMcOk, status == kMcOk ? HandleName(*handle) : "")}),
            status);
    return status;
  });
}

int32_t MC_API McDelete(uint32_t handle) {
  if (ReplayActive()) return ReplayCall("McDelete", {{ReplayArg::kHandle, handle}});
  return RunEntry([&] {
    std::lock_guard hold(g_board.lock);
    if (int32_t pulled; NoAnswer("McDelete", &pulled)) return pulled;
    int32_t status = kMcOk;
    if (!g_board.driverOpen) {
      status = kMcNotOpen;
    } else if (handle == kMcBoardObject) {
      status = kMcBadValue;
    } else if (FindChannel(handle) != nullptr) {
      // Ending the sequence first wakes the frame thread, so it looks at the record again once the
      // lock is free. Pictures it is still reading outlive the channel through its own reference.
      EndSequence(*FindChannel(handle));
      g_board.channels.erase(handle);
    } else if (FindBuffer(handle) != nullptr) {
      // The violation does not prevent the deletion: the buffer is detached and erased below all
      // the same.
      if (g_board.acquisition && IsAttached(handle)) {
        ViolationAdd("McDelete of " + HandleName(handle) + ", attached while acquisition runs");
      }
      // A transfer holds its own copy of the address, so erasing the buffer object does not end
      // it. One violation per deletion is enough, hence the break.
      for (const Transfer& t : g_board.transfers) {
        if (t.buffer == handle) {
          ViolationAdd("McDelete of " + HandleName(handle) + ", written after a failed stop");
          break;
        }
      }
      Detach(handle);
      g_board.buffers.erase(handle);
    } else {
      status = Missing(handle, "McDelete", false);
    }
    Journal("McDelete", HandleName(handle), status);
    return status;
  });
}

int32_t MC_API McStartAcq(void) {
  if (ReplayActive()) return ReplayCall("McStartAcq", {});
  return RunEntry([&] {
    std::lock_guard hold(g_board.lock);
    if (int32_t pulled; NoAnswer("McStartAcq", &pulled)) return pulled;
    int32_t status = kMcOk;
    if (!g_board.driverOpen) {
      status = kMcNotOpen;
    } else if (g_board.acquisition) {
      status = kMcWrongState;
    } else {
      // Grabbing does not depend on this flag: a channel may be set to the grabbing state before
      // or after acquisition starts.
      status = StartFrameThread();
      // Stays false when the thread could not be started, so McStartAcq can be tried again.
      g_board.acquisition = status == kMcOk;
    }
    Journal("McStartAcq", "", status);
    return status;
  });
}

int32_t MC_API McStopAcq(void) {
  if (ReplayActive()) return ReplayCall("McStopAcq", {});
  return RunEntry([&] {
    std::lock_guard hold(g_board.lock);
    if (int32_t pulled; NoAnswer("McStopAcq", &pulled)) return pulled;
    int32_t status = kMcOk;
    if (!g_board.driverOpen) {
      status = kMcNotOpen;
    } else if (OnFrameThread()) {
      status = kMcWrongState;  // waiting for ourselves would never end
    } else if (g_board.options.failStopAcq > 0) {
      // Nothing stops: the frames go on, and the buffers are written for a while more.
      --g_board.options.failStopAcq;
      // acquisition stays true, so a later McStopAcq, once the injected failures are used up,
      // still stops the board.
      ++g_board.stopsFailed;
      status = kMcInjectedFault;
      KeepTransferring();
    } else if (g_board.acquisition) {
      if (g_board.options.stopDelayMs > 0) {
        // A slow stop: frames still flow while it takes its time.
        const DWORD delayMs = static_cast<DWORD>(g_board.options.stopDelayMs);
        // The lock guard still counts on owning the lock, so it must be taken again before this
        // block ends. The delay was copied beforehand because the options may change while the
        // lock is free, as other entries and callbacks can run during the sleep.
        g_board.lock.unlock();
        Sleep(delayMs);
        g_board.lock.lock();
      }
      StopFrameThread();
      g_board.acquisition = false;
      // A stop that succeeds also ends the writing left over from an earlier failed one.
      g_board.transfers.clear();
      // Called after the thread has been stopped, so that the extra signal SignalAfterStopMs asks
      // for really follows the stop. When acquisition was not running, none of this happens and
      // the call returns kMcOk.
      PromiseLateSignal();
    }
    Journal("McStopAcq", "", status);
    return status;
  });
}

int32_t MC_API McSetParamInt(uint32_t handle, int32_t param, int32_t value) {
  // The 0x80000 value is handed to the replay as an address, since that is what a driver may keep
  // in it; other parameters go as plain integers.
  if (ReplayActive()) return ReplayCall("McSetParamInt", {{ReplayArg::kHandle, handle}, {ReplayArg::kIdentifier, static_cast<uint32_t>(param)}, {param == kMcBufferUser ? ReplayArg::kAddressInteger : ReplayArg::kInteger, static_cast<uint32_t>(value)}});
  return RunEntry([&] {
    std::lock_guard hold(g_board.lock);
    if (int32_t pulled; NoAnswer("McSetParamInt", &pulled)) return pulled;
    const int32_t status = SetValue("McSetParamInt", handle, param, value);
    Journal("McSetParamInt", Args({HandleName(handle), JournalHex(param), std::to_string(value)}), status);
    return status;
  });
}

int32_t MC_API McSetParamInst(uint32_t handle, int32_t param, uint32_t value) {
  if (ReplayActive()) return ReplayCall("McSetParamInst", {{ReplayArg::kHandle, handle}, {ReplayArg::kIdentifier, static_cast<uint32_t>(param)}, Instance(value, IsAttachSlot(param))});
  return RunEntry([&] {
    std::lock_guard hold(g_board.lock);
    if (int32_t pulled; NoAnswer("McSetParamInst", &pulled)) return pulled;
    const int32_t status = SetValue("McSetParamInst", handle, param, static_cast<int32_t>(value));
    // A buffer being attached is journalled by name, such as "buffer#2"; 0 and values for other
    // parameters are shown as addresses.
    const std::string shown = IsAttachSlot(param) && value != 0 ? HandleName(value) : JournalAddress(value);
    Journal("McSetParamInst", Args({HandleName(handle), JournalHex(param), shown}), status);
    return status;
  });
}

int32_t MC_API McSetParamStr(uint32_t handle, int32_t param, const char* text) {
  if (ReplayActive()) return ReplayCall("McSetParamStr", {{ReplayArg::kHandle, handle}, {ReplayArg::kIdentifier, static_cast<uint32_t>(param)}, Text(text)});
  return RunEntry([&] {
    std::lock_guard hold(g_board.lock);
    if (int32_t pulled; NoAnswer("McSetParamStr", &pulled)) return pulled;
    int32_t status = kMcOk;
    Channel* channel = FindChannel(handle);
    if (!g_board.driverOpen) {
      status = kMcNotOpen;
    } else if (handle == kMcBoardObject || FindBuffer(handle) != nullptr) {
      status = kMcNoSuchParameter;
    } else if (channel == nullptr) {
      status = Missing(handle, "McSetParamStr", false);
    } else if (param != kMcCameraFile) {
      // Tells a parameter that exists but takes no text (bad value) from one that does not exist.
      // The number read on the way is thrown away.
      int32_t ignored;
      status = GetChannelValue(*channel, param, &ignored) == kMcNoSuchParameter ? kMcNoSuchParameter : kMcBadValue;
    } else if (!ConfigureCamera(*channel, text)) {
      status = kMcBadValue;
    } else {
      // Set after ConfigureCamera succeeded, so the stored name goes with the camera in use; a
      // refused file leaves both as they were.
      channel->cameraFile = text;
    }
    Journal("McSetParamStr", Args({HandleName(handle), JournalHex(param), JournalQuote(text)}), status);
    return status;
  });
}

int32_t MC_API McGetParamInt(uint32_t handle, int32_t param, int32_t* value) {
  if (ReplayActive()) return ReplayCall("McGetParamInt", {{ReplayArg::kHandle, handle}, {ReplayArg::kIdentifier, static_cast<uint32_t>(param)}, Out(ReplayArg::kOutInteger, value)});
  return RunEntry([&] {
    std::lock_guard hold(g_board.lock);
    if (int32_t pulled; NoAnswer("McGetParamInt", &pulled)) return pulled;
    int32_t status;
    if (!g_board.driverOpen) {
      status = kMcNotOpen;
    } else if (value == nullptr) {
      status = kMcBadValue;
    } else if (handle == kMcBoardObject) {
      // The board's name exists but is a text, which McGetParamStr reads.
      status = param == kMcBoardName ? kMcBadValue : kMcNoSuchParameter;
    } else if (const Channel* channel = FindChannel(handle)) {
      status = GetChannelValue(*channel, param, value);
    } else if (const Buffer* buffer = FindBuffer(handle)) {
      // Kept because GetBufferValue writes *value before it is known whether this read is to fail;
      // a failed read must leave the caller's variable as it was.
      const int32_t before = *value;
      status = GetBufferValue(*buffer, param, value);
      // The frame being signalled, read from inside its callback, as the options ask.
      if (param == kMcBufferUser && handle == g_board.signalledBuffer && OnFrameThread()) {
        // Changes the answer and not the stored value: 0x1000 is read as 0x1010. The same read
        // from another thread, or of another buffer, gets the true value.
        if (g_board.addressRead == AddressRead::Wrong) *value += 16;
        if (g_board.addressRead == AddressRead::Fails) {
          *value = before;
          status = kMcInjectedFault;
        }
      }
    } else {
      // Asking a deleted channel for its state is tolerated and yields the status alone; any other
      // read of it is a violation.
      status = Missing(handle, "McGetParamInt", param == kMcChannelState);
    }
    std::string shown;
    // *value is looked at on success alone, as it may be null or unset otherwise. An attached
    // buffer is shown by name and an empty slot as 0.
    if (status == kMcOk) shown = IsAttachSlot(param) && *value != 0 ? HandleName(static_cast<uint32_t>(*value)) : std::to_string(*value);
    Journal("McGetParamInt", Args({HandleName(handle), JournalHex(param), JournalOut(value, status == kMcOk, shown)}), status);
    return status;
  });
}

int32_t MC_API McGetParamStr(uint32_t handle, int32_t param, char* text, int32_t capacity) {
  if (ReplayActive()) return ReplayCall("McGetParamStr", {{ReplayArg::kHandle, handle}, {ReplayArg::kIdentifier, static_cast<uint32_t>(param)}, Out(ReplayArg::kOutText, text, capacity), {ReplayArg::kInteger, static_cast<uint32_t>(capacity)}});
  return RunEntry([&] {
    std::lock_guard hold(g_board.lock);
    if (int32_t pulled; NoAnswer("McGetParamStr", &pulled)) return pulled;
    int32_t status = kMcOk;
    // Points into g_board, which is sound because the lock is held until the copy below is done.
    // It stays null on failure, and the caller's text is then left alone.
    const std::string* source = nullptr;
    if (!g_board.driverOpen) {
      status = kMcNotOpen;
    } else if (text == nullptr || capacity <= 0) {
      status = kMcBadValue;
    } else if (handle == kMcBoardObject) {
      if (param == kMcBoardName) source = &g_board.boardName;
      else status = kMcNoSuchParameter;
    } else if (const Channel* channel = FindChannel(handle)) {
      int32_t ignored;
      if (param == kMcCameraFile) source = &channel->cameraFile;
      else status = GetChannelValue(*channel, param, &ignored) == kMcNoSuchParameter ? kMcNoSuchParameter : kMcBadValue;
    } else if (FindBuffer(handle) != nullptr) {
      status = kMcNoSuchParameter;
    } else {
      status = Missing(handle, "McGetParamStr", false);
    }
    // A text that does not fit is cut and the status is still kMcOk. The journal line below quotes
    // what the caller received, so it must come after the copy.
    if (source != nullptr) CopyText(*source, text, capacity);
    Journal("McGetParamStr",
            Args({HandleName(handle), JournalHex(param), JournalOut(text, status == kMcOk, status == kMcOk ? JournalQuote(text) : ""),
                  std::to_string(capacity)}),
            status);
    return status;
  });
}

int32_t MC_API McRegisterCallback(uint32_t handle, McCallback callback, uint32_t context) {
  if (ReplayActive()) return ReplayCall("McRegisterCallback", {{ReplayArg::kHandle, handle}, {ReplayArg::kPointer, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(callback))}, {ReplayArg::kUnsigned, context}});
  return RunEntry([&] {
    std::lock_guard hold(g_board.lock);
    if (int32_t pulled; NoAnswer("McRegisterCallback", &pulled)) return pulled;
    int32_t status = kMcOk;
    if (!g_board.driverOpen) {
      status = kMcNotOpen;
    } else if (Channel* channel = FindChannel(handle)) {
      // Callback and context change together under the lock, so the frame thread cannot pair a new
      // callback with an old context. A second registration replaces the first.
      channel->callback = callback;
      channel->context = context;
    } else if (handle == kMcBoardObject || FindBuffer(handle) != nullptr) {
      // The board and its buffers are known objects that take no callback, so they get a bad value
      // here and not the missing-object status.
      status = kMcBadValue;
    } else {
      status = Missing(handle, "McRegisterCallback", false);
    }
    Journal("McRegisterCallback",
            Args({HandleName(handle), JournalAddress(reinterpret_cast<const void*>(callback)), std::to_string(context)}), status);
    return status;
  });
}

}  // extern "C"
