#include "board_state.h"

#include <cmath>
#include <cstdio>

BoardState g_board;

namespace {

int KindIndex(uint32_t handle) {
  switch (handle & ~kHandleSequenceMask) {
    case kChannelHandleBase: return 0;
    case kBufferHandleBase: return 1;
    default: return -1;
  }
}

// A handle of a kind this load handed out since the last SimReset; *kind says which.
bool HandedOut(uint32_t handle, int* kind = nullptr) {
  const int index = KindIndex(handle);
  if (index < 0) return false;
  if (kind != nullptr) *kind = index;
  const uint32_t sequence = handle & kHandleSequenceMask;
  return sequence >= g_board.firstSequence[index] && sequence < g_board.nextSequence[index];
}

}  // namespace

// The pointer refers into the map, so it stays valid through inserts but dangles once that channel
// is erased.
Channel* FindChannel(uint32_t handle) {
  auto it = g_board.channels.find(handle);
  return it == g_board.channels.end() ? nullptr : &it->second;
}

Buffer* FindBuffer(uint32_t handle) {
  auto it = g_board.buffers.find(handle);
  return it == g_board.buffers.end() ? nullptr : &it->second;
}

bool IsDeleted(uint32_t handle) {
  return HandedOut(handle) && FindChannel(handle) == nullptr && FindBuffer(handle) == nullptr;
}

std::string HandleName(uint32_t handle) {
  char text[32];
  if (handle == kMcBoardObject) return "board";
  int kind = 0;
  if (HandedOut(handle, &kind)) {
    // With firstSequence[1] at 5, handle 0x50000007 is named buffer#3 (7 - 5 + 1).
    snprintf(text, sizeof text, "%s#%u", kind == 0 ? "channel" : "buffer",
             (handle & kHandleSequenceMask) - g_board.firstSequence[kind] + 1);
  } else {
    snprintf(text, sizeof text, "0x%X", handle);
  }
  return text;
}

uint32_t NewHandle(uint32_t base) {
  const int kind = base == kChannelHandleBase ? 0 : 1;
  return base | (g_board.nextSequence[kind]++ & kHandleSequenceMask);
}

CameraConfig EffectiveCamera(const Channel& channel) {
  // The overrides go into a copy, so setting an option back to 0 brings the camera file's value
  // back.
  CameraConfig camera = channel.camera;
  if (channel.pictures) return camera;  // its frames are made for that geometry
  const BoardOptions& o = g_board.options;
  if (o.width > 0) camera.width = o.width;
  if (o.height > 0) camera.height = o.height;
  if (o.bytesPerPixel > 0) camera.bytesPerPixel = o.bytesPerPixel;
  return camera;
}

int64_t FramePeriodUs(const Channel& channel) {
  // A delay of 0 counts as set and gives a period of 0. Widening before the multiplication keeps
  // long delays from overflowing 32 bits.
  if (g_board.options.frameDelayMs >= 0) return int64_t{g_board.options.frameDelayMs} * 1000;
  return static_cast<int64_t>(std::llround(1e6 / channel.camera.frameRate));
}

namespace {
// Read when the board is loaded. A function-local static would need the C++ runtime's guard,
// which brings in a thread library whose per-thread records and TLS slot outlive an unload.
const int64_t g_counterFrequency = [] {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return static_cast<int64_t>(f.QuadPart);
}();
}  // namespace

int64_t NowUs() {
  const int64_t frequency = g_counterFrequency;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // Whole seconds and the remainder are scaled apart, because multiplying the full count by
  // 1000000 could overflow. At 10000000 ticks per second, 25000003 gives 2000000 + 500000.
  return static_cast<int64_t>(now.QuadPart / frequency * 1000000 + now.QuadPart % frequency * 1000000 / frequency);
}

HMODULE BoardModule() {
  HMODULE module = nullptr;
  // The reference count stays unchanged, so callers must not pass the result to FreeLibrary.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&BoardModule), &module);
  return module;
}

bool Pulled() {
  const int32_t after = g_board.options.stopAnsweringAfter;
  return after >= 0 && g_board.framesSignalled - g_board.answerBase >= after;
}

bool MemoryWritable(uint32_t address, int64_t bytes) {
  if (address == 0 || bytes <= 0) return false;
  uintptr_t at = address;
  const uintptr_t end = at + static_cast<uintptr_t>(bytes);
  if (end < at) return false;
  constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  while (at < end) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) == 0) return false;
    if (region.State != MEM_COMMIT || (region.Protect & kWritable) == 0 || (region.Protect & PAGE_GUARD) != 0) {
      return false;
    }
    at = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
  }
  return true;
}
